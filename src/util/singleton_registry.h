// Every singleton base registers how to forget its instance, so tests can start from nothing.
#pragma once

#include <functional>

class SingletonRegistry {
public:
    static void Register(void (*reset)());
    // Test-only: forgets every instance (plain singletons are deleted; component singletons are
    // only forgotten, their objects belong to the engine).
    static void ResetAllForTests();
};
