/*
 * Rebuilds the linked records node by node in deques that own them, and points each list link at
 * the copies instead of the library's nodes.
 */
#include "mci_snapshot.h"

namespace {

// Copies one component list into store and links the copies in order;
// answers the first copy, or null for an empty list.
template <typename Node>
Node *CopyList(const Node *first, std::deque<Node> *store) {
    Node *head = nullptr;
    Node *tail = nullptr;
    for (const Node *node = first; node != nullptr; node = node->Next) {
        store->push_back(*node);
        Node *copy = &store->back();
        // The copied Next still leads to the source's node; null ends the list here until another
        // copy is linked on.
        copy->Next = nullptr;
        (tail ? tail->Next : head) = copy;
        tail = copy;
    }
    return head;
}

} // namespace

MciSnapshot::MciSnapshot(const MCI &mci) : root_(mci) {
    // Replaces the source's list head that came along in root_; a source without a list gets an
    // empty one.
    root_.ServiceList = &head_;
    ServiceNode *tail = nullptr;
    // The first record is a head without a service.
    const ServiceNode *first = mci.ServiceList ? mci.ServiceList->Next : nullptr;
    for (const ServiceNode *service = first; service != nullptr; service = service->Next) {
        services_.push_back(*service);
        ServiceNode *copy = &services_.back();
        copy->Next = nullptr;
        copy->StmAudList = CopyList(service->StmAudList, &audio_);
        copy->StmDataList = CopyList(service->StmDataList, &streamData_);
        copy->FIDCList = CopyList(service->FIDCList, &fidc_);
        copy->SCList = CopyList(service->SCList, &packet_);
        (tail ? tail->Next : head_.Next) = copy;
        tail = copy;
    }
}
