// Intrusive singly linked nodes and the queue over them.
//
// The links live in the nodes, so the queue never allocates. A node is in at most one container
// at a time; the queue does not check that (it would cost a flag per node). Single-threaded.
#pragma once

#include <cassert>

namespace Harbel::List {

// Derive as `struct Record : SlistNode<Record> { ... };`.
template <typename T>
struct SlistNode {
    T* Next = nullptr;
};

// A bare node with only a link.
struct SlistLinker : SlistNode<SlistLinker> {};

template <typename T>
class SlistQueue {
public:
    bool IsEmpty() const { return m_head == nullptr; }
    T* Head() const { return m_head; }
    T* Tail() const { return m_tail; }

    // Links the chain first..last (already linked through Next) after the tail.
    void PushTail(T* first, T* last) {
        last->Next = nullptr;
        if (m_tail) {
            m_tail->Next = first;
        } else {
            m_head = first;
        }
        m_tail = last;
    }
    void PushTail(T* node) { PushTail(node, node); }

    // Links the chain first..last before the head.
    void PushHead(T* first, T* last) {
        last->Next = m_head;
        if (!m_head) m_tail = last;
        m_head = first;
    }
    void PushHead(T* node) { PushHead(node, node); }

    // Detaches up to `count` nodes from the head (a count below 1 acts as 1) and returns the first;
    // the detached chain ends with a null link. The queue must not be empty (returns null if it is).
    T* PopHead(int count = 1) {
        assert(m_head && "PopHead of an empty queue");
        if (!m_head) return nullptr;
        T* first = m_head;
        T* last = first;
        for (int i = 1; i < count && last->Next; ++i) last = last->Next;
        m_head = last->Next;
        if (!m_head) m_tail = nullptr;
        last->Next = nullptr;
        return first;
    }

    // Returns the whole chain (links intact) and empties the queue; null when empty.
    T* Flush() {
        T* head = m_head;
        m_head = nullptr;
        m_tail = nullptr;
        return head;
    }

private:
    T* m_head = nullptr;
    T* m_tail = nullptr;
};

}  // namespace Harbel::List
