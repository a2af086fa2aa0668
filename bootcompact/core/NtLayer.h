#pragma once
// Everything Bootcompact asks of the system, in one interface. The core (the
// configuration file, the log, the console, the keyboard queue and the boot
// flow) is written once against it and linked twice: into the native image
// over ntdll (native/NativeLayer) and into bootcompact_harness and the tests
// over a layer that keeps the real NT file calls but scripts the keyboard,
// the clock, the hive calls and the restart (harness/HarnessLayer).
// Every call answers an NT status; nothing throws.
#include <stddef.h>
#include <stdint.h>

namespace bootcompact
{
using NtStatus = int32_t;
using Handle = void*;

constexpr NtStatus kSuccess = 0;
constexpr NtStatus kTimeout = 0x102;
constexpr NtStatus kPending = 0x103;
constexpr NtStatus kStillActive = 259; // the exit status of a running thread
constexpr NtStatus kNotAllAssigned = 0x106;
constexpr NtStatus kShortWrite = static_cast<NtStatus>(0x8000000D);
constexpr NtStatus kUnsuccessful = static_cast<NtStatus>(0xC0000001);
constexpr NtStatus kNotImplemented = static_cast<NtStatus>(0xC0000002);
constexpr NtStatus kInvalidHandle = static_cast<NtStatus>(0xC0000008);
constexpr NtStatus kInvalidParameter = static_cast<NtStatus>(0xC000000D);
constexpr NtStatus kEndOfFile = static_cast<NtStatus>(0xC0000011);
constexpr NtStatus kBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kObjectTypeMismatch = static_cast<NtStatus>(0xC0000024);
constexpr NtStatus kAccessDenied = static_cast<NtStatus>(0xC0000022);
constexpr NtStatus kNameInvalid = static_cast<NtStatus>(0xC0000033);
constexpr NtStatus kNameNotFound = static_cast<NtStatus>(0xC0000034);
constexpr NtStatus kNameCollision = static_cast<NtStatus>(0xC0000035);
constexpr NtStatus kObjectPathInvalid = static_cast<NtStatus>(0xC0000039);
constexpr NtStatus kPathNotFound = static_cast<NtStatus>(0xC000003A);
constexpr NtStatus kObjectPathSyntaxBad = static_cast<NtStatus>(0xC000003B);
constexpr NtStatus kSharingViolation = static_cast<NtStatus>(0xC0000043);
constexpr NtStatus kThreadKilled = static_cast<NtStatus>(0xC000004B);
constexpr NtStatus kPrivilegeNotHeld = static_cast<NtStatus>(0xC0000061);
constexpr NtStatus kDiskFull = static_cast<NtStatus>(0xC000007F);
constexpr NtStatus kFileInvalid = static_cast<NtStatus>(0xC0000098);
constexpr NtStatus kQuotaExceeded = static_cast<NtStatus>(0xC0000099);
constexpr NtStatus kNoMemory = static_cast<NtStatus>(0xC000009A);
constexpr NtStatus kVariableNotFound = static_cast<NtStatus>(0xC0000100);
constexpr NtStatus kFileCorrupt = static_cast<NtStatus>(0xC0000102);
constexpr NtStatus kIoTimeout = static_cast<NtStatus>(0xC00000B5);
constexpr NtStatus kNotSupported = static_cast<NtStatus>(0xC00000BB);
constexpr NtStatus kFileTooSmall = static_cast<NtStatus>(0xC000011E);
constexpr NtStatus kFileTooLarge = static_cast<NtStatus>(0xC0000904);
constexpr NtStatus kSystemShutdown = static_cast<NtStatus>(0xC00002EB);
constexpr NtStatus kShutdownInProgress = static_cast<NtStatus>(0xC00002FE);

constexpr uint32_t kNoFile = 0xFFFFFFFF;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeReparsePoint = 0x400;

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

inline bool Failed(NtStatus status)
{
    return status < 0;
}

// One record of a keyboard class device, as the device delivers it (12 bytes).
struct KeyRecord
{
    uint16_t unit;
    uint16_t makeCode;
    uint16_t flags; // kKeyBreak, kKeyE0, kKeyE1
    uint16_t reserved;
    uint32_t extra;
};
constexpr uint16_t kKeyBreak = 1;
constexpr uint16_t kKeyE0 = 2;
constexpr uint16_t kKeyE1 = 4;

struct TimeFields
{
    int year, month, day, hour, minute, second, millisecond;
};

// Storage for one lock of the layer (a critical section on both layers).
struct LockSlot
{
    alignas(8) uint8_t bytes[64];
    bool created;
};

using ThreadProc = uint32_t (*)(void* argument);

class NtLayer
{
  public:
    // Private heap: zero-filled blocks; null when the heap is gone or full.
    virtual void* Alloc(size_t bytes) = 0;
    virtual void Free(void* block) = 0;

