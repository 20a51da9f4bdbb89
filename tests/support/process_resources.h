// What the process holds of the kernel's resources and of the heap, where
// it can be seen: threads everywhere, open descriptors on Linux, handles on
// Windows, and the bytes allocated and not yet freed in native builds.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>
#else
#include <filesystem>
#include <fstream>
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocator counts (declared here: GCC installs no
// header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#define ENSCAN_TEST_SANITIZER_HEAP 1
#endif

struct Resources {
    long threads = -1;     // threads of the process
    long descriptors = -1; // Linux: open file descriptors
    long handles = -1;     // Windows: open handles
};

#if defined(_WIN32)
// The process's handles from the system's table of all handles: where
// GetProcessHandleCount answers 0 (Wine) the table is still kept.
inline long HandlesInSystemTable() {
    using QuerySystemInformation = LONG(WINAPI *)(ULONG, PVOID, ULONG, PULONG);
    struct Entry { // SYSTEM_HANDLE_TABLE_ENTRY_INFO
        USHORT processId;
        USHORT creatorBackTraceIndex;
        UCHAR objectType;
        UCHAR attributes;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QuerySystemInformation>(
                             reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                       : nullptr;
    if (!query) return -1;
    std::string buffer(1u << 16, '\0');
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (1u << 26)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return -1;
        break;
    }
    const auto *table = reinterpret_cast<const Table *>(buffer.data());
    const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    long handles = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].processId == self) ++handles;
    return handles;
}
#endif

inline Resources Measure() {
    Resources r;
#if defined(_WIN32)
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) r.handles = static_cast<long>(count);
    else r.handles = HandlesInSystemTable();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry;
        entry.dwSize = sizeof entry;
        long threads = 0;
        if (Thread32First(snapshot, &entry)) {
            do {
                if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
            } while (Thread32Next(snapshot, &entry));
        }
        CloseHandle(snapshot);
        r.threads = threads;
    }
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) r.threads = std::strtol(line.c_str() + 8, nullptr, 10);
    std::error_code ec;
    long fds = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++fds;
    if (!ec) r.descriptors = fds;
#endif
    return r;
}

// Whether the handle count moves at all here (it does on Windows and,
// through the system's handle table, under Wine).
inline bool HandleCountIsMeaningful() {
#if defined(_WIN32)
    const long before = Measure().handles;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const long during = Measure().handles;
    CloseHandle(event);
    return before >= 0 && during == before + 1;
#else
    return false;
#endif
}

// Bytes allocated on the heap and not yet freed; -1 where it cannot be
// told (Windows).
inline long long HeapBytesInUse() {
#if defined(ENSCAN_TEST_SANITIZER_HEAP)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return -1;
#endif
}
