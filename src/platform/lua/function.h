// C++ callables as Lua functions: argument conversion, overload sets and the trampoline.
//
// A bound function is a C closure over a FunctionSet (a userdata holding one or more overloads).
// The trampoline runs the chosen overload inside detail::RunGuarded: arguments are converted,
// the C++ function is called, results are pushed, and only after all C++ objects of the call are
// gone is a failure raised as a Lua error (see core.h for why).
//
// Parameter kinds:
// - values with a Converter, bound classes (T*, T&, const T&, T), std::optional<T> (may be
//   missing);
// - lua::Out<T>& : not taken from Lua; its value is returned as an extra result after the
//   function's own result;
// - lua_State* : the calling state, not taken from Lua.
// Overloads are chosen by arity and argument types, first match in registration order; a set with
// a single overload converts directly, so its errors name the exact argument.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/stack.h"
#include "platform/lua/type_names.h"

namespace lua {

// An out parameter: declare it as `lua::Out<T>& name` and assign name.value.
template <class T>
struct Out {
    T value{};
};

namespace detail {

template <class T> struct IsOut : std::false_type {};
template <class T> struct IsOut<Out<T>&> : std::true_type { using Type = T; };

template <class... T> struct TypeList {};

// --- signatures ----------------------------------------------------------------------------------

template <class T> struct CallOperator;
#define HARBEL_LUA_CALL_OPERATOR(QUALS)                                   \
    template <class R, class C, class... A>                               \
    struct CallOperator<R (C::*)(A...) QUALS> {                           \
        using Ret = R;                                                    \
        using Params = TypeList<A...>;                                    \
    };
HARBEL_LUA_CALL_OPERATOR()
HARBEL_LUA_CALL_OPERATOR(const)
HARBEL_LUA_CALL_OPERATOR(noexcept)
HARBEL_LUA_CALL_OPERATOR(const noexcept)
#undef HARBEL_LUA_CALL_OPERATOR

template <class F>
struct Signature : CallOperator<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Params = TypeList<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
#define HARBEL_LUA_MEMBER(QUALS, SELF)                                    \
    template <class R, class C, class... A>                               \
    struct Signature<R (C::*)(A...) QUALS> {                              \
        using Ret = R;                                                    \
        using Params = TypeList<SELF, A...>;                              \
    };
HARBEL_LUA_MEMBER(, C&)
HARBEL_LUA_MEMBER(const, const C&)
HARBEL_LUA_MEMBER(noexcept, C&)
HARBEL_LUA_MEMBER(const noexcept, const C&)
#undef HARBEL_LUA_MEMBER

// --- parameters ----------------------------------------------------------------------------------

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class P, class Enable = void>
struct Arg {  // values with a Converter
    using D = std::remove_cvref_t<P>;
    using Holder = D;
    static constexpr int CONSUMES = 1;
    static constexpr bool OPTIONAL = IsOptional<D>::value;
    static bool Check(lua_State* L, int idx) { return Converter<D>::Check(L, idx); }
    static Holder Get(lua_State* L, int idx) { return Converter<D>::Get(L, idx); }
    static decltype(auto) Pass(Holder& h) {
        if constexpr (std::is_lvalue_reference_v<P>) return static_cast<P>(h);
        else return std::move(h);
    }
};

template <>
struct Arg<lua_State*, void> {
    using Holder = lua_State*;
    static constexpr int CONSUMES = 0;
    static constexpr bool OPTIONAL = true;
    static bool Check(lua_State*, int) { return true; }
    static Holder Get(lua_State* L, int) { return L; }
    static lua_State* Pass(Holder& h) { return h; }
};

template <class T>
struct Arg<Out<T>&, void> {
    using Holder = Out<T>;
    static constexpr int CONSUMES = 0;
    static constexpr bool OPTIONAL = true;
    static bool Check(lua_State*, int) { return true; }
    static Holder Get(lua_State*, int) { return {}; }
    static Out<T>& Pass(Holder& h) { return h; }
};

// Bound objects by pointer (nil allowed).
template <class C>
struct Arg<C*, std::enable_if_t<BoundClass<std::remove_cv_t<C>>>> {
    using M = std::remove_cv_t<C>;
    using Holder = M*;
    static constexpr int CONSUMES = 1;
    static constexpr bool OPTIONAL = false;
    static bool Check(lua_State* L, int idx) { return IsObject(L, idx, InfoOf<M>(), true); }
    static Holder Get(lua_State* L, int idx) { return static_cast<M*>(ToObject(L, idx, InfoOf<M>(), true)); }
    static C* Pass(Holder& h) { return h; }
};

// Bound objects by reference or value (nil refused).
template <class P>
struct Arg<P, std::enable_if_t<BoundClass<std::remove_cvref_t<P>> && !IsOut<P>::value>> {
    using M = std::remove_cvref_t<P>;
    using Holder = M*;
    static constexpr int CONSUMES = 1;
    static constexpr bool OPTIONAL = false;
    static bool Check(lua_State* L, int idx) { return IsObject(L, idx, InfoOf<M>(), false); }
    static Holder Get(lua_State* L, int idx) { return static_cast<M*>(ToObject(L, idx, InfoOf<M>(), false)); }
    static decltype(auto) Pass(Holder& h) {
        if constexpr (std::is_rvalue_reference_v<P>) return std::move(*h);
        else if constexpr (std::is_lvalue_reference_v<P>) return static_cast<P>(*h);
        else return static_cast<M&>(*h);  // copied into the by-value parameter
    }
};

template <class... P>
constexpr std::array<int, sizeof...(P) + 1> ArgOffsets() {
    std::array<int, sizeof...(P) + 1> out{};
    constexpr int consumes[] = {Arg<P>::CONSUMES..., 0};
    int at = 0;
    for (std::size_t i = 0; i < sizeof...(P); ++i) {
        out[i] = at;
        at += consumes[i];
    }
    out[sizeof...(P)] = at;
    return out;
}

// The number of Lua arguments that must be present (up to the last one that is not optional).
template <class... P>
constexpr int RequiredArgs() {
    constexpr int consumes[] = {Arg<P>::CONSUMES..., 0};
    constexpr bool optional[] = {Arg<P>::OPTIONAL..., true};
    int at = 0, required = 0;
    for (std::size_t i = 0; i < sizeof...(P); ++i) {
        at += consumes[i];
        if (consumes[i] > 0 && !optional[i]) required = at;
    }
    return required;
}

template <class... P>
bool AcceptsArgs(lua_State* L, int first, int top) {
    [[maybe_unused]] constexpr auto offsets = ArgOffsets<P...>();
    constexpr int total = offsets[sizeof...(P)];
    constexpr int required = RequiredArgs<P...>();
    const int given = top - first + 1;
    if (given < required || given > total) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (Arg<P>::Check(L, first + offsets[I]) && ...);
    }(std::index_sequence_for<P...>{});
}

// --- results -------------------------------------------------------------------------------------

template <class R>
int PushReturn(lua_State* L, std::add_rvalue_reference_t<R> v) {
    using D = std::remove_cvref_t<R>;
    // A C function has LUA_MINSTACK free slots when called: a single result needs no check.
    if constexpr (IsTuple<D>::value) {
        EnsureStack(L, static_cast<int>(std::tuple_size_v<D>) + 1);
        return std::apply([L](auto&&... e) { (PushValue(L, e), ...); return static_cast<int>(sizeof...(e)); }, v);
    } else if constexpr (BoundPointer<D>::value) {
        PushPointer(L, v);
    } else if constexpr (BoundClass<D> && std::is_lvalue_reference_v<R>) {
        PushPointer(L, &v);
    } else if constexpr (BoundClass<D>) {
        PushMoved<D>(L, std::move(v));
    } else if constexpr (IsUniquePtr<D>::value) {
        PushUnique(L, std::move(v));
    } else if constexpr (IsSharedPtr<D>::value) {
        PushSharedPtr(L, v);
    } else {
        Converter<D>::Push(L, v);
    }
    return 1;
}

template <class... P, class Tuple>
int PushOuts(lua_State* L, Tuple& held) {
    int n = 0;
    if constexpr ((IsOut<P>::value || ...)) EnsureStack(L, static_cast<int>(sizeof...(P)) + 1);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ([&] {
            if constexpr (IsOut<P>::value) {
                PushValue(L, std::get<I>(held).value);
                ++n;
            }
        }(), ...);
    }(std::index_sequence_for<P...>{});
    return n;
}

