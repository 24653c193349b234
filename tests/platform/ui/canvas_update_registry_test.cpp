// The rebuild queue: stage order, parents before children, each element once, and elements that
// leave or die while the queue runs are never called.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_update_registry.h"
#include "ui_fixture.h"

namespace {

using ui::CanvasUpdate;
using ui::CanvasUpdateRegistry;

// One list takes the entries of every element, so the order of calls across elements can be
// compared as a single sequence. SetUp empties it, because it outlives each test.
std::vector<std::string> g_calls;

// Writes each callback into g_calls as "name:stage" and then runs the test's hook, through which a
// test interferes while the queue is running. Setting destroyed changes what IsDestroyed answers
// and nothing else, so the C++ object stays valid and the test can tell a dead engine object from
// freed memory. The node is borrowed.
class Element : public ui::ICanvasElement {
public:
    Element(std::string name, engine::Node* node) : m_name(std::move(name)), m_node(node) {}
    void Rebuild(CanvasUpdate stage) override {
        // The entry is written before the hook runs, so a hook that throws still leaves its call
        // in the list.
        g_calls.push_back(m_name + ":" + ui::ToString(stage));
        if (onRebuild) onRebuild(stage);
    }
    engine::Node* transform() const override { return m_node; }
    void LayoutComplete() override { g_calls.push_back(m_name + ":layout done"); }
    void GraphicUpdateComplete() override { g_calls.push_back(m_name + ":graphic done"); }
    bool IsDestroyed() const override { return destroyed; }
    std::function<void(CanvasUpdate)> onRebuild;
    bool destroyed = false;

private:
    std::string m_name;
    engine::Node* m_node;
};

class CanvasUpdateRegistryTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_calls.clear();
    }
};

TEST_F(CanvasUpdateRegistryTest, LayoutRunsParentsFirstThroughItsStagesThenGraphics) {
    auto* root = MakeRect("root", nullptr, {10, 10});
    auto* child = MakeRect("child", root, {5, 5});
    auto* grandchild = MakeRect("grandchild", child, {2, 2});
    // The nodes form a chain root, child, grandchild, and the elements are registered as deep,
    // top, mid. Neither registration order nor its reverse gives the expected top, mid, deep, so
    // the result has to come from the depth of the nodes.
    Element deep("deep", &grandchild->node()), top("top", &root->node()), mid("mid", &child->node());
    Element paint("paint", &child->node());

    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(&deep));
    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(&top));
    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(&mid));
    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(&deep));  // once only
    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&paint));
    CanvasUpdateRegistry::PerformUpdate();

    // A stage finishes for all elements before the next one starts: three layout stages and the
    // closing call for three elements make 12 entries, then paint adds its two stages and its
    // closing call, 15 in all. No graphic stage starts before layout is done.
    const std::vector<std::string> expected{
        "top:Prelayout", "mid:Prelayout", "deep:Prelayout", "top:Layout", "mid:Layout", "deep:Layout",
        "top:PostLayout", "mid:PostLayout", "deep:PostLayout", "top:layout done", "mid:layout done", "deep:layout done",
        "paint:PreRender", "paint:LatePreRender", "paint:graphic done"};
    EXPECT_EQ(g_calls, expected);
    // The statistics count elements, not Rebuild calls: the three layout elements got nine calls,
    // and registering deep twice did not raise the number.
    EXPECT_EQ(CanvasUpdateRegistry::lastUpdateStats().layoutRebuilds, 3);
    EXPECT_EQ(CanvasUpdateRegistry::lastUpdateStats().graphicRebuilds, 1);

    g_calls.clear();
    CanvasUpdateRegistry::PerformUpdate();  // queues were emptied
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CanvasUpdateRegistryTest, ElementLeavingOrDyingDuringTheRunIsNotCalledAgain) {
    auto* o = MakeRect("o", nullptr, {1, 1});
    // All elements sit on the same node, so depth does not order them. The test needs a to run
    // first, which it does by being registered first; b, c and gone must still be waiting when its
    // hook runs.
    Element a("a", &o->node()), b("b", &o->node()), c("c", &o->node());
    auto* gone = new Element("gone", &o->node());
    a.onRebuild = [&](CanvasUpdate stage) {
        // The hook is called again at LatePreRender; the changes below belong to the first stage
        // alone.
        if (stage != CanvasUpdate::PreRender) return;
        b.destroyed = true;                                       // b's object died
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(&c);  // c left
        // Unlike b, this element cannot be asked IsDestroyed any more, as its memory is released.
        // The run has to get past it without touching the pointer that was registered.
        delete gone;                                              // freed outright
        gone = nullptr;
        // Asking for a graphic rebuild while graphics rebuild waits for a later request.
        EXPECT_FALSE(CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&a));
    };
    for (ui::ICanvasElement* e : {static_cast<ui::ICanvasElement*>(&a), static_cast<ui::ICanvasElement*>(&b),
                                  static_cast<ui::ICanvasElement*>(&c), static_cast<ui::ICanvasElement*>(gone)})
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(e);
    CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:PreRender", "a:LatePreRender", "a:graphic done"}));
    EXPECT_TRUE(LoggedContains(engine::LogType::Warning, "while graphics are being rebuilt"));
    // The refused request was dropped, not kept for the next run.
    EXPECT_FALSE(CanvasUpdateRegistry::IsQueuedForGraphic(&a));
}

