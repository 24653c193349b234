// Sibling order and update order stay right while many members come and go: removals leave holes
// that are squeezed out later, and newly enabled behaviours join the update list in one merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "support/engine_fixture.h"

namespace engine {
namespace {

class SiblingOrderTest : public testsupport::EngineTest {};

std::string Names(const std::vector<Node*>& nodes) {
    std::string out;
    for (const Node* n : nodes) out += n->sceneObject().name();
    return out;
}

std::string RootNames() {
    std::string out;
    for (const SceneObject* o : SceneManager::GetActiveScene()->rootObjects()) out += o->name();
    return out;
}

struct RemovalCase {
    const char* name;
    std::string removed;  // names of the children taken out, in this order
    std::string kept;
};

TEST_F(SiblingOrderTest, ChildrenKeepTheirOrderAndIndexesAcrossRemovals) {
    const RemovalCase cases[] = {
        {"none", "", "abcdefgh"},
        {"first", "a", "bcdefgh"},
        {"last", "h", "abcdefg"},
        {"from the end back", "hgf", "abcde"},
        {"one hole in the middle", "d", "abcefgh"},
        {"under half", "bdf", "acegh"},
        {"over half, squeezed", "abcdeg", "fh"},
        {"all", "abcdefgh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* parent = SceneObject::Create("p");
        std::vector<SceneObject*> kids;
        for (char ch : std::string("abcdefgh")) kids.push_back(SceneObject::Create(std::string(1, ch), {.parent = &parent->node()}));
        for (char ch : c.removed) DestroyImmediate(kids[static_cast<std::size_t>(ch - 'a')]);
        Node& p = parent->node();
        EXPECT_EQ(p.ChildCount(), static_cast<int>(c.kept.size()));
        for (int i = 0; i < p.ChildCount(); ++i) {
            EXPECT_EQ(p.GetChild(i)->sceneObject().name(), std::string(1, c.kept[static_cast<std::size_t>(i)]));
            EXPECT_EQ(p.GetChild(i)->GetSiblingIndex(), i);
        }
        EXPECT_EQ(p.GetChild(p.ChildCount()), nullptr);
        EXPECT_EQ(Names(p.children()), c.kept);
        DestroyImmediate(parent);
        Frames(1);
    }
}

TEST_F(SiblingOrderTest, MovesAndReparentingAfterHoles) {
    SceneObject* p = SceneObject::Create("p");
    SceneObject* q = SceneObject::Create("q");
    std::vector<SceneObject*> kids;
    for (char ch : std::string("abcdef")) kids.push_back(SceneObject::Create(std::string(1, ch), {.parent = &p->node()}));
    DestroyImmediate(kids[1]);                   // acdef, one hole
    kids[4]->node().SetAsFirstSibling();         // eacdf
    EXPECT_EQ(Names(p->node().children()), "eacdf");
    kids[0]->node().SetAsLastSibling();          // ecdfa
    kids[3]->node().SetSiblingIndex(1);          // edcfa
    EXPECT_EQ(Names(p->node().children()), "edcfa");
    kids[2]->node().SetParent(&q->node());       // edfa; c under q
    kids[5]->node().SetParent(nullptr);          // eda; f a root after p and q
    EXPECT_EQ(Names(p->node().children()), "eda");
    EXPECT_EQ(Names(q->node().children()), "c");
    EXPECT_EQ(RootNames(), "pqf");
    EXPECT_EQ(kids[5]->node().GetSiblingIndex(), 2);
    EXPECT_EQ(p->node().Find("d"), &kids[3]->node());
    EXPECT_EQ(p->node().Find("b"), nullptr);
    // The removed slot is never reported as the removed object's place.
    kids[0]->node().SetParent(nullptr);
    EXPECT_EQ(RootNames(), "pqfa");
    DestroyImmediate(q);
    EXPECT_EQ(RootNames(), "pfa");
    EXPECT_EQ(kids[0]->node().GetSiblingIndex(), 2);
}

TEST_F(SiblingOrderTest, ManyRootsDestroyedOneByOneLeaveTheRestInOrder) {
    std::vector<Ref<SceneObject>> roots;
    for (int i = 0; i < 1000; ++i) roots.emplace_back(SceneObject::Create(std::to_string(i)));
    for (int i = 0; i < 1000; i += 3) Destroy(roots[static_cast<std::size_t>(i)].Get());
    Frames(1);
    const auto& left = SceneManager::GetActiveScene()->rootObjects();
    ASSERT_EQ(left.size(), 666u);
    int expected = 1;
    for (const SceneObject* o : left) {
        EXPECT_EQ(o->name(), std::to_string(expected));
        expected += expected % 3 == 2 ? 2 : 1;
    }
}

struct Ticker : Behaviour {
    std::vector<int>* log = nullptr;
    int id = 0;
    std::function<void()> then;
    void Update() override {
        log->push_back(id);
        if (then) then();
    }
};
struct EarlyTicker : Ticker {};

TEST_F(SiblingOrderTest, BehavioursEnabledInOneFrameJoinTheUpdateOrderExactly) {
    ExecutionOrder::Set<EarlyTicker>(-5);
    std::vector<int> log;
    auto add = [&](bool early, int id) {
        Ticker* t = early ? SceneObject::Create("e")->AddComponent<EarlyTicker>() : SceneObject::Create("l")->AddComponent<Ticker>();
        t->log = &log;
        t->id = id;
        return t;
    };
    add(false, 10);
    add(true, 1);
    Frames(1);
    // New ones of both orders, one disabled and re-enabled in the same frame (it keeps its place
    // by creation), one enabled then disabled before it ever ran.
    Ticker* late2 = add(false, 11);
    add(true, 2);
    Ticker* gone = add(true, 3);
    for (int i = 0; i < 200; ++i) add(false, 100 + i);
    late2->SetEnabled(false);
    late2->SetEnabled(true);
    gone->SetEnabled(false);
    log.clear();
    Frames(1);
    std::vector<int> expected{1, 2, 10, 11};
    for (int i = 0; i < 200; ++i) expected.push_back(100 + i);
    EXPECT_EQ(log, expected);
    // A live one disabled and re-enabled between frames runs once; disabled again by an earlier
    // behaviour during the next frame, it does not run in that frame nor later.
    late2->SetEnabled(false);
    late2->SetEnabled(true);
    Ticker* early = add(true, 4);
    Frames(1);
    early->then = [late2] { late2->SetEnabled(false); };
    late2->SetEnabled(false);
    late2->SetEnabled(true);
    log.clear();
    Frames(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), 11), 0);
    early->then = nullptr;
    log.clear();
    Frames(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), 11), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), 4), 1);
    EXPECT_EQ(engine_->liveBehaviourCount(), 204u);  // 206 made, "gone" and late2 disabled
}

}  // namespace
}  // namespace engine
