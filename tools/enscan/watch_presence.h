// Which items of the watch stand for something on air, and which only
// describe it. A service, a component, a sub-channel and an announcement
// cluster are owners: the multiplex configuration (FIG 0/1, 0/2, 0/19)
// carries them often, so a complete run sees each one that is on air, and
// one that stays away long enough has gone. Everything else (labels,
// programme type, language, programme number, announcement support, user
// applications, a component's label and packet-mode data, the ensemble's
// own fields) is an attribute of its owner: its FIGs may come round more
// slowly than a run lasts (the labels of a large multiplex take several
// runs), so a run without it says nothing. An attribute is reported only
// when a run sees it with another value: it is never gone or added by
// itself, and goes and comes with its owner.
#pragma once

#include "mci_items.h"

bool IsOwnerKind(ItemKind kind);

// Whether an item missed by enough runs may be reported gone, and an item
// seen for the first time after enough runs may be reported added.
inline bool MayBeGone(ItemKind kind) { return IsOwnerKind(kind); }
inline bool MayBeAdded(ItemKind kind) { return IsOwnerKind(kind); }
