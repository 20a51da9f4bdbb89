// A driver library without the registration function, for the binding's
// failure path. Built as DEMODLIB.dll in a directory of its own.
#if defined(_WIN32)
#define NOEXPORT_API extern "C" __declspec(dllexport)
#else
#define NOEXPORT_API extern "C" __attribute__((visibility("default")))
#endif

NOEXPORT_API int TUNDRV_SomethingElse(void) { return 1; }
