/*
 * Checks a singly linked queue that joins caller-owned nodes through their Next field and tracks
 * both ends. Chains are pushed at either end and popped or flushed from the head, and each test
 * compares the walked values and the Tail pointer. Much of the attention goes to where a chain
 * must be cut and to Tail when the queue runs empty.
 */
#include "net/containers/slist_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace Harbel::List {
namespace {

struct Item : SlistNode<Item> {
    int value = 0;
};

// Walks until a null Next, so a chain left uncut shows up as extra values.
std::vector<int> Values(const Item* node) {
    std::vector<int> out;
    for (; node; node = node->Next) out.push_back(node->value);
    return out;
}

class SlistQueueTest : public ::testing::Test {
protected:
    SlistQueueTest() {
        for (int i = 0; i < 6; ++i) items[i].value = i;
    }
    // Links items[from..to] through Next (not terminated: the queue cuts the chain).
    void Link(int from, int to) {
        for (int i = from; i < to; ++i) items[i].Next = &items[i + 1];
        // After Link(2, 3), items[3] points at items[5], so a missed cut would add a 5 to the
        // walked values.
        items[to].Next = &items[5];  // garbage the queue must overwrite
    }
    Item items[6];
    SlistQueue<Item> queue;
};

TEST_F(SlistQueueTest, StartsEmptyWithNullEnds) {
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Head(), nullptr);
    EXPECT_EQ(queue.Tail(), nullptr);
    EXPECT_EQ(queue.Flush(), nullptr);
}

TEST_F(SlistQueueTest, PushTailAndHeadKeepOrderAndCutChains) {
    queue.PushTail(&items[1]);
    Link(2, 3);
    queue.PushTail(&items[2], &items[3]);  // 1 2 3
    queue.PushHead(&items[0]);             // 0 1 2 3
    EXPECT_EQ(Values(queue.Head()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.Tail(), &items[3]);
    EXPECT_EQ(items[3].Next, nullptr) << "PushTail terminates the pushed chain";
}

TEST_F(SlistQueueTest, PushHeadOfChainOntoEmptyQueueSetsTail) {
    // With nothing queued before it, the pushed chain's last node, not its first, must become the
    // tail.
    items[0].Next = &items[1];
    queue.PushHead(&items[0], &items[1]);
    EXPECT_EQ(queue.Tail(), &items[1]);
    EXPECT_EQ(Values(queue.Head()), (std::vector<int>{0, 1}));
}

TEST_F(SlistQueueTest, PopHeadDetachesUpToCount) {
    // Nodes hold the values 0 to queued - 1, and popped and left list what each part must contain
    // afterwards.
    struct Case {
        int queued;
        int count;
        std::vector<int> popped;
        std::vector<int> left;
    };
    const Case cases[] = {
        {3, 1, {0}, {1, 2}},
        {3, 0, {0}, {1, 2}},   // 0 acts as 1
        {3, -4, {0}, {1, 2}},  // so does a negative count
        {3, 2, {0, 1}, {2}},
        {2, 3, {0, 1}, {}},    // fewer nodes than asked: all of them
        {3, 3, {0, 1, 2}, {}},
    };
    for (const auto& c : cases) {
        SlistQueue<Item> q;
        Item local[3];
        for (int i = 0; i < c.queued; ++i) {
            local[i].value = i;
            q.PushTail(&local[i]);
        }
        Item* first = q.PopHead(c.count);
        // The popped part must end in null: popping 2 of 3 gives 0 1, not a chain that still runs
        // on to 2.
        EXPECT_EQ(Values(first), c.popped) << "queued " << c.queued << " count " << c.count;
        EXPECT_EQ(Values(q.Head()), c.left);
        EXPECT_EQ(q.IsEmpty(), c.left.empty());
        if (c.left.empty()) {
            // A tail left over here would make the next PushTail link behind a node that is no
            // longer queued.
            EXPECT_EQ(q.Tail(), nullptr);
        }
    }
}

TEST_F(SlistQueueTest, FlushReturnsChainIntactAndEmpties) {
    for (int i = 0; i < 4; ++i) queue.PushTail(&items[i]);
    Item* chain = queue.Flush();
    EXPECT_EQ(Values(chain), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Tail(), nullptr);
    // A push after the flush must set both ends anew, with no trace of the old chain.
    queue.PushTail(&items[4]);
    EXPECT_EQ(queue.Head(), &items[4]);
    EXPECT_EQ(queue.Tail(), &items[4]);
}

// The linker works as an element type by itself, without a derived struct that adds data.
TEST(SlistLinkerTest, IsABareNode) {
    SlistLinker a, b;
    SlistQueue<SlistLinker> q;
    q.PushTail(&a);
    q.PushTail(&b);
    EXPECT_EQ(a.Next, &b);
    // Without a count, PopHead takes one node.
    EXPECT_EQ(q.PopHead(), &a);
    EXPECT_EQ(q.Head(), &b);
}

}  // namespace
}  // namespace Harbel::List
