// How often the stream repeats what says its owners are on air: the FIGs of
// the multiplex configuration that carry each service and its components
// (FIG 0/2, and FIG 0/3 for packet-mode components), each sub-channel
// (FIG 0/1) and each announcement cluster switched (FIG 0/19). Fed with the
// FIBs the driver delivers (its FIB observer), it keeps, per kind of owner,
// the longest gap seen between two appearances of one and the same owner:
// an owner missed for longer than that may have gone; one missed for less
// has only not come round yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "mci_items.h"

class OwnerRepetition {
public:
    // FIBs of 32 bytes in stream order; a FIB whose CRC fails is counted
    // but not read.
    void Feed(const uint8_t *fibs, size_t count);
    // The longest gap in FIBs between two appearances of one owner of this
    // kind (0 while none has been seen twice, and for kinds that are no owners).
    uint64_t LongestGap(ItemKind kind) const;

private:
    void Seen(ItemKind kind, uint32_t id);
    void ReadFig0(const uint8_t *body, size_t size);

    mutable std::mutex mutex_; // fed on the driver's delivery thread, read by the watch
    uint64_t fib_ = 0;         // index of the FIB being read
    std::map<std::pair<ItemKind, uint32_t>, uint64_t> lastSeen_;
    std::map<ItemKind, uint64_t> longest_;
};
