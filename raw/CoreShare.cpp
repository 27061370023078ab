/*
 * Shares the usable cores among live shares through one process-wide counter: each share holds its
 * caller's core plus extras taken by compare-exchange, all returned on destruction.
 */
#include "CoreShare.h"

#include <algorithm>
#include <atomic>

#include "UsableCores.h"

namespace {

std::atomic<int32_t> coresHeld{0};

} // namespace

CoreShare::CoreShare(int32_t wanted) {
    static const int32_t cores = static_cast<int32_t>(UsableCores());
    int32_t held = coresHeld.fetch_add(1) + 1;
    int32_t got = 0;
    do {
        got = std::clamp(cores - held, 0, std::max(0, wanted));
    } while (got > 0 && !coresHeld.compare_exchange_weak(held, held + got));
    extra_ = got;
}

CoreShare::~CoreShare() {
    coresHeld.fetch_sub(1 + extra_);
}
