#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> limit{0}; // 0: none

void* Allocate(size_t size) {
    const size_t bytes = limit.load();
    if (bytes != 0 && size >= bytes)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

AllocationLimit::AllocationLimit(size_t bytes) {
    limit.store(bytes);
}

AllocationLimit::~AllocationLimit() {
    limit.store(0);
}

// Every form the library would otherwise provide, so that each block is
// freed by the same allocator that made it (the sanitizer build checks).
void* operator new(size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
