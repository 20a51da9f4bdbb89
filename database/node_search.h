// Walking the service list and the component lists for the update
// operations. Templates over the node types, so each call site states its
// key and its list order and nothing is allocated or dispatched at run time.
#pragma once

#include <cstdint>

#include "database/store.h"
#include "enscan.h"

// The first node of a component list that satisfies matches, or null.
template <typename Node, typename Matches>
Node *FirstNode(Node *first, Matches matches) {
    for (Node *node = first; node; node = node->Next)
        if (matches(*node)) return node;
    return nullptr;
}

// Applies apply to every node of a component list that satisfies matches;
// returns how many there were.
template <typename Node, typename Matches, typename Apply>
int EveryNode(Node *first, Matches matches, Apply apply) {
    int count = 0;
    for (Node *node = first; node; node = node->Next) {
        if (!matches(*node)) continue;
        apply(*node);
        ++count;
    }
    return count;
}

// Applies apply to the first node with the given SCIdS, searching the lists
// in the order they are passed; true when one was found. The order is the
// caller's: it differs between operations.
template <typename Apply, typename... Lists>
bool FirstWithSCIdS(uint8_t scIdS, Apply apply, Lists... lists) {
    auto tryList = [&](auto *first) {
        auto *node = FirstNode(first, [&](const auto &n) { return n.SCIdS == scIdS; });
        if (!node) return false;
        apply(*node);
        return true;
    };
    return (tryList(lists) || ...); // left to right, stops at the first hit
}

// Services in list order: the first behind the head, then the next one.
inline ServiceNode *FirstService(ServiceNode *head) { return head ? head->Next : nullptr; }

// Services with an SId, in list order: FindService(head, sid) gives the
// first, NextServiceWithSId the one after each. A 16-bit SId is passed
// zero-extended, so it never equals a 32-bit SId sharing its low bits.
inline ServiceNode *NextServiceWithSId(ServiceNode *service, uint32_t sid) {
    return FindService(service, sid);
}

// True when the first service with an SId is known to be the only one (the
// index is up to date and no SId is held twice): the operations that go on
// to the next service with the SId then stop after the first.
inline bool FirstWithSIdIsOnly(ServiceNode *head) { return DbIndexReady(head) && DbIndexUniqueSIds(); }
