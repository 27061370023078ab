#pragma once

#include <cstdint>

// The cores held at this moment by work split across threads, their calling
// threads included. A batch that maps eight files on eight threads of its
// own leaves no core for helpers, so each file's reading and medians run on
// its caller alone; a single file gets every core. A share holds its cores
// for as long as it lives.
class CoreShare {
public:
    // Takes up to `wanted` cores beyond the caller's own, which counts as
    // held too.
    explicit CoreShare(int32_t wanted);
    ~CoreShare();
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

    // The helper threads the caller may start, 0 .. wanted.
    int32_t Extra() const { return extra_; }

private:
    int32_t extra_ = 0;
};
