// A library that loads but has no board-information function.
extern "C" __attribute__((visibility("default"))) int somethingElse()
{
    return 0;
}
