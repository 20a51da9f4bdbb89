// A value copy of one run's MCI. The library releases a run's services at
// the next stop or start, so the watch copies them at once and compares
// and prints the copy while the next run is already under way. The copy
// is linked like the library's records (root, list head, services, the four
// component lists), so every reader of the records reads it as well.
#pragma once

#include <deque>

#include <enscan.h>

class MciSnapshot {
public:
    explicit MciSnapshot(const MCI &mci);
    MciSnapshot(const MciSnapshot &) = delete; // the records point into this object
    MciSnapshot &operator=(const MciSnapshot &) = delete;

    const MCI &Root() const { return root_; }

private:
    MCI root_{};
    ServiceNode head_{};
    // Deques: appending keeps the addresses of the nodes already linked.
    std::deque<ServiceNode> services_;
    std::deque<StmAudNode> audio_;
    std::deque<StmDataNode> streamData_;
    std::deque<FIDCNode> fidc_;
    std::deque<SCNode> packet_;
};
