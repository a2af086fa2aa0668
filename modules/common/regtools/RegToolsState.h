#pragma once
// The state the registry tools share within one module: the platform's 64-bit
// flags, the Windows generation the engine stored, and the stop request that
// every enumeration polls.
namespace regtools
{

// Windows generations as GetOSDescription reports them.
namespace OsGeneration
{
constexpr int kSafeMode = 0;
constexpr int kLegacy = 2; // XP, Server 2003, every server
constexpr int kVista = 3;  // 6.0 workstation
constexpr int kSeven = 4;  // 6.1 and 6.2 workstation
constexpr int kNewest = 5; // 6.3 workstation, Windows 10 and 11
} // namespace OsGeneration

// True when the processor architecture is AMD64. Detected on first use, so the
// registry views are right even before GetOSDescription has run.
[[nodiscard]] bool RunningOn64BitWindows();
// True for a 32-bit process on 64-bit Windows.
[[nodiscard]] bool RunningUnderWow64();
// The machine type of the processor Windows runs on (IMAGE_FILE_MACHINE_AMD64,
// _I386, _ARM64 ...; 0 when it cannot be told), detected once.
[[nodiscard]] unsigned short GetNativeMachine();
// Whether the file-system redirection of that machine is one the folder
// mapping knows (x86 and AMD64); on ARM64 or an unknown machine the 32-bit
// and native folders hold other things than the mapping assumes.
[[nodiscard]] bool CanMapRedirectedFolders(unsigned short nativeMachine);
// Detects both flags again; GetOSDescription calls it.
void RefreshPlatformFlags();

[[nodiscard]] int GetOSGeneration();
void SetOSGeneration(int generation);

// Process-wide stop request: set by the engine when the user cancels, cleared
// at the start of a scan. Enumerations return as soon as they see it.
void SetStopScan(bool stop);
[[nodiscard]] bool IsStopScanRequested();

} // namespace regtools
