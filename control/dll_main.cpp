// The DLL's own entry routine: loading and unloading do no work of the
// library's own; everything starts with ENSCAN_Initialize.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
