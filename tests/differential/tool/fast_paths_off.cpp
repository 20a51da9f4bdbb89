// Linked into the receiver tool beside its own main: switches the
// database's fast paths off before main runs, so that the tool's output
// can be compared with that of the ordinary build.
#include "database/fast_paths.h"

namespace {

struct FastPathsOff {
    FastPathsOff() { DbSetFastPaths(false); }
};

const FastPathsOff g_fastPathsOff;

} // namespace
