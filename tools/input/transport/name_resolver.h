// Name resolution that keeps to a deadline: getaddrinfo on a thread of its
// own, waited for until the deadline (a name server that never answers
// would otherwise hold the caller for as long as the system's resolver
// tries). A numeric address is resolved at once, on the caller's thread.
// A lookup that outlives its deadline finishes on its thread and frees
// what it found.
#pragma once

#include <chrono>
#include <string>

struct addrinfo;

// What getaddrinfo is; tests put a resolver of their own in its place.
using ResolveFunction = int (*)(const char *node, const char *service, const addrinfo *hints, addrinfo **result);

// The function lookups use (nullptr: getaddrinfo). For tests.
void SetResolveFunction(ResolveFunction function);

enum class ResolveOutcome { kFound, kNotFound, kTimedOut, kNoThread };

// Resolves node (nullptr: the wildcard or loopback address, as
// getaddrinfo takes it) and service for hints. kFound: *result is to be
// freed with freeaddrinfo.
ResolveOutcome ResolveBefore(const char *node, const std::string &service, const addrinfo &hints, addrinfo **result,
                             std::chrono::steady_clock::time_point deadline);
