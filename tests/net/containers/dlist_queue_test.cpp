/*
 * Exercises a doubly linked queue that threads its links through nodes the tests own. Fixed
 * scenarios cover chains taken from or put at the ends and the middle, and a long random run
 * repeats each change on a std::list and compares the two. CheckedValues is the common check on
 * the queue's links, and ChainValues reads chains that have left the queue. Callers link the
 * inside of a chain before handing it over, and the queue joins its outer ends.
 */
#include "net/containers/dlist_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace Harbel::List {
namespace {

// The node passes itself to its base, so Next and Prev point to Node and value can be read without
// a cast.
struct Node : DlistNode<Node> {
    int value = 0;
};

// Walks the queue both ways and checks that the links agree with each other and with the ends.
std::vector<int> CheckedValues(const DlistQueue<Node>& q) {
    std::vector<int> forward;
    // Starting from null also demands that the head has no Prev link.
    const Node* prev = nullptr;
    for (const Node* n = q.Head(); n; n = n->Next) {
        EXPECT_EQ(n->Prev, prev) << "Prev link of " << n->value;
        forward.push_back(n->value);
        prev = n;
    }
    // After the walk prev is the last node, or null for an empty queue, so one check covers both.
    EXPECT_EQ(q.Tail(), prev);
    std::vector<int> backward;
    for (const Node* n = q.Tail(); n; n = n->Prev) backward.push_back(n->value);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(q.IsEmpty(), forward.empty());
    return forward;
}

// The walk ends only at a null Next, so a popped chain that was not cut off would show extra
// values.
std::vector<int> ChainValues(const Node* first) {
    std::vector<int> out;
    for (; first; first = first->Next) out.push_back(first->value);
    return out;
}

TEST(DlistQueueTest, PopHeadAndTailReturnForwardChains) {
    Node nodes[5];
    DlistQueue<Node> q;
    for (int i = 0; i < 5; ++i) {
        nodes[i].value = i;
        q.PushTail(&nodes[i]);
    }
    // The last two nodes come back in queue order, 3 then 4, not in the order a one-by-one pop
    // would give.
    Node* tail = q.PopTail(2);
    EXPECT_EQ(ChainValues(tail), (std::vector<int>{3, 4}));
    EXPECT_EQ(tail->Prev, nullptr);
    Node* head = q.PopHead(2);
    EXPECT_EQ(ChainValues(head), (std::vector<int>{0, 1}));
    EXPECT_EQ(CheckedValues(q), (std::vector<int>{2}));
    // Node 2 followed popped node 1, so its Prev link has to be cleared when it becomes the head.
    EXPECT_EQ(q.Head()->Prev, nullptr);
    Node* rest = q.PopTail(9);
    EXPECT_EQ(ChainValues(rest), (std::vector<int>{2}));
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Tail(), nullptr);
}

