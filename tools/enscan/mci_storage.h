// MCI records held by value and linked as the library links them: the
// root, the service list head, the services and their four component
// lists. Deques, so that appending keeps the address of every record
// already linked. The watch's copy of a run and the tests' hand-built
// ensembles are both kept in one.
#pragma once

#include <deque>

#include <enscan.h>

class MciStorage {
public:
    MciStorage() { root_.ServiceList = &head_; }
    MciStorage(const MciStorage &) = delete; // the records point into this object
    MciStorage &operator=(const MciStorage &) = delete;

    MCI &Root() { return root_; }
    const MCI &Root() const { return root_; }

    // The root's fields taken from mci; its service list stays this one's.
    void SetRoot(const MCI &mci) {
        root_ = mci;
        root_.ServiceList = &head_;
    }

    // A copy of from, without its links, behind the last service.
    ServiceNode &AppendService(const ServiceNode &from = {}) {
        ServiceNode &s = services_.emplace_back(from);
        s.Next = nullptr;
        s.StmAudList = nullptr;
        s.StmDataList = nullptr;
        s.FIDCList = nullptr;
        s.SCList = nullptr;
        (lastService_ ? lastService_->Next : head_.Next) = &s;
        lastService_ = &s;
        return s;
    }

    // A copy of from, without its link, behind the last node of its list in s.
    StmAudNode &Append(ServiceNode &s, const StmAudNode &from) { return Link(audio_, s.StmAudList, from); }
    StmDataNode &Append(ServiceNode &s, const StmDataNode &from) { return Link(streamData_, s.StmDataList, from); }
    FIDCNode &Append(ServiceNode &s, const FIDCNode &from) { return Link(fidc_, s.FIDCList, from); }
    SCNode &Append(ServiceNode &s, const SCNode &from) { return Link(packet_, s.SCList, from); }

private:
    template <typename Node>
    static Node &Link(std::deque<Node> &store, Node *&first, const Node &from) {
        Node &n = store.emplace_back(from);
        n.Next = nullptr;
        Node **link = &first;
        while (*link) link = &(*link)->Next;
        *link = &n;
        return n;
    }

    MCI root_{};
    ServiceNode head_{};
    ServiceNode *lastService_ = nullptr;
    std::deque<ServiceNode> services_;
    std::deque<StmAudNode> audio_;
    std::deque<StmDataNode> streamData_;
    std::deque<FIDCNode> fidc_;
    std::deque<SCNode> packet_;
};
