/*
 * Mirrors in C++ the binary structures, option values and exports through which a program talks to
 * the NT kernel and ntdll. A name travels as a UNICODE_STRING inside an OBJECT_ATTRIBUTES to a
 * create or open call, the handle that comes back feeds the later calls, and file requests report
 * through an IO_STATUS_BLOCK. Query and set calls take an untyped buffer plus a class number that
 * says which structure it holds. The compiler can't check any layout against the system, so field
 * order and widths must stay exactly as they are.
 */
#pragma once
// The part of ntdll's interface the native image calls, declared here from the
// documented native API: a native program has no Win32 headers to lean on, and
// these declarations must never meet <windows.h> in one translation unit.
#include <stddef.h>
#include <stdint.h>

#if defined(__i386__)
// On 32-bit x86 these exports pop their own arguments, so a call made without __stdcall would
// leave the stack unbalanced.
#define NTAPI __stdcall
#else
#define NTAPI
#endif

namespace nt
{
using NTSTATUS = int32_t;
using HANDLE = void*;
using ULONG = uint32_t;
using USHORT = uint16_t;
using BOOLEAN = uint8_t;
using ACCESS_MASK = uint32_t;

// Both lengths count bytes, and Length leaves out any terminator: "C:\" with its null has Length 6
// and MaximumLength 8. Sixteen bits cap a string at 32767 characters.
struct UNICODE_STRING
{
    USHORT Length;
    USHORT MaximumLength;
    wchar_t* Buffer;
};

// Length must hold sizeof this structure. With a null RootDirectory the name has to be a full NT
// path; otherwise it is relative to that handle. The string is only pointed to, so it must outlive
// the call.
struct OBJECT_ATTRIBUTES
{
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

// The system fills this when the request completes, which can be after the call has returned, so
// it must stay in place until then. For reads and writes Information is the byte count moved.
struct IO_STATUS_BLOCK
{
    union {
        NTSTATUS Status;
        void* Pointer;
    };
    uintptr_t Information;
};

union LARGE_INTEGER {
    int64_t QuadPart;
    struct
    {
        uint32_t LowPart;
        int32_t HighPart;
    };
};

struct TIME_FIELDS
{
    int16_t Year, Month, Day, Hour, Minute, Second, Milliseconds, Weekday;
};

struct FILE_STANDARD_INFORMATION
{
    LARGE_INTEGER AllocationSize;
    // The file's length in bytes, while AllocationSize is the disk space reserved: 5000 bytes in
    // 4096-byte clusters gives 5000 here and typically 8192 there.
    LARGE_INTEGER EndOfFile;
    ULONG NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};

struct FILE_POSITION_INFORMATION
{
    LARGE_INTEGER CurrentByteOffset;
};

struct FILE_BASIC_INFORMATION
{
    // When set rather than queried, a zero time or zero FileAttributes leaves the present value
    // alone; clearing the attributes takes FILE_ATTRIBUTE_NORMAL.
    LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
    ULONG FileAttributes;
};

// A header with the name running on past its end. FileNameLength is in bytes, and the buffer must
// reach from the start through the whole name: FileName sits at offset 20 on 64-bit, so ten
// characters need 40 bytes.
struct FILE_RENAME_INFORMATION
{
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    wchar_t FileName[1];
};

struct FILE_ATTRIBUTE_TAG_INFORMATION
{
    ULONG FileAttributes;
    ULONG ReparseTag;
};

// The value's bytes start at offset 12, so a 4-byte value needs a 16-byte buffer. Stored strings
// may lack a terminator; DataLength is the only bound.
struct KEY_VALUE_PARTIAL_INFORMATION
{
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    uint8_t Data[1];
};

struct THREAD_BASIC_INFORMATION
{
    // Reads as STATUS_PENDING (0x103) while the thread still runs.
    NTSTATUS ExitStatus;
    void* TebBaseAddress;
    void* UniqueProcess;
    void* UniqueThread;
    uintptr_t AffinityMask;
    int32_t Priority;
    int32_t BasePriority;
};

struct CLIENT_ID
{
    void* UniqueProcess;
    void* UniqueThread;
};

struct RTL_OSVERSIONINFOEXW
{
    // dwOSVersionInfoSize must be set before RtlGetVersion, which uses it to tell this form from
    // the shorter one.
    ULONG dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
    wchar_t szCSDVersion[128];
    USHORT wServicePackMajor, wServicePackMinor, wSuiteMask;
    uint8_t wProductType, wReserved;
};

// Only the fields the entry reads; the rest of the block is never touched.
struct CURDIR
{
    UNICODE_STRING DosPath;
    HANDLE Handle;
};

struct RTL_USER_PROCESS_PARAMETERS
{
    ULONG MaximumLength;
    ULONG Length;
    ULONG Flags;
    ULONG DebugFlags;
    HANDLE ConsoleHandle;
    ULONG ConsoleFlags;
    HANDLE StandardInput, StandardOutput, StandardError;
    CURDIR CurrentDirectory;
    UNICODE_STRING DllPath;
    UNICODE_STRING ImagePathName;
    UNICODE_STRING CommandLine;
};

// The reserved fields only keep ProcessParameters at its offset: 0x10 on 32-bit, 0x20 on 64-bit.
struct PEB
{
    uint8_t Reserved1[2];
    BOOLEAN BeingDebugged;
    uint8_t Reserved2[1];
    void* Reserved3[2];
    void* Ldr;
    RTL_USER_PROCESS_PARAMETERS* ProcessParameters;
};

// Large enough for the critical section of either architecture (40 and 24 bytes).
struct RTL_CRITICAL_SECTION
{
    void* DebugInfo;
    int32_t LockCount;
    int32_t RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    uintptr_t SpinCount;
};

struct KEYBOARD_INDICATOR_PARAMETERS
{
    USHORT UnitId;
    USHORT LedFlags;
};

struct TOKEN_PRIVILEGES_ONE
{
    ULONG PrivilegeCount;
    LARGE_INTEGER Luid;
    ULONG Attributes;
};

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;
constexpr ULONG OBJ_OPENIF = 0x80;

constexpr ACCESS_MASK DELETE = 0x00010000;
constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
constexpr ACCESS_MASK GENERIC_READ = 0x80000000;
constexpr ACCESS_MASK GENERIC_WRITE = 0x40000000;
constexpr ACCESS_MASK FILE_READ_ATTRIBUTES = 0x0080;
constexpr ACCESS_MASK FILE_LIST_DIRECTORY = 0x0001;
constexpr ACCESS_MASK FILE_TRAVERSE = 0x0020;
constexpr ACCESS_MASK MAXIMUM_ALLOWED = 0x02000000;
constexpr ACCESS_MASK KEY_READ = 0x20019;
constexpr ACCESS_MASK KEY_ALL_ACCESS = 0xF003F;

constexpr ULONG FILE_SHARE_READ = 1;
constexpr ULONG FILE_SHARE_WRITE = 2;
constexpr ULONG FILE_SHARE_DELETE = 4;

// Zero is a valid disposition that replaces an existing file, so a forgotten argument destroys
// data. FILE_OPEN fails if the file is missing, FILE_CREATE if it exists.
constexpr ULONG FILE_SUPERSEDE = 0;
constexpr ULONG FILE_OPEN = 1;
constexpr ULONG FILE_CREATE = 2;
constexpr ULONG FILE_OPEN_IF = 3;
constexpr ULONG FILE_OVERWRITE_IF = 5;

constexpr ULONG FILE_DIRECTORY_FILE = 0x1;
// Needs SYNCHRONIZE in the access mask, or NtCreateFile rejects the call.
constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x20;
constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x40;
constexpr ULONG FILE_OPEN_FOR_BACKUP_INTENT = 0x4000;
constexpr ULONG FILE_OPEN_REPARSE_POINT = 0x200000;

constexpr ULONG FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr ULONG FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr ULONG FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr ULONG FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr ULONG FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr ULONG FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;

// Each number has meaning only for its own family of calls and must be paired with the structure
// of the same name.
constexpr int FileBasicInformation = 4;
constexpr int FileStandardInformation = 5;
constexpr int FileRenameInformation = 10;
constexpr int FilePositionInformation = 14;
constexpr int FileAttributeTagInformation = 35;
constexpr int KeyValuePartialInformation = 2;
constexpr int ThreadBasicInformation = 0;
constexpr int ProcessDefaultHardErrorMode = 12;

constexpr ULONG IOCTL_KEYBOARD_QUERY_INDICATORS = 0x000B0040;
constexpr ULONG IOCTL_KEYBOARD_SET_INDICATORS = 0x000B0008;

// Passed in the options of NtCreateKey, since NtOpenKey has no such parameter; access then rests
// on the backup and restore privileges.
constexpr ULONG REG_OPTION_BACKUP_RESTORE = 4;

// C linkage keeps the names as ntdll exports them. NTSTATUS is signed, so errors are negative, but
// STATUS_PENDING is positive and means the request isn't finished.
extern "C"
{
    NTSTATUS NTAPI NtCreateFile(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG,
                                ULONG, ULONG, ULONG, void*, ULONG);
    // Reading at the end of a file returns the error STATUS_END_OF_FILE, not success with zero
    // bytes.
    NTSTATUS NTAPI NtReadFile(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG, LARGE_INTEGER*, ULONG*);
    NTSTATUS NTAPI NtWriteFile(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, const void*, ULONG, LARGE_INTEGER*,
                               ULONG*);
    NTSTATUS NTAPI NtFlushBuffersFile(HANDLE, IO_STATUS_BLOCK*);
    NTSTATUS NTAPI NtQueryInformationFile(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    NTSTATUS NTAPI NtSetInformationFile(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    NTSTATUS NTAPI NtQueryAttributesFile(OBJECT_ATTRIBUTES*, FILE_BASIC_INFORMATION*);
    NTSTATUS NTAPI NtDeleteFile(OBJECT_ATTRIBUTES*);
    NTSTATUS NTAPI NtDeviceIoControlFile(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, ULONG, void*, ULONG, void*,
                                         ULONG);
    NTSTATUS NTAPI NtCancelIoFile(HANDLE, IO_STATUS_BLOCK*);
    NTSTATUS NTAPI NtClose(HANDLE);
    NTSTATUS NTAPI NtCreateEvent(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, int, BOOLEAN);
    // Timeouts count 100 ns units, negative for a relative wait: 50 ms is -500000. A null timeout
    // waits forever.
    NTSTATUS NTAPI NtWaitForSingleObject(HANDLE, BOOLEAN, LARGE_INTEGER*);
    NTSTATUS NTAPI NtDelayExecution(BOOLEAN, LARGE_INTEGER*);
    NTSTATUS NTAPI NtQueryPerformanceCounter(LARGE_INTEGER*, LARGE_INTEGER*);
    NTSTATUS NTAPI NtQuerySystemTime(LARGE_INTEGER*);
    NTSTATUS NTAPI RtlSystemTimeToLocalTime(LARGE_INTEGER*, LARGE_INTEGER*);
    void NTAPI RtlTimeToTimeFields(LARGE_INTEGER*, TIME_FIELDS*);
    NTSTATUS NTAPI NtDisplayString(UNICODE_STRING*);
    NTSTATUS NTAPI NtOpenKey(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
    NTSTATUS NTAPI NtCreateKey(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);
    NTSTATUS NTAPI NtQueryValueKey(HANDLE, UNICODE_STRING*, int, void*, ULONG, ULONG*);
    NTSTATUS NTAPI NtSetValueKey(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);
    NTSTATUS NTAPI NtDeleteValueKey(HANDLE, UNICODE_STRING*);
    NTSTATUS NTAPI NtFlushKey(HANDLE);
    NTSTATUS NTAPI NtLoadKey2(OBJECT_ATTRIBUTES*, OBJECT_ATTRIBUTES*, ULONG);
    // The new hive file comes first and the backup name for the old one last; both have the same
    // type, so swapping them still compiles.
    NTSTATUS NTAPI NtReplaceKey(OBJECT_ATTRIBUTES*, HANDLE, OBJECT_ATTRIBUTES*);
    NTSTATUS NTAPI NtShutdownSystem(int);
    NTSTATUS NTAPI NtSetInformationProcess(HANDLE, int, void*, ULONG);
    NTSTATUS NTAPI NtTerminateProcess(HANDLE, NTSTATUS);
    NTSTATUS NTAPI NtTerminateThread(HANDLE, NTSTATUS);
    NTSTATUS NTAPI NtQueryInformationThread(HANDLE, int, void*, ULONG, ULONG*);
    NTSTATUS NTAPI RtlCreateUserThread(HANDLE, void*, BOOLEAN, ULONG, size_t, size_t, void*, void*, HANDLE*,
                                       CLIENT_ID*);
    NTSTATUS NTAPI RtlAdjustPrivilege(ULONG, BOOLEAN, BOOLEAN, BOOLEAN*);
    void* NTAPI RtlCreateHeap(ULONG, void*, size_t, size_t, void*, void*);
    void* NTAPI RtlDestroyHeap(void*);
    void* NTAPI RtlAllocateHeap(void*, ULONG, size_t);
    BOOLEAN NTAPI RtlFreeHeap(void*, ULONG, void*);
    NTSTATUS NTAPI RtlInitializeCriticalSection(RTL_CRITICAL_SECTION*);
    NTSTATUS NTAPI RtlDeleteCriticalSection(RTL_CRITICAL_SECTION*);
    BOOLEAN NTAPI RtlTryEnterCriticalSection(RTL_CRITICAL_SECTION*);
    NTSTATUS NTAPI RtlLeaveCriticalSection(RTL_CRITICAL_SECTION*);
    NTSTATUS NTAPI RtlExpandEnvironmentStrings_U(void*, UNICODE_STRING*, UNICODE_STRING*, ULONG*);
    // Both sizes are in bytes and no terminator is added: five ASCII characters become 10 bytes.
    NTSTATUS NTAPI RtlMultiByteToUnicodeN(wchar_t*, ULONG, ULONG*, const char*, ULONG);
    NTSTATUS NTAPI RtlGetVersion(RTL_OSVERSIONINFOEXW*);
    BOOLEAN NTAPI RtlDosPathNameToNtPathName_U(const wchar_t*, UNICODE_STRING*, wchar_t**, void*);
    void NTAPI RtlFreeUnicodeString(UNICODE_STRING*);
    // Turns string offsets in the block into pointers, so it comes before reading CommandLine.
    void* NTAPI RtlNormalizeProcessParams(RTL_USER_PROCESS_PARAMETERS*);
    NTSTATUS NTAPI LdrGetDllHandle(wchar_t*, ULONG*, UNICODE_STRING*, void**);
    // The name is an ANSI counted string, so a UNICODE_STRING won't do even though void* accepts
    // it.
    NTSTATUS NTAPI LdrGetProcedureAddress(void*, void*, ULONG, void**);
    // Variadic, so the caller clears the stack and NTAPI can't apply. The first argument is a
    // format: a percent sign in plain text would be interpreted.
    ULONG __cdecl DbgPrint(const char*, ...);
}
} // namespace nt