TEST(DlistQueueTest, ChainBeforeAndAfterWithNullExistUseTheEnds) {
    Node a, b, c, d;
    a.value = 1;
    b.value = 2;
    c.value = 3;
    d.value = 4;
    DlistQueue<Node> q;
    // A null position means the tail for ChainBefore and the head for ChainAfter. On the empty
    // queue, this first call has to set both ends.
    q.ChainBefore(&b, &b, nullptr);  // tail
    q.ChainAfter(&a, &a, nullptr);   // head
    c.Next = &d;
    d.Prev = &c;
    q.ChainBefore(&c, &d, nullptr);
    EXPECT_EQ(CheckedValues(q), (std::vector<int>{1, 2, 3, 4}));
    // Removing the middle run must join 1 and 4 directly. The link between b and c survives, which
    // is why the pair can go back in below without being relinked.
    q.Dechain(&b, &c);
    EXPECT_EQ(CheckedValues(q), (std::vector<int>{1, 4}));
    EXPECT_EQ(b.Prev, nullptr);
    EXPECT_EQ(c.Next, nullptr);
    q.ChainAfter(&b, &c, &a);
    EXPECT_EQ(CheckedValues(q), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ChainValues(q.Flush()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(q.IsEmpty());
}

// Random operations applied to the queue and to std::list side by side; after every step the
// queue's links must describe exactly the model's sequence.
TEST(DlistQueueTest, MatchesAListModelUnderRandomOperations) {
    constexpr int kNodes = 64;
    // Sized once and never resized, so node addresses stay valid while the queue points at them.
    std::vector<Node> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i) nodes[i].value = i;
    std::vector<bool> inQueue(kNodes, false);
    DlistQueue<Node> q;
    std::list<int> model;
    // The fixed seed repeats the same operations on each run with the same standard library, so a
    // failing step can be reproduced.
    std::mt19937 rng(12345);
    // Returns a random node index from inside or outside the queue, or -1 when there is none.
    auto pick = [&](bool wantIn) -> int {
        std::vector<int> candidates;
        for (int i = 0; i < kNodes; ++i) {
            if (inQueue[i] == wantIn) candidates.push_back(i);
        }
        if (candidates.empty()) return -1;
        return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)];
    };
    // Builds a detached chain of up to n free nodes, in model order.
    auto freeChain = [&](int n, std::vector<int>& ids) {
        ids.clear();
        for (int k = 0; k < n; ++k) {
            const int id = pick(false);
            // Picked nodes are marked at once, so the next pick cannot return them. With too few
            // free nodes the chain is shorter than n, or even empty.
            if (id < 0 || std::find(ids.begin(), ids.end(), id) != ids.end()) break;
            ids.push_back(id);
            inQueue[id] = true;  // reserved
        }
        // Only inner links are set. Popped nodes keep their old links to each other, so the
        // chain's outer links may be stale and the queue has to overwrite them. Writing k + 1 <
        // size avoids the wrap of size() - 1 on an empty chain.
        for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
            nodes[ids[k]].Next = &nodes[ids[k + 1]];
            nodes[ids[k + 1]].Prev = &nodes[ids[k]];
        }
    };
    std::vector<int> ids;
    for (int step = 0; step < 20000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 7)(rng);
        const int n = std::uniform_int_distribution<int>(1, 4)(rng);
        switch (op) {
            case 0:
            case 1: {  // push a chain at the tail or head
                freeChain(n, ids);
                if (ids.empty()) break;
                if (op == 0) {
                    q.PushTail(&nodes[ids.front()], &nodes[ids.back()]);
                    model.insert(model.end(), ids.begin(), ids.end());
                } else {
                    q.PushHead(&nodes[ids.front()], &nodes[ids.back()]);
                    model.insert(model.begin(), ids.begin(), ids.end());
                }
                break;
            }
            case 2:
            case 3: {  // chain before / after an existing node
                // The position is chosen before the chain is built, because freeChain marks its
                // nodes as queued and a later pick could then return one of them.
                const int exist = pick(true);
                freeChain(n, ids);
                if (ids.empty()) break;
                if (exist < 0 || std::find(ids.begin(), ids.end(), exist) != ids.end()) {
                    // With no position to insert at, the reservation is undone; otherwise these
                    // nodes would be lost to later steps.
                    for (int id : ids) inQueue[id] = false;
                    break;
                }
                auto at = std::find(model.begin(), model.end(), exist);
                if (op == 2) {
                    q.ChainBefore(&nodes[ids.front()], &nodes[ids.back()], &nodes[exist]);
                    model.insert(at, ids.begin(), ids.end());
                } else {
                    q.ChainAfter(&nodes[ids.front()], &nodes[ids.back()], &nodes[exist]);
                    // std::list inserts before an iterator, so inserting after a node means
                    // passing the one behind it.
                    model.insert(std::next(at), ids.begin(), ids.end());
                }
                break;
            }
            case 4: {  // dechain a run of the queue
                const int first = pick(true);
                if (first < 0) break;
                auto from = std::find(model.begin(), model.end(), first);
                auto to = from;
                // Extends the run to at most n nodes and stops at the last queued one, so to stays
                // inclusive, as Dechain expects.
                for (int k = 1; k < n && std::next(to) != model.end(); ++k) ++to;
                q.Dechain(&nodes[*from], &nodes[*to]);
                EXPECT_EQ(nodes[*from].Prev, nullptr);
                EXPECT_EQ(nodes[*to].Next, nullptr);
                // The end test comes after the work because to belongs to the run. The erase below
                // takes a half-open range and so needs std::next(to).
                for (auto it = from;; ++it) {
                    inQueue[*it] = false;
                    if (it == to) break;
                }
                model.erase(from, std::next(to));
                break;
            }
            case 5:
            case 6: {  // pop from either end
                if (model.empty()) {
                    EXPECT_TRUE(q.IsEmpty());
                    break;
                }
                Node* chain = op == 5 ? q.PopHead(n) : q.PopTail(n);
                std::vector<int> expected;
                // A pop may ask for more than is queued: with n = 4 and three nodes, three are
                // expected.
                const int take = std::min<int>(n, static_cast<int>(model.size()));
                if (op == 5) {
                    expected.assign(model.begin(), std::next(model.begin(), take));
                    model.erase(model.begin(), std::next(model.begin(), take));
                } else {
                    expected.assign(std::prev(model.end(), take), model.end());
                    model.erase(std::prev(model.end(), take), model.end());
                }
                EXPECT_EQ(ChainValues(chain), expected);
                for (int id : expected) inQueue[id] = false;
                break;
            }
            case 7: {  // rarely flush everything
                // Operation 7 comes up in one step of 8 and passes here once in 51, so about 49
                // flushes happen in 20000 steps and the queue has time to fill between them.
                if (std::uniform_int_distribution<int>(0, 50)(rng) != 0) break;
                Node* all = q.Flush();
                EXPECT_EQ(ChainValues(all), std::vector<int>(model.begin(), model.end()));
                for (int id : model) inQueue[id] = false;
                model.clear();
                break;
            }
        }
        // Stops at the first mismatch, since broken links would make the later steps meaningless.
        ASSERT_EQ(CheckedValues(q), std::vector<int>(model.begin(), model.end())) << "after step " << step;
    }
}

}  // namespace
}  // namespace Harbel::List