TEST_F(CanvasUpdateRegistryTest, RefusesDestroyedElementsAndRunsOncePerEngineFrame) {
    auto* o = MakeRect("o", nullptr, {1, 1});
    Element dead("dead", &o->node());
    dead.destroyed = true;
    EXPECT_FALSE(CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(&dead));
    EXPECT_FALSE(CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(nullptr));

    int runs = 0;
    CanvasUpdateRegistry::AddWillRenderCanvasesListener([&] { ++runs; });
    MakeCanvas();  // with a canvas the frame step runs
    // Two calls within one engine frame notify the listener once, so runs is 1. Frames(1) moves on
    // to a new frame whose own step makes it 2, and the manual call after it finds that frame
    // already served.
    ui::Canvas::RunFrameUpdate();
    ui::Canvas::RunFrameUpdate();
    EXPECT_EQ(runs, 1);
    Frames(1);  // the frame's own step
    EXPECT_EQ(runs, 2);
    ui::Canvas::RunFrameUpdate();
    EXPECT_EQ(runs, 2);
}

TEST_F(CanvasUpdateRegistryTest, AnElementThatThrowsIsLoggedAndTheOthersStillRebuild) {
    auto* o = MakeRect("o", nullptr, {1, 1});
    Element broken("broken", &o->node()), fine("fine", &o->node());
    broken.onRebuild = [](CanvasUpdate stage) {
        if (stage == CanvasUpdate::PreRender) throw std::runtime_error("broken rebuild");
    };
    CanvasUpdateRegistry::AddWillRenderCanvasesListener([] { throw std::runtime_error("broken listener"); });
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&broken);
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&fine);
    CanvasUpdateRegistry::PerformUpdate();
    // LatePreRender comes after the stage in which broken threw, so this shows that the exception
    // ended neither that stage for fine nor the stages after it.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "fine:LatePreRender"), g_calls.end());
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "broken rebuild"));
    EXPECT_TRUE(LoggedContains(engine::LogType::Exception, "broken listener"));
    // The flag must be cleared even when an element throws. If it stayed set, the registration
    // below would be refused, as it is for a request made during a graphic rebuild.
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());
    // The queue is usable afterwards.
    g_calls.clear();
    EXPECT_TRUE(CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&fine));
    CanvasUpdateRegistry::PerformUpdate();
    EXPECT_EQ(g_calls.back(), "fine:graphic done");
}

}  // namespace