    // Files, by NT path ("\??\C:\...", "\Device\...") or DOS drive path ("C:\...").
    // Read: existing file, shared for reading and writing. Write: open or
    // create (overwrite: truncate or create). Create: a file for writing that
    // must not exist yet (overwrite: or replaces one), hidden, system and not
    // content-indexed when asked; creating never follows a link at that name.
    virtual NtStatus FileOpen(const wchar_t* path, bool write, bool overwrite, Handle* file) = 0;
    virtual NtStatus FileCreate(const wchar_t* path, bool overwrite, bool hidden, Handle* file) = 0;
    virtual NtStatus FileCreateDirectory(const wchar_t* path) = 0;
    virtual NtStatus FileRead(Handle file, void* buffer, uint32_t bytes, uint32_t* read) = 0;
    virtual NtStatus FileWrite(Handle file, const void* buffer, uint32_t bytes, uint32_t* written) = 0;
    virtual NtStatus FileSize(Handle file, int64_t* size) = 0;
    // Moves to a byte offset; a negative offset moves to the end.
    virtual NtStatus FileSeek(Handle file, int64_t offset) = 0;
    virtual NtStatus FileFlush(Handle file) = 0;
    virtual NtStatus FileClose(Handle file) = 0;
    // Attributes of a named file or folder (not following a link); kNoFile when absent.
    virtual uint32_t FileAttributes(const wchar_t* path) = 0;
    virtual NtStatus FileDelete(const wchar_t* path) = 0;
    // Renames within a volume; never replaces an existing target.
    virtual NtStatus FileRename(const wchar_t* from, const wchar_t* to) = 0;

    // A value of a key given by its absolute registry path ("\Registry\Machine\...").
    // *size: the buffer's bytes in, the data's bytes out; kBufferTooSmall
    // (with the needed size) when the buffer is missing or too small.
    virtual NtStatus RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                                  uint32_t* size) = 0;

    virtual NtStatus LockCreate(LockSlot* lock) = 0;
    virtual bool LockTry(LockSlot* lock) = 0;
    virtual void LockRelease(LockSlot* lock) = 0;
    virtual void LockDelete(LockSlot* lock) = 0;

    virtual NtStatus ThreadStart(ThreadProc proc, void* argument, Handle* thread) = 0;
    // kStillActive while the thread runs.
    virtual NtStatus ThreadExitCode(Handle thread, uint32_t* code) = 0;
    virtual NtStatus ThreadTerminate(Handle thread, NtStatus status) = 0;
    virtual NtStatus HandleClose(Handle handle) = 0;

    // Keyboard class device \Device\KeyboardClass<index>.
    virtual NtStatus KeyboardOpen(int index, Handle* keyboard) = 0;
    // Reads (set false) or sets (set true) the indicator lights.
    virtual NtStatus KeyboardLights(Handle keyboard, bool set, uint16_t* lights) = 0;
    // One record within the time; kTimeout when none came (the read stays pending).
    virtual NtStatus KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t timeoutMs) = 0;
    // Cancels a pending read and closes the device.
    virtual NtStatus KeyboardClose(Handle keyboard) = 0;

    virtual void Delay(uint32_t milliseconds) = 0;
    // Milliseconds from the performance counter; 0 when it fails.
    virtual uint64_t NowMs() = 0;
    virtual void LocalTime(TimeFields* time) = 0;

    // The boot screen and the debugger output.
    virtual void Display(const wchar_t* text) = 0;
    virtual void DebugPrint(const char* text) = 0;

    // Expands %VARIABLES%; the result's characters (without terminator), 0 on failure.
    virtual uint32_t ExpandEnvironment(const wchar_t* text, wchar_t* out, uint32_t outChars) = 0;
    // Text of the system's ANSI code page to UTF-16; the characters written.
    virtual uint32_t AnsiToUnicode(const char* text, uint32_t bytes, wchar_t* out, uint32_t outChars) = 0;

    // The system: the version word ((minor | major << 8) << 16 | service pack << 8),
    // process privileges, restart and the power action that follows a failed one.
    virtual uint32_t VersionWord() = 0;
    virtual NtStatus AdjustPrivilege(uint32_t privilege, bool enable, bool* wasEnabled) = 0;
    virtual NtStatus ShutdownReboot() = 0;
    virtual NtStatus PowerActionReset() = 0;

    // Hives. Keys open by absolute path (root null) or relative to an open root.
    virtual NtStatus InitializeRegistry(uint16_t bootFlag) = 0;
    virtual NtStatus KeyOpen(Handle root, const wchar_t* path, uint32_t access, uint32_t options, Handle* key) = 0;
    virtual NtStatus KeyClose(Handle key) = 0;
    virtual NtStatus KeyFlush(Handle key) = 0;
    // Loads a hive file (NT path) under root\relative with the security descriptor (self-relative bytes).
    virtual NtStatus KeyLoad(Handle root, const wchar_t* relative, const wchar_t* hiveFile, const void* security,
                             uint32_t flags) = 0;
    // Saves a loaded key into an open file in the given hive format.
    virtual NtStatus KeySave(Handle key, Handle file, uint32_t format) = 0;
    // Has the kernel put newFile in place of the key's hive file at the next start, keeping the old one as oldFile.
    virtual NtStatus KeyReplace(const wchar_t* newFile, Handle key, const wchar_t* oldFile) = 0;

  protected:
    ~NtLayer() = default;
};
} // namespace bootcompact
