// A value copy of one run's MCI. The library releases a run's services at
// the next stop or start, so the watch copies them at once and compares
// and prints the copy while the next run is already under way. The copy
// is linked like the library's records (root, list head, services, the four
// component lists), so every reader of the records reads it as well.
#pragma once

#include <enscan.h>

#include "mci_storage.h"

class MciSnapshot {
public:
    explicit MciSnapshot(const MCI &mci);

    const MCI &Root() const { return records_.Root(); }

private:
    MciStorage records_;
};
