// The native image's entry: the Session Manager starts it with the process
// parameters and no run-time; it never returns but ends its own process.
#include "bootcompact/core/BootFlow.h"
#include "bootcompact/native/NativeLayer.h"
#include "bootcompact/nt/NtApi.h"

namespace
{
nt::HANDLE const kCurrentProcess = reinterpret_cast<nt::HANDLE>(static_cast<intptr_t>(-1));
constexpr nt::ULONG kNoHardErrorPopups = 1;

// A counted string of the parameters block, terminated in a buffer of our own.
void CopyParameter(const nt::UNICODE_STRING& from, wchar_t* out)
{
    const uint32_t chars = from.Buffer ? from.Length / sizeof(wchar_t) : 0;
    bootcompact::TextCopy(out, bootcompact::kTextChars, from.Buffer, chars);
}
} // namespace

extern "C" void NTAPI NtProcessStartup(nt::PEB* peb)
{
    nt::ULONG mode = kNoHardErrorPopups;
    const nt::NTSTATUS status =
        nt::NtSetInformationProcess(kCurrentProcess, nt::ProcessDefaultHardErrorMode, &mode, sizeof(mode));
    if (status < 0)
        nt::DbgPrint("NtSetInformationProcess for ProcessDefaultHardErrorMode 1 is failed code=0x%08X\n", status);
    nt::RTL_USER_PROCESS_PARAMETERS* parameters =
        peb ? static_cast<nt::RTL_USER_PROCESS_PARAMETERS*>(nt::RtlNormalizeProcessParams(peb->ProcessParameters))
            : nullptr;

    wchar_t commandLine[bootcompact::kTextChars] = {};
    wchar_t currentDirectory[bootcompact::kTextChars] = {};
    if (parameters)
    {
        CopyParameter(parameters->CommandLine, commandLine);
        CopyParameter(parameters->CurrentDirectory.DosPath, currentDirectory);
    }

    bootcompact::NativeLayer layer;
    bootcompact::BootResult result{};
    if (bootcompact::Failed(layer.CreateHeap()))
    {
        layer.DebugPrint("GlobalHeap creation error\n");
    }
    else
    {
        bootcompact::RunBoot(layer, bootcompact::BootParameters{commandLine, currentDirectory}, &result);
        layer.DestroyHeap();
    }
    bootcompact::FinishBoot(layer, result);
    layer.DebugPrint("call NtTerminateProcess\n");
    nt::NtTerminateProcess(kCurrentProcess, 0);
}
