// Heap allocation of the database's records, zero-filled, with a seam
// through which tests make the n-th allocation fail.
#pragma once

#include <cstddef>

void *DbAlloc(size_t size); // zero-filled; null on failure
void DbFree(void *record);  // null is ignored

// The nodes of the record lists (services and components), through the
// same seam: a node released is kept for the next node of its size, so
// that every run after the first (ENSCAN_StartFICParse releases the lists)
// takes its nodes from those the run before gave back instead of the heap.
// The nodes kept are never more than the lists once held, and go back to
// the heap with DbReleaseKeptNodes (FIC_DeInit).
void *DbAllocNode(size_t size); // zero-filled; null on failure
void DbFreeNode(void *node, size_t size); // size as allocated; null is ignored
void DbReleaseKeptNodes();

// Test seam: the n-th DbAlloc or DbAllocNode from now (1 = the next one)
// fails; 0 turns failure injection off.
void DbFailAllocation(unsigned int nth);
// Records and nodes allocated and not yet freed (nodes kept for reuse do
// not count).
long DbLiveAllocations();
// Released nodes kept for reuse.
long DbKeptNodes();
