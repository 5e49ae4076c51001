// A library that loads but has no board-information function.
#if defined(_WIN32)
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif
extern "C" EXPORTED int somethingElse()
{
    return 0;
}
