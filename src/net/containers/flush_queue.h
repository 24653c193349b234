// A lock-free queue for many producers on any thread and one consumer: producers chain nodes in,
// the consumer takes everything at once with Flush, oldest first.
//
// `Newest` is a stack of nodes, newest first. Producers publish with a compare-and-swap after
// writing their links; the consumer takes the stack with an exchange and reverses it. The consumer
// may also park the queue in an "empty" state (MarkEmpty) so that the producer that ends it learns
// so from ChainQueue's result and can wake the consumer. All atomic operations are sequentially
// consistent; only one thread at a time may call Flush, MarkEmpty or UnmarkEmpty.
#pragma once

#include <atomic>

#include "net/containers/slist_queue.h"

namespace Harbel::List {

template <typename T>
class FlushQueue {
public:
    // The sentinel of this node type: one default-constructed T, never handed out, never linked
    // from (its own Next is never written).
    static T* EmptyMark() {
        static T mark{};
        return &mark;
    }

    // Any thread. Chains first..last (linked through Next, in push order) into the queue. Returns
    // true when the consumer had marked the queue empty.
    bool ChainQueue(T* first, T* last) {
        last->Next = nullptr;
        // Reverse in place so the stack stays newest first: last on top, first at the bottom.
        T* prev = nullptr;
        for (T* node = first; node;) {
            T* next = node->Next;
            node->Next = prev;
            prev = node;
            node = next;
        }
        T* seen = m_newest.load();
        do {
            first->Next = seen;
        } while (!m_newest.compare_exchange_weak(seen, last));
        return seen == EmptyMark();
    }
    bool ChainQueue(T* node) { return ChainQueue(node, node); }

    // Consumer. Takes every node, oldest first (links rebuilt in push order), or null. The empty
    // mark is consumed, never returned.
    T* Flush() {
        T* node = m_newest.exchange(nullptr);
        T* const mark = EmptyMark();
        T* prev = nullptr;
        while (node && node != mark) {
            T* next = node->Next;
            node->Next = prev;
            prev = node;
            node = next;
        }
        return prev;
    }

    // Consumer going idle: true when the queue was empty and is now marked.
    bool MarkEmpty() {
        T* expected = nullptr;
        return m_newest.compare_exchange_strong(expected, EmptyMark());
    }
    // True when the mark was there and is now removed.
    bool UnmarkEmpty() {
        T* expected = EmptyMark();
        return m_newest.compare_exchange_strong(expected, nullptr);
    }

    // For inspection (tests, diagnostics); not a synchronisation point for the nodes.
    T* Newest() const { return m_newest.load(); }

private:
    std::atomic<T*> m_newest{nullptr};
};

}  // namespace Harbel::List
