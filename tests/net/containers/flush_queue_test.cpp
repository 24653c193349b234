/*
 * Checks a queue that several threads push to while one consumer takes everything at once, oldest
 * record first. MarkEmpty leaves a mark on an empty queue, and the push that ends this idle state
 * learns of it through ChainQueue's return value. The first tests fix those return values on one
 * thread; the last runs four producers against a flushing consumer and counts what arrives.
 */
#include "net/containers/flush_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Harbel::List {
namespace {

struct Record : SlistNode<Record> {
    int producer = -1;
    int seq = -1;
};

std::vector<int> Seqs(const Record* r) {
    std::vector<int> out;
    for (; r; r = r->Next) out.push_back(r->seq);
    return out;
}

TEST(FlushQueueTest, FlushReturnsOldestFirstAndEmpties) {
    FlushQueue<Record> q;
    EXPECT_EQ(q.Flush(), nullptr);
    Record a, b, c;
    a.seq = 1;
    b.seq = 2;
    c.seq = 3;
    // The queue is empty here but not marked, so the push reports false: only the mark counts, not
    // emptiness.
    EXPECT_FALSE(q.ChainQueue(&a));
    b.Next = &c;
    EXPECT_FALSE(q.ChainQueue(&b, &c));
    EXPECT_EQ(q.Newest(), &c);
    EXPECT_EQ(Seqs(q.Flush()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.Newest(), nullptr);
    EXPECT_EQ(q.Flush(), nullptr);
}

TEST(FlushQueueTest, EmptyMarkIsReportedToTheFirstProducerAndNeverReturned) {
    FlushQueue<Record> q;
    EXPECT_TRUE(q.MarkEmpty());
    EXPECT_FALSE(q.MarkEmpty()) << "already marked";
    Record a, b;
    a.seq = 1;
    b.seq = 2;
    EXPECT_TRUE(q.ChainQueue(&a)) << "the producer ending the idle state learns it";
    EXPECT_FALSE(q.ChainQueue(&b));
    EXPECT_FALSE(q.UnmarkEmpty()) << "the mark is buried under records now";
    Record* out = q.Flush();
    EXPECT_EQ(Seqs(out), (std::vector<int>{1, 2}));
    // The mark sat below the first record, so Flush must cut it off or the consumer would handle
    // it as data.
    for (Record* r = out; r; r = r->Next) EXPECT_NE(r, FlushQueue<Record>::EmptyMark());
}

TEST(FlushQueueTest, FlushOfOnlyTheMarkGivesNullAndUnmarks) {
    FlushQueue<Record> q;
    ASSERT_TRUE(q.MarkEmpty());
    EXPECT_EQ(q.Flush(), nullptr);
    EXPECT_EQ(q.Newest(), nullptr);
    // Flush already took the mark away, so there is nothing to unmark, and the next MarkEmpty
    // succeeds again.
    EXPECT_FALSE(q.UnmarkEmpty());
    EXPECT_TRUE(q.MarkEmpty());
    EXPECT_TRUE(q.UnmarkEmpty());
    EXPECT_EQ(q.Newest(), nullptr);
}

// Four producers push single records and short chains while the consumer flushes; nothing is
// lost, nothing doubled, and each producer's records come out in its own order.
TEST(FlushQueueTest, FourProducersLoseNothingAndKeepTheirOrder) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    FlushQueue<Record> q;
    std::vector<std::unique_ptr<Record[]>> storage;
    // All records are allocated and numbered before a thread starts, so producers share nothing
    // but the queue and the done counter.
    for (int p = 0; p < kProducers; ++p) {
        storage.emplace_back(new Record[kPerProducer]);
        for (int i = 0; i < kPerProducer; ++i) {
            storage[p][i].producer = p;
            storage[p][i].seq = i;
        }
    }
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            Record* rs = storage[p].get();
            int i = 0;
            while (i < kPerProducer) {
                // i runs 0, 1, 3, 4, 6, so pushes alternate between one and two records. At 19999
                // the formula gives 2 and the cap cuts it to 1.
                const int n = std::min(1 + (i % 3), kPerProducer - i);  // 1..3 records per push
                // Linking must come before ChainQueue, because the consumer may walk the records
                // as soon as they are pushed.
                for (int k = 0; k + 1 < n; ++k) rs[i + k].Next = &rs[i + k + 1];
                q.ChainQueue(&rs[i], &rs[i + n - 1]);
                i += n;
            }
            // Counted after the last push, so once the consumer sees all four, no more records can
            // arrive.
            done.fetch_add(1);
        });
    }
    std::vector<int> next(kProducers, 0);
    int total = 0;
    bool orderOk = true;
    auto drain = [&] {
        for (Record* r = q.Flush(); r; r = r->Next) {
            if (r->seq != next[r->producer]) orderOk = false;
            // Continues from the record just seen. A lost or doubled record breaks the expected
            // number here or the total below.
            next[r->producer] = r->seq + 1;
            ++total;
        }
    };
    while (done.load() < kProducers) {
        drain();
        // A producer may push between the two calls. UnmarkEmpty then finds no mark on top, and
        // the next drain collects the record.
        if (q.MarkEmpty()) q.UnmarkEmpty();  // the consumer idling now and then
    }
    for (auto& t : producers) t.join();
    // Collects what was pushed between the loop's last flush and its check of done.
    drain();
    EXPECT_TRUE(orderOk);
    EXPECT_EQ(total, kProducers * kPerProducer);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kPerProducer);
}

}  // namespace
}  // namespace Harbel::List
