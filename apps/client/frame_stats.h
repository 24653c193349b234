// Frame-time statistics of a client run, printed when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"

class FrameStats : public engine::Behaviour {
public:
    std::string Summary() const;
    std::int64_t frames() const { return static_cast<std::int64_t>(m_samples.size()); }

protected:
    void Update() override;

private:
    std::vector<float> m_samples;  // unscaled frame times, seconds
};
