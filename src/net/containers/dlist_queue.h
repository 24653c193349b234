// Intrusive doubly linked nodes and the queue over them.
//
// Like SlistQueue: links live in the nodes, nothing allocates, a node is in one container at a
// time, single-threaded. Chains are given as first..last already linked through Next and Prev.
#pragma once

#include <cassert>

#include "net/containers/slist_queue.h"

namespace Harbel::List {

template <typename T>
struct DlistNode : SlistNode<T> {
    T* Prev = nullptr;
};

template <typename T>
class DlistQueue {
public:
    bool IsEmpty() const { return m_head == nullptr; }
    T* Head() const { return m_head; }
    T* Tail() const { return m_tail; }

    // Links first..last before `exist` (a node of this queue), or at the tail when exist is null.
    void ChainBefore(T* first, T* last, T* exist) {
        if (!exist) {
            first->Prev = m_tail;
            last->Next = nullptr;
            if (m_tail) {
                m_tail->Next = first;
            } else {
                m_head = first;
            }
            m_tail = last;
            return;
        }
        T* prev = exist->Prev;
        first->Prev = prev;
        last->Next = exist;
        exist->Prev = last;
        if (prev) {
            prev->Next = first;
        } else {
            m_head = first;
        }
    }

    // Links first..last after `exist`, or at the head when exist is null.
    void ChainAfter(T* first, T* last, T* exist) {
        if (!exist) {
            first->Prev = nullptr;
            last->Next = m_head;
            if (m_head) {
                m_head->Prev = last;
            } else {
                m_tail = last;
            }
            m_head = first;
            return;
        }
        T* next = exist->Next;
        first->Prev = exist;
        last->Next = next;
        exist->Next = first;
        if (next) {
            next->Prev = last;
        } else {
            m_tail = last;
        }
    }

    // Unlinks first..last (a chain of this queue) and joins its neighbours.
    void Dechain(T* first, T* last) {
        T* prev = first->Prev;
        T* next = last->Next;
        if (prev) {
            prev->Next = next;
        } else {
            m_head = next;
        }
        if (next) {
            next->Prev = prev;
        } else {
            m_tail = prev;
        }
        first->Prev = nullptr;
        last->Next = nullptr;
    }
    void Dechain(T* exist) { Dechain(exist, exist); }

    void PushTail(T* first, T* last) { ChainBefore(first, last, nullptr); }
    void PushTail(T* node) { ChainBefore(node, node, nullptr); }
    void PushHead(T* first, T* last) { ChainAfter(first, last, nullptr); }
    void PushHead(T* node) { ChainAfter(node, node, nullptr); }

    // Detaches up to `count` nodes (below 1 acts as 1) from the head; returns the first of them.
    T* PopHead(int count = 1) {
        assert(m_head && "PopHead of an empty queue");
        if (!m_head) return nullptr;
        T* first = m_head;
        T* last = first;
        for (int i = 1; i < count && last->Next; ++i) last = last->Next;
        Dechain(first, last);
        return first;
    }

    // Detaches up to `count` nodes from the tail; returns the first of them in forward order.
    T* PopTail(int count = 1) {
        assert(m_tail && "PopTail of an empty queue");
        if (!m_tail) return nullptr;
        T* last = m_tail;
        T* first = last;
        for (int i = 1; i < count && first->Prev; ++i) first = first->Prev;
        Dechain(first, last);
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
