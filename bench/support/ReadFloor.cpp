/*
 * Times opening, fully reading and closing one file, as the floor for file benchmarks.
 */
#include "ReadFloor.h"

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

double TimedRead(const std::string& path, bool zeroFilled) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives 0 ms.
    if (fd < 0)
        return 0;
    // The size comes from seeking to the end, and the second seek rewinds before reading.
    const off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    std::unique_ptr<char[]> buffer(zeroFilled ? new char[size]() : new char[size]);
    off_t got = 0;
    while (got < size) {
        const ssize_t r = read(fd, buffer.get() + got, static_cast<size_t>(size - got));
        // An error or an early end stops the loop, and the time is still returned.
        if (r <= 0)
            break;
        got += r;
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.get());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
