#include "util/singleton_registry.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}
}  // namespace

void SingletonRegistry::Register(void (*reset)()) {
    auto& r = Resets();
    if (std::find(r.begin(), r.end(), reset) == r.end()) r.push_back(reset);
}

void SingletonRegistry::ResetAllForTests() {
    // Newest first: a later singleton may use an earlier one while it goes.
    auto& r = Resets();
    for (auto it = r.rbegin(); it != r.rend(); ++it) (*it)();
}
