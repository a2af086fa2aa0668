// What a C++ image without its run-time still needs from one: a pure call has
// no one to report to before Windows starts, so it ends the program.
#include "bootcompact/nt/NtApi.h"

extern "C" void __cxa_pure_virtual()
{
    nt::NtTerminateProcess(reinterpret_cast<nt::HANDLE>(static_cast<intptr_t>(-1)),
                           static_cast<nt::NTSTATUS>(0xC0000001));
}
