// Arbitrary bytes as a sequence of FIBs into a live database: each 30-byte
// piece becomes a FIB data field whose CRC is recomputed, so most inputs
// get past the check and reach the decoders.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "database/store.h"
#include "decoder/fib.h"
#include "platform/platform.h"

namespace {
void DropTrace(const char *, void *) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    PlatformSetDebugCapture(DropTrace, nullptr);
    PlatformSetDebugEcho(false);
    // The label decoders print to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    FIC_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Every input starts from an empty database, as every run does.
    FreeDataBaseMemory(DataBase.ServiceListHead);
    ResetDataBase();
    uint32_t crcHistory = 0;
    uint8_t fib[32];
    for (size_t at = 0; at < size; at += 30) {
        size_t n = size - at < 30 ? size - at : 30;
        std::memset(fib, 0xFF, sizeof fib);
        std::memcpy(fib, data + at, n);
        FIBStoreCrc(fib);
        // Now and then a FIB with a broken CRC: it must be dropped.
        if (n < 30 && (fib[0] & 1)) fib[31] ^= 0x5A;
        CheckFIBCrc(fib, &crcHistory);
        if (crcHistory & 1u) ParseFIB(fib);
    }
    // The records must still form sound lists.
    int services = 0;
    for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
        if (++services > 4096) __builtin_trap();
        for (const ServiceNode *t = s->Next; t; t = t->Next)
            if (t->SId == s->SId) __builtin_trap(); // a service listed twice
    }
    return 0;
}
