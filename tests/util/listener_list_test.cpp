/*
 * Exercises callbacks that can be compared and the list that raises them. Equality is what makes
 * removal work: a caller can wrap the same function or member again and remove the listener
 * without having kept the first wrap. The later tests raise a list with no listeners, then one
 * that a listener changes while it is being raised.
 */
#include "util/listener_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain function cannot capture anything, so it reaches the test's log through this pointer. It
// must be set before a raise calls FreeListener, and is cleared at the end because the log is a
// local of the test.
std::vector<std::string>* g_calls = nullptr;
void FreeListener(int v) { g_calls->push_back("free " + std::to_string(v)); }

struct Target {
    std::vector<std::string>* calls;
    void OnValue(int v) { calls->push_back("member " + std::to_string(v)); }
};

TEST(CallbackTest, TwoWrapsOfTheSameTargetCompareEqual) {
    Target a{nullptr}, b{nullptr};
    using CB = Callback<void(int)>;
    EXPECT_EQ(CB::Function(&FreeListener), CB::Function(&FreeListener));
    EXPECT_EQ(CB::Member(&a, &Target::OnValue), CB::Member(&a, &Target::OnValue));
    // The member function is the same, but the target object differs, and that is enough to make
    // them unequal.
    EXPECT_FALSE(CB::Member(&a, &Target::OnValue) == CB::Member(&b, &Target::OnValue));
    CB lambda([](int) {});
    CB copy = lambda;
    // A lambda has no target to compare, so a copy equals its source while a separately made
    // callback does not, even with the same body.
    EXPECT_EQ(lambda, copy);
    EXPECT_FALSE(lambda == CB([](int) {}));
    // An explicit key replaces the identity of the lambda: same object and number, so equal.
    EXPECT_EQ(CB::WithKey(CallbackKey::Of(&a, 3), [](int) {}), CB::WithKey(CallbackKey::Of(&a, 3), [](int) {}));
}

TEST(ListenerListTest, RaiseWithoutListenersAndRemoveWithANewWrap) {
    std::vector<std::string> calls;
    g_calls = &calls;
    Target t{&calls};
    ListenerList<int> event;
    event.Invoke(1);  // the built-in listener: nothing happens, nothing fails
    EXPECT_EQ(event.Count(), 0);
    event += Callback<void(int)>::Function(&FreeListener);
    event += Callback<void(int)>::Member(&t, &Target::OnValue);
    event.Invoke(2);
    EXPECT_TRUE(event.Remove(Callback<void(int)>::Member(&t, &Target::OnValue)));
    // The second removal finds nothing and says so by returning false.
    EXPECT_FALSE(event.Remove(Callback<void(int)>::Member(&t, &Target::OnValue)));
    event.Invoke(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"free 2", "member 2", "free 3"}));
    g_calls = nullptr;
}

TEST(ListenerListTest, ListenerChangingTheListDuringARaise) {
    ListenerList<> event;
    std::vector<std::string> calls;
    // Declared first and assigned afterwards, so that the lambda, which captures it by reference,
    // sees the finished callback and can remove it.
    Callback<void()> self;
    self = Callback<void()>([&] {
        calls.push_back("self");
        event -= self;                             // removes itself
        event += Callback<void()>([&] { calls.push_back("added"); });  // runs from the next raise
    });
    event += self;
    event += Callback<void()>([&] { calls.push_back("other"); });
    // The first raise runs "self" and "other"; the newly added listener waits. The second runs
    // "other" and "added", since "self" is gone.
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other", "added"}));
}

}  // namespace
