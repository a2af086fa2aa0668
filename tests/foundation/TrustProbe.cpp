// A library for the trusted-loader tests: built and signed like every
// deliverable; its copies differ only in their signatures.
#include <windows.h>

extern "C" int __stdcall TrustProbeAnswer()
{
    return 42;
}
