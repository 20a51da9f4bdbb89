// The database's fast paths: the keyed lookups beside the record lists and
// the skip of FIGs repeated while nothing has changed.
#pragma once

// The keyed lookups and the skip of effect-free repeated FIGs are on by default; tests switch them off
// to prove that both ways decode to the same records, trace and output.
void DbSetFastPaths(bool on);

#include <atomic>

// Relaxed: a test flips the switch between runs, never while a FIB is
// being decoded.
extern std::atomic<bool> g_dbFastPaths;
inline bool DbFastPathsOn() { return g_dbFastPaths.load(std::memory_order_relaxed); }
