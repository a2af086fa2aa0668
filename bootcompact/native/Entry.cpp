// The native image's entry: the Session Manager starts it with the process
// parameters and no run-time; it never returns but ends its own process.
#include "bootcompact/native/NativeLayer.h"
#include "bootcompact/nt/NtApi.h"

namespace
{
nt::HANDLE const kCurrentProcess = reinterpret_cast<nt::HANDLE>(static_cast<intptr_t>(-1));
} // namespace

extern "C" void NTAPI NtProcessStartup(nt::PEB* peb)
{
    bootcompact::NativeLayer layer;
    (void)layer;
    nt::NtTerminateProcess(kCurrentProcess, 0);
}
