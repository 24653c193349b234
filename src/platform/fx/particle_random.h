// The particle systems' random numbers: a 32-bit xorshift (13, 17, 5) whose state starts as
// (seed ^ 0x6A09E667) * 0x9E3779B1 (mod 2^32; 1 when that is 0, which xorshift needs): the mix
// spreads small seeds, whose first values would otherwise be small. Next01 takes the top 24 bits, so every
// value is exact in a float and lies in [0, 1). Plain and documented so that a run can be
// recomputed outside the engine, bit for bit.
#pragma once

#include <cstdint>

namespace fx {

class ParticleRandom {
public:
    explicit ParticleRandom(std::uint32_t seed = 1) { Reset(seed); }
    void Reset(std::uint32_t seed) {
        m_state = (seed ^ 0x6A09E667u) * 0x9E3779B1u;
        if (m_state == 0) m_state = 1;
    }
    std::uint32_t NextU32() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    float Next01() { return static_cast<float>(NextU32() >> 8) * (1.0f / 16777216.0f); }

private:
    std::uint32_t m_state = 1;
};

}  // namespace fx
