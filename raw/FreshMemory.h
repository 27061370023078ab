#pragma once

#include <cstddef>
#include <vector>

// Large buffers filled once, in memory fresh from the system. Each 4 KiB page
// costs a fault on its first touch, about 12 us on the virtual machines this
// runs on (18 ms for a 6 MB frame), most of it the trap itself. So a fresh
// block is asked for in 2 MiB pages where it holds whole ones (a 512th of
// the faults) and the rest is mapped in one system call. All of it is only
// advice: where the system declines, or on other platforms, the pages fault
// in one by one as before.
class FreshMemory {
public:
    // Maps the pages of `bytes` from `data` ahead of their first touch; no
    // effect on a block under 1 MiB. The contents stay as they are.
    static void Prepare(void* data, size_t bytes);

    // Resizes `v` to n values, value-initialised, its storage prepared as
    // above when it must grow. Throws std::bad_alloc, as resize() does, and
    // then leaves `v` as it was.
    template <class T> static void Resize(std::vector<T>& v, size_t n) {
        if (v.capacity() < n) {
            std::vector<T> fresh;
            fresh.reserve(n);
            Prepare(fresh.data(), n * sizeof(T));
            fresh.resize(n);
            v.swap(fresh);
        } else {
            v.resize(n);
        }
    }
};