template <class R, class... P, class F>
int InvokeWith(lua_State* L, F& fn, int first) {
    [[maybe_unused]] static constexpr auto offsets = ArgOffsets<P...>();
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> int {
        std::tuple<typename Arg<P>::Holder...> held{Arg<P>::Get(L, first + offsets[I])...};
        if constexpr (std::is_void_v<R>) {
            std::invoke(fn, Arg<P>::Pass(std::get<I>(held))...);
            return PushOuts<P...>(L, held);
        } else {
            R result = std::invoke(fn, Arg<P>::Pass(std::get<I>(held))...);
            const int n = PushReturn<R>(L, std::forward<R>(result));
            return n + PushOuts<P...>(L, held);
        }
    }(std::index_sequence_for<P...>{});
}

// --- overload sets -------------------------------------------------------------------------------

// What an overload takes and gives, as Lua type names (for the printed list of bindings). A
// method's first parameter is its self. Raw overloads read their arguments themselves: `raw`.
struct OverloadDoc {
    std::vector<std::string> params;
    std::vector<std::string> results;
    bool raw = false;
    std::vector<std::string> names;  // of the parameters, when the binding named them
};

class Overload {
public:
    virtual ~Overload() = default;
    virtual bool Accepts(lua_State* L, int first, int top) const = 0;
    virtual int Invoke(lua_State* L, int first) = 0;  // may throw
    virtual OverloadDoc Describe() const { return {.params = {}, .results = {}, .raw = true, .names = paramNames}; }

