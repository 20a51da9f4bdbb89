// The shipped library as an application meets it: its version, its file
// name and its exports, all from the loaded module itself.
//
// The version has one source, the ENSCAN_VERSION_* macros of enscan.h. The
// build reads ENSCAN_VERSION_STRING from there for the project version, and
// that version names the shared object (libenscan.so.X.Y.Z) and fills the
// DLL's version resource. These tests compare what the loaded module carries
// with what this binary was compiled against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "enscan.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace {

// The seven exports with the addresses this binary was linked to.
struct Export {
    const char *name;
    void *linked;
};

template <typename Fn>
void *AddressOf(Fn *fn) {
    return reinterpret_cast<void *>(fn);
}

std::vector<Export> LinkedExports() {
    return {
        {"ENSCAN_DeInitialize", AddressOf(&ENSCAN_DeInitialize)},
        {"ENSCAN_GetMCI", AddressOf(&ENSCAN_GetMCI)},
        {"ENSCAN_Initialize", AddressOf(&ENSCAN_Initialize)},
        {"ENSCAN_SetFICParseCnt", AddressOf(&ENSCAN_SetFICParseCnt)},
        {"ENSCAN_SetFICParseTOut", AddressOf(&ENSCAN_SetFICParseTOut)},
        {"ENSCAN_StartFICParse", AddressOf(&ENSCAN_StartFICParse)},
        {"ENSCAN_StopFICParse", AddressOf(&ENSCAN_StopFICParse)},
    };
}

// The setters' argument form, as a program that resolves them by name declares it.
typedef int(ENSCAN_CALL *SetterFn)(uint16_t *);

} // namespace

TEST(Version, StringAndNumberAgreeWithTheComponents) {
    const std::string fromParts = std::to_string(ENSCAN_VERSION_MAJOR) + "." +
                                  std::to_string(ENSCAN_VERSION_MINOR) + "." +
                                  std::to_string(ENSCAN_VERSION_PATCH);
    EXPECT_EQ(std::string(ENSCAN_VERSION_STRING), fromParts);
    EXPECT_EQ(ENSCAN_VERSION_NUMBER,
              ENSCAN_VERSION_MAJOR * 10000 + ENSCAN_VERSION_MINOR * 100 + ENSCAN_VERSION_PATCH);
    // Two digits each for minor and patch, or the number stops being unique.
    EXPECT_LT(ENSCAN_VERSION_MINOR, 100);
    EXPECT_LT(ENSCAN_VERSION_PATCH, 100);
}

#if defined(_WIN32)

namespace {

HMODULE LoadedLibrary() { return GetModuleHandleA("enscan.dll"); }

// FARPROC only stands for "some function"; the cast restates the real form.
SetterFn SetterFrom(FARPROC proc) {
    return reinterpret_cast<SetterFn>(reinterpret_cast<void (*)(void)>(proc));
}

std::vector<std::string> ExportNames() {
    std::vector<std::string> names;
    for (const Export &e : LinkedExports()) names.push_back(e.name);
    return names; // already in byte order
}

std::string BaseName(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    return std::string(path, n);
}

// The version resource of a file, read the way any Windows program does.
class VersionResource {
public:
    explicit VersionResource(const std::string &path) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        if (size == 0) return;
        block_.resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, block_.data())) block_.clear();
    }

    bool Present() const { return !block_.empty(); }

    const VS_FIXEDFILEINFO *Fixed() {
        void *value = nullptr;
        UINT len = 0;
        char root[] = "\\";
        if (!VerQueryValueA(block_.data(), root, &value, &len) || len < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO *>(value);
    }

    // A string of the first translation the resource lists.
    bool String(const char *name, std::string *out) {
        void *value = nullptr;
        UINT len = 0;
        char translation[] = "\\VarFileInfo\\Translation";
        if (!VerQueryValueA(block_.data(), translation, &value, &len) || len < 4) return false;
        const WORD *langCodepage = static_cast<const WORD *>(value);
        char query[96];
        snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", langCodepage[0], langCodepage[1],
                 name);
        if (!VerQueryValueA(block_.data(), query, &value, &len)) return false;
        // len counts characters, the terminator included when there is one.
        const char *text = static_cast<const char *>(value);
        out->assign(text, strnlen(text, len));
        return true;
    }

private:
    std::vector<unsigned char> block_;
};

} // namespace

TEST(Version, DllFixedVersionIsTheHeaderVersion) {
    HMODULE module = LoadedLibrary();
    ASSERT_NE(module, nullptr) << "enscan.dll is not loaded";
    const std::string path = ModulePath(module);
    ASSERT_FALSE(path.empty());
    VersionResource resource(path);
    ASSERT_TRUE(resource.Present()) << path << " carries no version resource";
    const VS_FIXEDFILEINFO *fixed = resource.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), ENSCAN_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), ENSCAN_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), ENSCAN_VERSION_PATCH);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), ENSCAN_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), ENSCAN_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionLS), ENSCAN_VERSION_PATCH);
}

TEST(Version, DllVersionStringsAreTheHeaderVersion) {
    HMODULE module = LoadedLibrary();
    ASSERT_NE(module, nullptr) << "enscan.dll is not loaded";
    const std::string path = ModulePath(module);
    VersionResource resource(path);
    ASSERT_TRUE(resource.Present()) << path << " carries no version resource";

    std::string text;
    ASSERT_TRUE(resource.String("FileVersion", &text));
    EXPECT_EQ(text, ENSCAN_VERSION_STRING);
    ASSERT_TRUE(resource.String("ProductVersion", &text));
    EXPECT_EQ(text, ENSCAN_VERSION_STRING);
    ASSERT_TRUE(resource.String("FileDescription", &text));
    EXPECT_FALSE(text.empty());
    ASSERT_TRUE(resource.String("OriginalFilename", &text));
    EXPECT_EQ(text, BaseName(path));
    // The notice of LICENSE, as Explorer's Details tab shows it.
    ASSERT_TRUE(resource.String("LegalCopyright", &text));
    EXPECT_NE(text.find("2026-2027 the enscan developers"), std::string::npos) << text;
    EXPECT_NE(text.find("MIT"), std::string::npos) << text;
}

