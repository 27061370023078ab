#include "FreshMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
constexpr size_t kPrepareFrom = size_t{1} << 20;

} // namespace

void FreshMemory::Prepare(void* data, size_t bytes) {
#if defined(__linux__)
    if (!data || bytes < kPrepareFrom)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
#if defined(MADV_HUGEPAGE)
    const uintptr_t hugeBegin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t hugeEnd = (start + bytes) & ~(kHugePage - 1);
    if (hugeEnd > hugeBegin)
        madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    // Whole pages only: the block's first and last may be shared with other
    // allocations, which are touched already or will fault in as usual.
    const uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
#else
    (void)data;
    (void)bytes;
#endif
}