    std::vector<std::string> paramNames;  // optional, set by the binding (ClassBuilder::Params)
};

template <class P>
void DescribeParam(OverloadDoc& doc) {
    if constexpr (IsOut<P>::value) doc.results.push_back(LuaTypeNameOf<typename IsOut<P>::Type>());
    else if constexpr (!std::is_same_v<std::remove_cvref_t<P>, lua_State*>) doc.params.push_back(LuaTypeNameOf<P>());
}

template <class R, class... P>
OverloadDoc DescribeSignature() {
    OverloadDoc doc;
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (doc.results.push_back(LuaTypeNameOf<std::tuple_element_t<I, D>>()), ...);
        }(std::make_index_sequence<std::tuple_size_v<D>>{});
    } else if constexpr (!std::is_void_v<R>) {
        doc.results.push_back(LuaTypeNameOf<R>());
    }
    std::vector<std::string> outs;
    outs.swap(doc.results);
    (DescribeParam<P>(doc), ...);
    // The function's own results come first, then the out parameters in order.
    outs.insert(outs.end(), doc.results.begin(), doc.results.end());
    doc.results = std::move(outs);
    return doc;
}

template <class F, class R, class... P>
class OverloadOf final : public Overload {
public:
    explicit OverloadOf(F fn) : m_fn(std::move(fn)) {}
    bool Accepts(lua_State* L, int first, int top) const override { return AcceptsArgs<P...>(L, first, top); }
    int Invoke(lua_State* L, int first) override { return InvokeWith<R, P...>(L, m_fn, first); }
    OverloadDoc Describe() const override {
        OverloadDoc doc = DescribeSignature<R, P...>();
        doc.names = paramNames;
        return doc;
    }

private:
    F m_fn;
};

template <class F, class R, class... P>
std::unique_ptr<Overload> MakeOverloadFrom(F fn, TypeList<P...>) {
    return std::make_unique<OverloadOf<F, R, P...>>(std::move(fn));
}

template <class F>
std::unique_ptr<Overload> MakeOverload(F fn) {
    using S = Signature<F>;
    return MakeOverloadFrom<F, typename S::Ret>(std::move(fn), typename S::Params{});
}

// A hand-written overload: the function reads its arguments itself (raw Lua C-API style) and
// returns its result count. It runs inside the boundary, so it may throw but must not raise.
struct RawOverload final : Overload {
    explicit RawOverload(int (*fn)(lua_State*)) : fn(fn) {}
    bool Accepts(lua_State*, int, int) const override { return true; }
    int Invoke(lua_State* L, int) override { return fn(L); }
    int (*fn)(lua_State*);
};

constexpr std::uint64_t FUNCTION_SET_MAGIC = 0x4842'4C55'4653'4554ULL;

struct FunctionSet {
    std::uint64_t magic = FUNCTION_SET_MAGIC;
    std::string name;                 // for messages: "Class:Method", "Class.Function"
    int first = 1;                    // Lua index of the first argument the overloads read
    bool method = false;              // the first argument read is self
    const ClassInfo* owner = nullptr; // class that declared it (members hide inherited ones)
    std::vector<std::unique_ptr<Overload>> overloads;
};

// Pushes a C closure over a new, empty function set and returns the set.
FunctionSet* PushFunctionSet(lua_State* L, std::string name, int first, bool method, const ClassInfo* owner);
// Pushes the set's userdata alone (property accessors, called by the class metamethods).
FunctionSet* PushFunctionSetData(lua_State* L, std::string name, int first, bool method, const ClassInfo* owner);
// Runs the set on the arguments on the stack; for RunGuarded (context: the FunctionSet).
int DispatchSet(lua_State* L, void* context);
// The set behind a closure made by PushFunctionSet, or null.
FunctionSet* ToFunctionSet(lua_State* L, int idx);

}  // namespace detail

template <class F>
void PushFunction(lua_State* L, F&& f) {
    detail::EnsureStack(L, 3);
    detail::FunctionSet* set = detail::PushFunctionSet(L, "function", 1, false, nullptr);
    set->overloads.push_back(detail::MakeOverload(std::decay_t<F>(std::forward<F>(f))));
}

}  // namespace lua