TEST(Exports, TheSevenResolveByNameFromTheLoadedDll) {
    HMODULE module = LoadedLibrary();
    ASSERT_NE(module, nullptr) << "enscan.dll is not loaded";
    for (const Export &e : LinkedExports()) {
        FARPROC proc = GetProcAddress(module, e.name);
        ASSERT_NE(proc, nullptr) << e.name;
        // The import library bound this binary to the same code.
        EXPECT_EQ(reinterpret_cast<void *>(proc), e.linked) << e.name;
    }
    // Callable through the form a program that loads the DLL declares.
    SetterFn setCount = SetterFrom(GetProcAddress(module, "ENSCAN_SetFICParseCnt"));
    SetterFn setTimeout = SetterFrom(GetProcAddress(module, "ENSCAN_SetFICParseTOut"));
    ASSERT_NE(setCount, nullptr);
    ASSERT_NE(setTimeout, nullptr);
    EXPECT_EQ(setCount(nullptr), 0);
    EXPECT_EQ(setTimeout(nullptr), 0);
}

TEST(Exports, TheDllExportsExactlyTheSevenUndecoratedNames) {
    HMODULE module = LoadedLibrary();
    ASSERT_NE(module, nullptr) << "enscan.dll is not loaded";
    const unsigned char *base = reinterpret_cast<const unsigned char *>(module);
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const IMAGE_NT_HEADERS32 *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    ASSERT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    ASSERT_GT(nt->OptionalHeader.NumberOfRvaAndSizes, static_cast<DWORD>(IMAGE_DIRECTORY_ENTRY_EXPORT));
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u) << "no export directory";
    const IMAGE_EXPORT_DIRECTORY *exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);

    EXPECT_STREQ(reinterpret_cast<const char *>(base + exports->Name), "enscan.dll");
    // No export by ordinal only: every function has a name.
    EXPECT_EQ(exports->NumberOfFunctions, 7u);
    ASSERT_EQ(exports->NumberOfNames, 7u);

    const DWORD *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    const WORD *ordinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    const DWORD *functions = reinterpret_cast<const DWORD *>(base + exports->AddressOfFunctions);
    std::vector<std::string> names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name(reinterpret_cast<const char *>(base + nameRvas[i]));
        names.push_back(name);
        ASSERT_LT(ordinals[i], exports->NumberOfFunctions) << name;
        const DWORD rva = functions[ordinals[i]];
        // Code in this module, not a forwarder to another one.
        EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, ExportNames());
}

#else // POSIX

namespace {

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The real file behind the loaded libenscan, symbolic links resolved.
std::string LoadedLibraryFile() {
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    if (dladdr(AddressOf(&ENSCAN_Initialize), &info) == 0 || !info.dli_fname) return std::string();
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return std::string();
    return resolved;
}

std::string RealDirectory(const char *path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

} // namespace

TEST(Version, SharedObjectFileNameCarriesTheHeaderVersion) {
    const std::string file = LoadedLibraryFile();
    ASSERT_FALSE(file.empty()) << "the file of the loaded library is unknown";
    EXPECT_TRUE(EndsWith(file, "/libenscan.so." ENSCAN_VERSION_STRING)) << file;
    // The library built with this test, not one installed elsewhere.
    EXPECT_EQ(file.substr(0, file.find_last_of('/')), RealDirectory(ENSCAN_TEST_BIN_DIR)) << file;
}

TEST(Version, SharedObjectIsKnownByItsMajorVersionName) {
    const std::string file = LoadedLibraryFile();
    ASSERT_FALSE(file.empty());
    // Applications record the name libenscan.so.MAJOR; it must lead to this file.
    const std::string soname = "libenscan.so." + std::to_string(ENSCAN_VERSION_MAJOR);
    void *bySoname = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
    void *byFile = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(bySoname, nullptr) << soname << " is not the loaded library's name";
    ASSERT_NE(byFile, nullptr);
    EXPECT_EQ(bySoname, byFile);
    dlclose(bySoname);
    dlclose(byFile);
}

TEST(Exports, TheSevenResolveByNameFromTheLoadedLibrary) {
    const std::string file = LoadedLibraryFile();
    ASSERT_FALSE(file.empty());
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const Export &e : LinkedExports()) {
        void *symbol = dlsym(library, e.name);
        ASSERT_NE(symbol, nullptr) << e.name;
        EXPECT_EQ(symbol, e.linked) << e.name;
    }
    // Callable through the form a program that loads the library declares.
    SetterFn setCount = reinterpret_cast<SetterFn>(dlsym(library, "ENSCAN_SetFICParseCnt"));
    SetterFn setTimeout = reinterpret_cast<SetterFn>(dlsym(library, "ENSCAN_SetFICParseTOut"));
    ASSERT_NE(setCount, nullptr);
    ASSERT_NE(setTimeout, nullptr);
    EXPECT_EQ(setCount(nullptr), 0);
    EXPECT_EQ(setTimeout(nullptr), 0);
    dlclose(library);
}

#endif
