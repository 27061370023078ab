#pragma once

#include <cstdint>
#include <vector>

// A pluggable 16-to-8-bit conversion that a DentalRAWReader can hold. The
// reader passes its own pixel store and an emptied output vector and returns
// whatever Convert returns. The reader never creates, copies or destroys one.
class LevelConverter {
public:
    virtual bool Convert(const std::vector<uint16_t>& pixels, std::vector<uint8_t>& out) = 0;
    virtual ~LevelConverter() = default;
};
