// A library for the platform layer's load tests: one exported function.
#if defined(_WIN32)
#define ES_TESTLIB_EXPORT extern "C" __declspec(dllexport)
#else
#define ES_TESTLIB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

ES_TESTLIB_EXPORT int es_testlib_answer(void) { return 42; }
