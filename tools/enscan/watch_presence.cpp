// The watch's owners and attributes (watch_presence.h).
#include "watch_presence.h"

bool IsOwnerKind(ItemKind kind) {
    switch (kind) {
    case ItemKind::Service:
    case ItemKind::Component:
    case ItemKind::SubChannel:
    case ItemKind::Announcement:
        return true;
    default:
        return false;
    }
}
