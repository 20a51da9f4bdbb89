/*
 * Resolves a node and service by a deadline: first as a number on the caller's thread, then, for a
 * name, on a detached thread. Both sides share a Lookup through a shared_ptr, and its mutex
 * settles who owns the address list: the caller when the lookup finished in time, the thread once
 * the wait was abandoned.
 */
#include "transport/name_resolver.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace {

std::atomic<ResolveFunction> g_resolve{nullptr};

int Call(const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
    const ResolveFunction function = g_resolve.load();
    return function != nullptr ? function(node, service, hints, result) : getaddrinfo(node, service, hints, result);
}

// Between the caller and the lookup's thread, which may outlive the wait.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false; // the caller stopped waiting: the thread frees the result
    int rc = -1;
    addrinfo *result = nullptr;
};

} // namespace

void SetResolveFunction(ResolveFunction function) { g_resolve = function; }

ResolveOutcome ResolveBefore(const char *node, const std::string &service, const addrinfo &hints, addrinfo **result,
                             std::chrono::steady_clock::time_point deadline) {
    *result = nullptr;
    // The wildcard and numeric addresses need no name server.
    addrinfo numeric = hints;
    // With this flag getaddrinfo fails on a name instead of asking a server, so the call cannot
    // wait on the network.
    numeric.ai_flags |= AI_NUMERICHOST;
    if (getaddrinfo(node, service.c_str(), &numeric, result) == 0 && *result != nullptr)
        return ResolveOutcome::kFound;
    *result = nullptr;
    if (node == nullptr) return ResolveOutcome::kNotFound;
    auto lookup = std::make_shared<Lookup>();
    const std::string name = node;
    try {
        // Captured by value: the caller may have returned, and its strings be gone, before the
        // lookup ends.
        std::thread([lookup, name, service, hints] {
            addrinfo *found = nullptr;
            const int rc = Call(name.c_str(), service.c_str(), &hints, &found);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (rc == 0 && found != nullptr) freeaddrinfo(found);
                return;
            }
            lookup->finished = true;
            lookup->rc = rc;
            lookup->result = found;
            lookup->done.notify_all();
        }).detach();
    } catch (...) {
        return ResolveOutcome::kNoThread;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The lock is held again when the wait returns, so the thread sees abandoned either set before
    // it stores its result or not at all.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        lookup->abandoned = true;
        return ResolveOutcome::kTimedOut;
    }
    if (lookup->rc != 0 || lookup->result == nullptr) {
        if (lookup->rc == 0 && lookup->result != nullptr) freeaddrinfo(lookup->result);
        return ResolveOutcome::kNotFound;
    }
    *result = lookup->result;
    return ResolveOutcome::kFound;
}
