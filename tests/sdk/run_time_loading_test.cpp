// An application that loads the library at run time (LoadLibrary and
// GetProcAddress, or dlopen and dlsym) uses the header's ENSCAN_PFN_*
// types: they must be the exact types of the seven functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "enscan.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

static_assert(std::is_same_v<ENSCAN_PFN_INITIALIZE, decltype(&ENSCAN_Initialize)>);
static_assert(std::is_same_v<ENSCAN_PFN_DEINITIALIZE, decltype(&ENSCAN_DeInitialize)>);
static_assert(std::is_same_v<ENSCAN_PFN_STARTFICPARSE, decltype(&ENSCAN_StartFICParse)>);
static_assert(std::is_same_v<ENSCAN_PFN_STOPFICPARSE, decltype(&ENSCAN_StopFICParse)>);
static_assert(std::is_same_v<ENSCAN_PFN_SETFICPARSECNT, decltype(&ENSCAN_SetFICParseCnt)>);
static_assert(std::is_same_v<ENSCAN_PFN_SETFICPARSETOUT, decltype(&ENSCAN_SetFICParseTOut)>);
static_assert(std::is_same_v<ENSCAN_PFN_GETMCI, decltype(&ENSCAN_GetMCI)>);

namespace {

#if defined(_WIN32)
typedef HMODULE Module;
Module Open() { return LoadLibraryA("enscan.dll"); }
void *Find(Module m, const char *name) { return reinterpret_cast<void *>(GetProcAddress(m, name)); }
void Close(Module m) { FreeLibrary(m); }
#else
typedef void *Module;
Module Open() { return dlopen(ENSCAN_TEST_BIN_DIR "/libenscan.so.1", RTLD_NOW); }
void *Find(Module m, const char *name) { return dlsym(m, name); }
void Close(Module m) { dlclose(m); }
#endif

template <typename Fn>
Fn Resolve(Module m, const char *name) {
    void *address = Find(m, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof address);
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

} // namespace

TEST(RunTimeLoading, TheSevenNamesResolveToTheLinkedFunctions) {
    Module m = Open();
    ASSERT_NE(m, nullptr);
    // The module this test is linked to is the one loaded: same addresses.
    EXPECT_EQ(Resolve<ENSCAN_PFN_INITIALIZE>(m, "ENSCAN_Initialize"), &ENSCAN_Initialize);
    EXPECT_EQ(Resolve<ENSCAN_PFN_DEINITIALIZE>(m, "ENSCAN_DeInitialize"), &ENSCAN_DeInitialize);
    EXPECT_EQ(Resolve<ENSCAN_PFN_STARTFICPARSE>(m, "ENSCAN_StartFICParse"), &ENSCAN_StartFICParse);
    EXPECT_EQ(Resolve<ENSCAN_PFN_STOPFICPARSE>(m, "ENSCAN_StopFICParse"), &ENSCAN_StopFICParse);
    EXPECT_EQ(Resolve<ENSCAN_PFN_SETFICPARSECNT>(m, "ENSCAN_SetFICParseCnt"), &ENSCAN_SetFICParseCnt);
    EXPECT_EQ(Resolve<ENSCAN_PFN_SETFICPARSETOUT>(m, "ENSCAN_SetFICParseTOut"), &ENSCAN_SetFICParseTOut);

    EXPECT_EQ(Resolve<ENSCAN_PFN_GETMCI>(m, "ENSCAN_GetMCI"), &ENSCAN_GetMCI);

    // Called through its pointer type: the default count is taken, a null
    // pointer refused.
    ENSCAN_PFN_SETFICPARSECNT setCount = Resolve<ENSCAN_PFN_SETFICPARSECNT>(m, "ENSCAN_SetFICParseCnt");
    ASSERT_NE(setCount, nullptr);
    uint16_t count = 480;
    EXPECT_EQ(setCount(&count), 1);
    EXPECT_EQ(setCount(nullptr), 0);
    Close(m);
}
