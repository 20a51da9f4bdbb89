// Heap allocation of the database's records, zero-filled, with a seam
// through which tests make the n-th allocation fail.
#pragma once

#include <cstddef>

void *DbAlloc(size_t size); // zero-filled; null on failure
void DbFree(void *record);  // null is ignored

// Test seam: the n-th DbAlloc from now (1 = the next one) fails; 0 turns
// failure injection off.
void DbFailAllocation(unsigned int nth);
// Records allocated through DbAlloc and not yet freed.
long DbLiveAllocations();
