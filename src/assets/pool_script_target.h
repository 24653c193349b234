// What a pooled instance's script components offer the pool: a component that also derives from
// PoolScriptTarget hears when its instance goes into the pool ("OnDestroy") and comes out of it
// ("ReinitFromPool"), through its script table's functions of those names. The Lua host's
// LuaComponent is one; the pool stays below the host and never calls up into it by name.
#pragma once

#include <string>

class PoolScriptTarget {
public:
    // True when the script table has a function of that name.
    virtual bool HasFunction(const std::string& funName) const = 0;
    // Calls it with the table (an error propagates to the caller as an exception).
    virtual void Call(const std::string& funName) = 0;

protected:
    ~PoolScriptTarget() = default;
};
