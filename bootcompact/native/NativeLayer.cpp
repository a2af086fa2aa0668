/*
 * Carries out the layer's system calls with native NT functions in place of Win32, for code that
 * runs before the Win32 subsystem is there. A call turns its text or path into counted strings and
 * object attributes, makes the NT call and hands back its status. Path strings, thread blocks and
 * keyboard devices come from one private heap, so CreateHeap has to succeed first; without it the
 * calls that need a block answer kNoMemory, or kNoFile for attributes. Exports that some ntdll
 * versions lack are looked up by name when needed, and most of those callers answer
 * kNotImplemented when the lookup finds nothing.
 */
#include "bootcompact/native/NativeLayer.h"

#include "bootcompact/core/Text.h"
#include "bootcompact/nt/NtApi.h"

namespace bootcompact
{
namespace
{
// Pseudo-handles: NT reads -1 as the calling process and -2 as the calling thread, so neither is
// opened or closed.
nt::HANDLE const kCurrentProcess = reinterpret_cast<nt::HANDLE>(static_cast<intptr_t>(-1));
nt::HANDLE const kCurrentThread = reinterpret_cast<nt::HANDLE>(static_cast<intptr_t>(-2));
constexpr nt::ULONG kHeapGrowable = 2;
constexpr nt::ULONG kHeapZeroMemory = 8;
constexpr size_t kHeapBytes = 1024 * 1024;
constexpr int kSynchronizationEvent = 1;
constexpr uint32_t kCancelWaitMs = 2000;

// NT counts time in units of 100 ns, and a negative value means "from now" where a positive one
// would be an absolute date. 2000 ms becomes -20000000. The widening to 64 bits comes before the
// sign and the product, so no 32-bit value overflows.
nt::LARGE_INTEGER RelativeMs(uint32_t milliseconds)
{
    nt::LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<int64_t>(milliseconds) * 10000;
    return interval;
}

// The string borrows the text, which has to outlive it. Lengths are 16-bit byte counts: the limit
// of 32766 characters gives 65532 bytes, and 65534 with the terminator, which still fits.
void InitString(nt::UNICODE_STRING* string, const wchar_t* text)
{
    const uint32_t length = TextLength(text, 32766);
    string->Buffer = const_cast<wchar_t*>(text);
    string->Length = static_cast<nt::USHORT>(length * sizeof(wchar_t));
    string->MaximumLength = static_cast<nt::USHORT>(string->Length + sizeof(wchar_t));
}

// Keeps the pointer to name, so the counted string must stay in place until the NT call is done.
// With a root handle the name is relative to that key or folder; without one it has to be a full
// NT path.
void InitAttributes(nt::OBJECT_ATTRIBUTES* attributes, nt::UNICODE_STRING* name, nt::ULONG flags,
                    nt::HANDLE root = nullptr)
{
    attributes->Length = sizeof(nt::OBJECT_ATTRIBUTES);
    attributes->RootDirectory = root;
    attributes->ObjectName = name;
    attributes->Attributes = flags;
    attributes->SecurityDescriptor = nullptr;
    attributes->SecurityQualityOfService = nullptr;
}

// A path in NT form with its counted string and object attributes, freed with the object.
struct ObjectName
{
    // Takes ownership of ntPath, which must come from the same layer's Alloc. A null path, from a
    // failed allocation, leaves the attributes zeroed, so callers test path before they use them.
    ObjectName(NativeLayer& layer, wchar_t* ntPath) : layer(layer), path(ntPath)
    {
        if (path)
        {
            InitString(&name, path);
            InitAttributes(&attributes, &name, nt::OBJ_CASE_INSENSITIVE);
        }
    }
    ~ObjectName() { layer.Free(path); }
    // A copy would free the path twice, and its attributes would still point at the name inside
    // the first object.
    ObjectName(const ObjectName&) = delete;
    ObjectName& operator=(const ObjectName&) = delete;

    NativeLayer& layer;
    wchar_t* path;
    nt::UNICODE_STRING name{};
    nt::OBJECT_ATTRIBUTES attributes{};
};

using ExitUserThread = void(NTAPI*)(nt::ULONG);

// What a new thread needs to begin. It lives on the heap because ThreadStart may return, and its
// stack frame be gone, before the thread first runs.
struct ThreadStartBlock
{
    NativeLayer* layer;
    ThreadProc proc;
    void* argument;
    ExitUserThread exitThread; // nullptr where ntdll has none (Windows XP)
};

// Runs on the new thread and owns the block from here on. The fields are copied out before the
// block is freed, and the free comes before proc because the exit below does not come back to this
// function. The value proc returns becomes the thread's exit status, which ThreadExitCode reads.
nt::NTSTATUS NTAPI ThreadTrampoline(void* parameter)
{
    auto* block = static_cast<ThreadStartBlock*>(parameter);
    const ThreadProc proc = block->proc;
    void* argument = block->argument;
    const ExitUserThread exitThread = block->exitThread;
    block->layer->Free(block);
    const uint32_t code = proc(argument);
    if (exitThread)
        exitThread(code);
    // A thread made by RtlCreateUserThread must not return: without the exit routine it ends itself.
    nt::NtTerminateThread(kCurrentThread, static_cast<nt::NTSTATUS>(code));
    return 0;
}

// One open keyboard, handed out as an opaque handle. The kernel writes io and record when a read
// completes, which may be long after KeyboardRead returned with a timeout, so both live here and
// not on a stack. While pending is true such a read is outstanding.
struct KeyboardDevice
{
    nt::HANDLE file;
    nt::HANDLE event;
    nt::IO_STATUS_BLOCK io;
    KeyRecord record;
    bool pending;
};
} // namespace

// Has to run before anything that allocates. The heap starts at 1 MB, fully committed, and can
// grow. It is created without the flag that turns off its locking, since a started thread frees
// its block on it while others allocate.
NtStatus NativeLayer::CreateHeap()
{
    m_heap = nt::RtlCreateHeap(kHeapGrowable, nullptr, kHeapBytes, kHeapBytes, nullptr, nullptr);
    return m_heap ? kSuccess : kNoMemory;
}

// Releases whatever is still allocated in one go, so no block or keyboard handle may be used
// afterwards. With m_heap null, Alloc gives nullptr and Free does nothing, while calls that need
// no block, such as DebugPrint and the restart calls, keep working; the entry relies on that when
// it calls FinishBoot after this.
void NativeLayer::DestroyHeap()
{
    if (m_heap)
        nt::RtlDestroyHeap(m_heap);
    m_heap = nullptr;
}

// Memory comes back zeroed, and other methods count on it: NtPath appends to an empty string, and
// a new keyboard starts with no read pending. A request for 0 bytes is raised to 1.
void* NativeLayer::Alloc(size_t bytes)
{
    return m_heap ? nt::RtlAllocateHeap(m_heap, kHeapZeroMemory, bytes ? bytes : 1) : nullptr;
}

void NativeLayer::Free(void* block)
{
    if (m_heap && block)
        nt::RtlFreeHeap(m_heap, 0, block);
}

wchar_t* NativeLayer::NtPath(const wchar_t* path)
{
    const uint32_t length = TextLength(path, 32000);
    // The length test comes first, so shorter text is not indexed past its terminator.
    const bool dos = length >= 3 && path[1] == L':' && path[2] == L'\\' &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    auto* out = static_cast<wchar_t*>(Alloc((length + 8) * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    if (dos)
        TextCopy(out, length + 8, L"\\??\\");
    TextAppend(out, length + 8, path);
    return out;
}

// Without write the file must exist and overwrite is ignored. With write a missing file is
// created, and overwrite decides whether an existing one is emptied or kept. On failure *file is
// null.
NtStatus NativeLayer::FileOpen(const wchar_t* path, bool write, bool overwrite, Handle* file)
{
    *file = nullptr;
    ObjectName object(*this, NtPath(path));
    if (!object.path)
        return kNoMemory;
    nt::IO_STATUS_BLOCK io{};
    // SYNCHRONIZE is required by the synchronous mode chosen below; NT refuses the open without
    // it.
    const nt::ACCESS_MASK access =
        nt::GENERIC_READ | nt::SYNCHRONIZE | nt::FILE_READ_ATTRIBUTES | (write ? nt::GENERIC_WRITE : 0);
    const nt::ULONG disposition = !write ? nt::FILE_OPEN : (overwrite ? nt::FILE_OVERWRITE_IF : nt::FILE_OPEN_IF);
    // In synchronous mode the file object keeps the current position, which FileRead, FileWrite
    // and FileSeek depend on. Delete access is not shared, so the file cannot be renamed or
    // deleted while this handle is open.
    const NtStatus status =
        nt::NtCreateFile(file, access, &object.attributes, &io, nullptr, nt::FILE_ATTRIBUTE_NORMAL,
                         nt::FILE_SHARE_READ | nt::FILE_SHARE_WRITE, disposition,
                         nt::FILE_SYNCHRONOUS_IO_NONALERT | nt::FILE_NON_DIRECTORY_FILE, nullptr, 0);
    if (Failed(status))
    {
        // The message shows the path in NT form, as the kernel got it, not as the caller wrote it.
        char line[1200];
        FormatNarrow(line, sizeof(line), "NtFileOpen(bWrite=%d, bOverwrite=%d) failed 0x%08X %ls\n", write ? 1 : 0,
                     overwrite ? 1 : 0, static_cast<uint32_t>(status), object.path);
        DebugPrint(line);
        *file = nullptr;
    }
    return status;
}

// Opens for writing only, so the handle cannot be read back. Without overwrite an existing file is
// an error and stays untouched.
NtStatus NativeLayer::FileCreate(const wchar_t* path, bool overwrite, bool hidden, Handle* file)
{
    *file = nullptr;
    ObjectName object(*this, NtPath(path));
    if (!object.path)
        return kNoMemory;
    nt::IO_STATUS_BLOCK io{};
    // The attributes matter for an existing file too: NT refuses to overwrite a hidden or system
    // file unless the same attributes are given again.
    const NtStatus status = nt::NtCreateFile(
        file, nt::GENERIC_WRITE | nt::SYNCHRONIZE | nt::FILE_READ_ATTRIBUTES, &object.attributes, &io, nullptr,
        hidden ? nt::FILE_ATTRIBUTE_HIDDEN | nt::FILE_ATTRIBUTE_SYSTEM | nt::FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
               : nt::FILE_ATTRIBUTE_NORMAL,
        nt::FILE_SHARE_READ | nt::FILE_SHARE_WRITE, overwrite ? nt::FILE_OVERWRITE_IF : nt::FILE_CREATE,
        nt::FILE_SYNCHRONOUS_IO_NONALERT | nt::FILE_NON_DIRECTORY_FILE, nullptr, 0);
    if (Failed(status))
    {
        char line[1200];
        FormatNarrow(line, sizeof(line), "NtFileCreateEx failed 0x%08X %ls\n", static_cast<uint32_t>(status),
                     object.path);
        DebugPrint(line);
        *file = nullptr;
    }
    return status;
}

// Makes only the last folder of the path; its parents must exist. Success means the folder is
// there, whether it was made now or before.
NtStatus NativeLayer::FileCreateDirectory(const wchar_t* path)
{
    ObjectName object(*this, NtPath(path));
    if (!object.path)
        return kNoMemory;
    nt::IO_STATUS_BLOCK io{};
    nt::HANDLE folder = nullptr;
    NtStatus status =
        nt::NtCreateFile(&folder, nt::FILE_LIST_DIRECTORY | nt::SYNCHRONIZE, &object.attributes, &io, nullptr,
                         nt::FILE_ATTRIBUTE_NORMAL, nt::FILE_SHARE_READ | nt::FILE_SHARE_WRITE, nt::FILE_CREATE,
                         nt::FILE_DIRECTORY_FILE | nt::FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // FILE_CREATE reports a collision for a file as well as a folder. The second open asks for a
    // directory, so it succeeds for a folder and gives the error for a file.
    if (status == kNameCollision)
    {
        // An existing folder is fine; a file of that name is not.
        status = nt::NtCreateFile(&folder, nt::FILE_LIST_DIRECTORY | nt::SYNCHRONIZE, &object.attributes, &io, nullptr,
                                  0, nt::FILE_SHARE_READ | nt::FILE_SHARE_WRITE, nt::FILE_OPEN,
                                  nt::FILE_DIRECTORY_FILE | nt::FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    }
    if (Failed(status))
    {
        char line[1200];
        FormatNarrow(line, sizeof(line), "NtFileCreateDirectory failed 0x%08X %ls\n", static_cast<uint32_t>(status),
                     object.path);
        DebugPrint(line);
    }
    else
    {
        // The handle served only to create or check the folder.
        nt::NtClose(folder);
    }
    return status;
}

// Reads from the current position and moves it on. *read may be less than asked.
NtStatus NativeLayer::FileRead(Handle file, void* buffer, uint32_t bytes, uint32_t* read)
{
    nt::IO_STATUS_BLOCK io{};
    *read = 0;
    const NtStatus status = nt::NtReadFile(file, nullptr, nullptr, nullptr, &io, buffer, bytes, nullptr, nullptr);
    // The end of the file is no error here: the caller sees success with *read at 0, and that is
    // how a read loop knows to stop.
    if (status == kEndOfFile)
        return kSuccess;
    if (!Failed(status))
        *read = static_cast<uint32_t>(io.Information);
    return status;
}

// Writes at the current position. *written stays 0 on failure, so the count can be compared with
// bytes in either case.
NtStatus NativeLayer::FileWrite(Handle file, const void* buffer, uint32_t bytes, uint32_t* written)
{
    nt::IO_STATUS_BLOCK io{};
    *written = 0;
    const NtStatus status = nt::NtWriteFile(file, nullptr, nullptr, nullptr, &io, buffer, bytes, nullptr, nullptr);
    if (!Failed(status))
        *written = static_cast<uint32_t>(io.Information);
    return status;
}

NtStatus NativeLayer::FileSize(Handle file, int64_t* size)
{
    nt::IO_STATUS_BLOCK io{};
    nt::FILE_STANDARD_INFORMATION info{};
    const NtStatus status = nt::NtQueryInformationFile(file, &io, &info, sizeof(info), nt::FileStandardInformation);
    *size = Failed(status) ? 0 : info.EndOfFile.QuadPart;
    return status;
}

// A negative offset, whatever its value, means the end of the file, which is how a caller appends.
// FileSize then replaces the offset with the current size.
NtStatus NativeLayer::FileSeek(Handle file, int64_t offset)
{
    if (offset < 0)
    {
        const NtStatus status = FileSize(file, &offset);
        if (Failed(status))
            return status;
    }
    nt::IO_STATUS_BLOCK io{};
    nt::FILE_POSITION_INFORMATION position{};
    position.CurrentByteOffset.QuadPart = offset;
    return nt::NtSetInformationFile(file, &io, &position, sizeof(position), nt::FilePositionInformation);
}

NtStatus NativeLayer::FileFlush(Handle file)
{
    nt::IO_STATUS_BLOCK io{};
    return nt::NtFlushBuffersFile(file, &io);
}

NtStatus NativeLayer::FileClose(Handle file)
{
    return file ? nt::NtClose(file) : kInvalidHandle;
}

// kNoFile stands for a failed query of whatever kind, and for a path that could not be allocated,
// so it does not prove that the file is absent.
uint32_t NativeLayer::FileAttributes(const wchar_t* path)
{
    ObjectName object(*this, NtPath(path));
    if (!object.path)
        return kNoFile;
    nt::FILE_BASIC_INFORMATION info{};
    const NtStatus status = nt::NtQueryAttributesFile(&object.attributes, &info);
    return Failed(status) ? kNoFile : info.FileAttributes;
}

// NtDeleteFile works from the path alone. A handle from FileOpen or FileCreate does not share
// delete access, so it has to be closed first.
NtStatus NativeLayer::FileDelete(const wchar_t* path)
{
    ObjectName object(*this, NtPath(path));
    if (!object.path)
        return kNoMemory;
    const NtStatus status = nt::NtDeleteFile(&object.attributes);
    return status;
}

// Renames through a handle opened with delete access, which NT demands for it. Both names are full
// NT paths and must lie on the same volume, since nothing is copied. The source must not be held
// open by FileOpen or FileCreate, which do not share delete access.
NtStatus NativeLayer::FileRename(const wchar_t* from, const wchar_t* to)
{
    ObjectName object(*this, NtPath(from));
    ObjectName target(*this, NtPath(to));
    if (!object.path || !target.path)
        return kNoMemory;
    const wchar_t* toPath = target.path;
    nt::IO_STATUS_BLOCK io{};
    nt::HANDLE file = nullptr;
    // FILE_OPEN_REPARSE_POINT makes the rename act on a link itself and not on what it points to.
    NtStatus status = nt::NtCreateFile(
        &file, nt::DELETE | nt::SYNCHRONIZE, &object.attributes, &io, nullptr, 0,
        nt::FILE_SHARE_READ | nt::FILE_SHARE_WRITE | nt::FILE_SHARE_DELETE, nt::FILE_OPEN,
        nt::FILE_SYNCHRONOUS_IO_NONALERT | nt::FILE_NON_DIRECTORY_FILE | nt::FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (!Failed(status))
    {
        const uint32_t length = TextLength(toPath);
        const size_t bytes = sizeof(nt::FILE_RENAME_INFORMATION) + length * sizeof(wchar_t);
        auto* rename = static_cast<nt::FILE_RENAME_INFORMATION*>(Alloc(bytes));
        if (!rename)
        {
            status = kNoMemory;
        }
        else
        {
            // An existing target makes the rename fail, so a caller who wants to replace a file
            // has to move or delete the old one first.
            rename->ReplaceIfExists = 0;
            rename->RootDirectory = nullptr;
            rename->FileNameLength = length * sizeof(wchar_t);
            CopyBytes(rename->FileName, toPath, length * sizeof(wchar_t));
            status =
                nt::NtSetInformationFile(file, &io, rename, static_cast<nt::ULONG>(bytes), nt::FileRenameInformation);
            Free(rename);
        }
        nt::NtClose(file);
    }
    return status;
}

// Opens the key by its full registry path, queries the one value into a temporary block and closes
// the key again. *type is written only when the data is delivered.
NtStatus NativeLayer::RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                                   uint32_t* size)
{
    nt::UNICODE_STRING name;
    InitString(&name, keyPath);
    nt::OBJECT_ATTRIBUTES attributes;
    InitAttributes(&attributes, &name, nt::OBJ_CASE_INSENSITIVE);
    nt::HANDLE key = nullptr;
    NtStatus status = nt::NtOpenKey(&key, nt::KEY_READ, &attributes);
    if (Failed(status))
        return status;
    nt::UNICODE_STRING value;
    InitString(&value, valueName);
    // Without a buffer the incoming *size is not read, so it may be unset.
    const uint32_t capacity = buffer ? *size : 0;
    const nt::ULONG infoBytes = sizeof(nt::KEY_VALUE_PARTIAL_INFORMATION) + capacity;
    auto* info = static_cast<nt::KEY_VALUE_PARTIAL_INFORMATION*>(Alloc(infoBytes));
    if (!info)
    {
        nt::NtClose(key);
        return kNoMemory;
    }
    nt::ULONG needed = 0;
    status = nt::NtQueryValueKey(key, &value, nt::KeyValuePartialInformation, info, infoBytes, &needed);
    nt::NtClose(key);
    if (status == static_cast<NtStatus>(0x80000005) || status == kBufferTooSmall || (!Failed(status) && !buffer))
    {
        *size = needed > sizeof(nt::KEY_VALUE_PARTIAL_INFORMATION) - 1
                    ? needed - static_cast<uint32_t>(sizeof(nt::KEY_VALUE_PARTIAL_INFORMATION) - 1)
                    : 0;
        status = kBufferTooSmall;
    }
    else if (!Failed(status))
    {
        // Cleared first, so a value shorter than the buffer has zeros behind it.
        FillBytes(buffer, 0, capacity);
        CopyBytes(buffer, info->Data, info->DataLength);
        *size = info->DataLength;
        *type = info->Type;
    }
    Free(info);
    return status;
}

// Builds the critical section inside the caller's slot, which therefore must not be moved or
// copied while the lock exists. The assertion stops the build if the slot is too small for the
// platform's structure.
NtStatus NativeLayer::LockCreate(LockSlot* lock)
{
    static_assert(sizeof(nt::RTL_CRITICAL_SECTION) <= sizeof(LockSlot::bytes));
    const NtStatus status = nt::RtlInitializeCriticalSection(reinterpret_cast<nt::RTL_CRITICAL_SECTION*>(lock->bytes));
    lock->created = !Failed(status);
    return status;
}

// Does not wait: false means another thread holds the lock. The owning thread may enter again, and
// each success needs its own LockRelease on that same thread.
bool NativeLayer::LockTry(LockSlot* lock)
{
    return nt::RtlTryEnterCriticalSection(reinterpret_cast<nt::RTL_CRITICAL_SECTION*>(lock->bytes)) != 0;
}

void NativeLayer::LockRelease(LockSlot* lock)
{
    nt::RtlLeaveCriticalSection(reinterpret_cast<nt::RTL_CRITICAL_SECTION*>(lock->bytes));
}

// The created flag makes this harmless for a slot whose LockCreate failed and for a second call.
void NativeLayer::LockDelete(LockSlot* lock)
{
    if (lock->created)
        nt::RtlDeleteCriticalSection(reinterpret_cast<nt::RTL_CRITICAL_SECTION*>(lock->bytes));
    lock->created = false;
}

// Starts proc on a new thread of this process. On success the caller owns the thread handle and
// closes it with HandleClose, and the layer must outlive the thread's start, because the
// trampoline frees the block through it.
NtStatus NativeLayer::ThreadStart(ThreadProc proc, void* argument, Handle* thread)
{
    auto* block = static_cast<ThreadStartBlock*>(Alloc(sizeof(ThreadStartBlock)));
    if (!block)
        return kNoMemory;
    block->layer = this;
    block->proc = proc;
    block->argument = argument;
    // Looked up, not imported: the 32-bit image also starts on Windows XP, whose ntdll lacks it.
    block->exitThread = reinterpret_cast<ExitUserThread>(NtdllExport("RtlExitUserThread"));
    nt::CLIENT_ID id{};
    const NtStatus status = nt::RtlCreateUserThread(kCurrentProcess, nullptr, 0, 0, 0, 0,
                                                    reinterpret_cast<void*>(&ThreadTrampoline), block, thread, &id);
    // No thread exists to free the block, so it is freed here. After a success it must not be
    // touched, as the thread may already have released it.
    if (Failed(status))
        Free(block);
    return status;
}

// A thread that is still running reports the pending status as its code, so that value does not
// mean it has ended. On failure *code is left as it was.
NtStatus NativeLayer::ThreadExitCode(Handle thread, uint32_t* code)
{
    nt::THREAD_BASIC_INFORMATION info{};
    const NtStatus status =
        nt::NtQueryInformationThread(thread, nt::ThreadBasicInformation, &info, sizeof(info), nullptr);
    if (!Failed(status))
        *code = static_cast<uint32_t>(info.ExitStatus);
    return status;
}

// Stops the thread wherever it is. Locks it holds are not released and its blocks are not freed.
NtStatus NativeLayer::ThreadTerminate(Handle thread, NtStatus status)
{
    return nt::NtTerminateThread(thread, status);
}

NtStatus NativeLayer::HandleClose(Handle handle)
{
    return handle ? nt::NtClose(handle) : kInvalidHandle;
}

// Index 0 opens "\Device\KeyboardClass0". The device is opened without a synchronous option, so
// reads can stay outstanding and are awaited through the event. On success the caller gets the
// device block and gives it back through KeyboardClose.
NtStatus NativeLayer::KeyboardOpen(int index, Handle* keyboard)
{
    *keyboard = nullptr;
    auto* device = static_cast<KeyboardDevice*>(Alloc(sizeof(KeyboardDevice)));
    if (!device)
        return kNoMemory;
    wchar_t path[64];
    FormatText(path, 64, L"\\Device\\KeyboardClass%d", index);
    nt::UNICODE_STRING name;
    InitString(&name, path);
    nt::OBJECT_ATTRIBUTES attributes;
    InitAttributes(&attributes, &name, nt::OBJ_CASE_INSENSITIVE);
    nt::IO_STATUS_BLOCK io{};
    NtStatus status =
        nt::NtCreateFile(&device->file, nt::GENERIC_READ | nt::SYNCHRONIZE | nt::FILE_READ_ATTRIBUTES, &attributes, &io,
                         nullptr, nt::FILE_ATTRIBUTE_NORMAL, 0, nt::FILE_OPEN, nt::FILE_DIRECTORY_FILE, nullptr, 0);
    if (Failed(status))
    {
        Free(device);
        return status;
    }
    wchar_t eventPath[64];
    FormatText(eventPath, 64, L"\\RDKeyboardReadEvent%d", index);
    nt::UNICODE_STRING eventName;
    InitString(&eventName, eventPath);
    nt::OBJECT_ATTRIBUTES eventAttributes;
    InitAttributes(&eventAttributes, &eventName, 0);
    // A synchronization event resets itself when one wait is satisfied, so a completed read is
    // seen once. The event is named and must not exist yet, so the same index can be opened again
    // only after KeyboardClose. If the first access mask is refused, a second one is tried.
    status = nt::NtCreateEvent(&device->event, 0x1F0003, &eventAttributes, kSynchronizationEvent, 0);
    if (Failed(status))
        status = nt::NtCreateEvent(&device->event, 0x1F01FF, &eventAttributes, kSynchronizationEvent, 0);
    if (Failed(status))
    {
        char line[160];
        FormatNarrow(line, sizeof(line), "NtCreateEvent %ls failed: 0x%08X\n", eventPath,
                     static_cast<uint32_t>(status));
        DebugPrint(line);
        nt::NtClose(device->file);
        Free(device);
        return status;
    }
    *keyboard = device;
    return kSuccess;
}

// Sets the lights from *lights or reads them into it. *lights is read in both cases, so it must
// hold a value even for a query.
NtStatus NativeLayer::KeyboardLights(Handle keyboard, bool set, uint16_t* lights)
{
    auto* device = static_cast<KeyboardDevice*>(keyboard);
    nt::KEYBOARD_INDICATOR_PARAMETERS parameters{0, *lights};
    nt::IO_STATUS_BLOCK io{};
    NtStatus status =
        set ? nt::NtDeviceIoControlFile(device->file, nullptr, nullptr, nullptr, &io, nt::IOCTL_KEYBOARD_SET_INDICATORS,
                                        &parameters, sizeof(parameters), nullptr, 0)
            : nt::NtDeviceIoControlFile(device->file, nullptr, nullptr, nullptr, &io,
                                        nt::IOCTL_KEYBOARD_QUERY_INDICATORS, nullptr, 0, &parameters,
                                        sizeof(parameters));
    // The device is not synchronous, so the request may still be running. The wait has no time
    // limit; the real outcome is then in io, not in the first status.
    if (status == kPending)
    {
        status = nt::NtWaitForSingleObject(device->file, 0, nullptr);
        if (!Failed(status))
            status = io.Status;
    }
    if (!set && !Failed(status))
        *lights = parameters.LedFlags;
    return status;
}

// Waits up to timeoutMs for one key record. After a timeout the read stays outstanding, and the
// next call waits for that same read instead of issuing another, so a key pressed between two
// calls is not lost.
NtStatus NativeLayer::KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t timeoutMs)
{
    auto* device = static_cast<KeyboardDevice*>(keyboard);
    if (!device->pending)
    {
        nt::LARGE_INTEGER offset{};
        const NtStatus status = nt::NtReadFile(device->file, device->event, nullptr, nullptr, &device->io,
                                               &device->record, sizeof(KeyRecord), &offset, nullptr);
        if (Failed(status))
            return status;
        device->pending = true;
    }
    nt::LARGE_INTEGER timeout = RelativeMs(timeoutMs);
    const NtStatus waited = nt::NtWaitForSingleObject(device->event, 0, &timeout);
    // Tested on its own because a timeout is not an error status: Failed would let it pass, and
    // the record would be copied before it was filled.
    if (waited == kTimeout)
        return kTimeout;
    device->pending = false;
    if (Failed(waited))
        return waited;
    if (Failed(device->io.Status))
        return device->io.Status;
    *record = device->record;
    return kSuccess;
}

// Frees the device whatever the returned status is, so the handle is gone afterwards even on an
// error.
NtStatus NativeLayer::KeyboardClose(Handle keyboard)
{
    auto* device = static_cast<KeyboardDevice*>(keyboard);
    if (!device)
        return kInvalidHandle;
    NtStatus status = kSuccess;
    // The outstanding read still refers to io and record inside the device block, so it is
    // cancelled and its completion awaited, for up to 2 seconds, before the block is freed.
    // NtCancelIoFile reaches only requests issued by the calling thread, so close the keyboard on
    // the thread that read from it.
    if (device->pending)
    {
        nt::IO_STATUS_BLOCK io{};
        status = nt::NtCancelIoFile(device->file, &io);
        nt::LARGE_INTEGER timeout = RelativeMs(kCancelWaitMs);
        if (!Failed(status))
            status = nt::NtWaitForSingleObject(device->event, 0, &timeout);
    }
    nt::NtClose(device->event);
    nt::NtClose(device->file);
    Free(device);
    return status;
}

void NativeLayer::Delay(uint32_t milliseconds)
{
    nt::LARGE_INTEGER interval = RelativeMs(milliseconds);
    nt::NtDelayExecution(0, &interval);
}

// Milliseconds from the performance counter, good for differences and not for the time of day. It
// gives 0 when the counter cannot be read.
uint64_t NativeLayer::NowMs()
{
    nt::LARGE_INTEGER counter{};
    nt::LARGE_INTEGER frequency{};
    if (Failed(nt::NtQueryPerformanceCounter(&counter, &frequency)) || frequency.QuadPart <= 0)
        return 0;
    const uint64_t c = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds and the rest are scaled apart, as c * 1000 could overflow on a large counter.
    // With f = 10000000 and c = 123456789 this is 12 * 1000 + 3456789 * 1000 / 10000000 = 12000 +
    // 345 = 12345.
    return c / f * 1000 + c % f * 1000 / f;
}

void NativeLayer::LocalTime(TimeFields* time)
{
    nt::LARGE_INTEGER system{};
    nt::LARGE_INTEGER local{};
    nt::NtQuerySystemTime(&system);
    // If the time zone conversion fails, the fields hold UTC.
    if (Failed(nt::RtlSystemTimeToLocalTime(&system, &local)))
        local = system;
    nt::TIME_FIELDS fields{};
    nt::RtlTimeToTimeFields(&local, &fields);
    *time = TimeFields{fields.Year,   fields.Month,  fields.Day,         fields.Hour,
                       fields.Minute, fields.Second, fields.Milliseconds};
}

void NativeLayer::Display(const wchar_t* text)
{
    nt::UNICODE_STRING string;
    InitString(&string, text);
    nt::NtDisplayString(&string);
}

void NativeLayer::DebugPrint(const char* text)
{
    // The text goes in as an argument, so a percent sign in it, from a path say, is not taken as a
    // format.
    nt::DbgPrint("%s", text);
}

// Expands %NAME% parts from the process's own environment and returns the characters written,
// without the terminator. 0 can mean failure or an empty result.
uint32_t NativeLayer::ExpandEnvironment(const wchar_t* text, wchar_t* out, uint32_t outChars)
{
    constexpr uint32_t kMaxBytes = 32766;
    nt::UNICODE_STRING source;
    InitString(&source, text);
    nt::UNICODE_STRING result;
    result.Buffer = out;
    result.Length = 0;
    const uint32_t bytes = outChars * sizeof(wchar_t);
    // The size is a 16-bit byte count, so it is capped: room for 20000 characters is 40000 bytes
    // and is passed as 32766, or 16383 characters.
    result.MaximumLength = static_cast<nt::USHORT>(bytes < kMaxBytes ? bytes : kMaxBytes);
    nt::ULONG needed = 0;
    if (Failed(nt::RtlExpandEnvironmentStrings_U(nullptr, &source, &result, &needed)))
    {
        if (outChars)
            out[0] = 0;
        return 0;
    }
    const uint32_t chars = result.Length / sizeof(wchar_t);
    // The returned length need not count a terminator, so one is set here, but only where it fits
    // inside out.
    if (chars < outChars)
        out[chars] = 0;
    return chars;
}

// Returns the number of characters written, or 0 on failure. No terminator is added; the caller
// uses the count or ends the text itself.
uint32_t NativeLayer::AnsiToUnicode(const char* text, uint32_t bytes, wchar_t* out, uint32_t outChars)
{
    nt::ULONG written = 0;
    if (Failed(nt::RtlMultiByteToUnicodeN(out, outChars * sizeof(wchar_t), &written, text, bytes)))
        return 0;
    return written / sizeof(wchar_t);
}

// Finds a function in the ntdll already loaded into the process. nullptr means this system does
// not export it, which callers must expect. Importing such a function directly would keep the
// image from starting there.
void* NativeLayer::NtdllExport(const char* name)
{
    wchar_t dll[] = L"ntdll.dll";
    nt::UNICODE_STRING dllName;
    InitString(&dllName, dll);
    void* module = nullptr;
    if (Failed(nt::LdrGetDllHandle(nullptr, nullptr, &dllName, &module)))
        return nullptr;
    // The loader wants a counted string of single-byte characters; this has its layout.
    struct
    {
        nt::USHORT Length;
        nt::USHORT MaximumLength;
        const char* Buffer;
    } procedure{static_cast<nt::USHORT>(TextLength(name)), static_cast<nt::USHORT>(TextLength(name) + 1), name};
    void* address = nullptr;
    if (Failed(nt::LdrGetProcedureAddress(module, &procedure, 0, &address)))
        return nullptr;
    return address;
}

uint32_t NativeLayer::VersionWord()
{
    nt::RTL_OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (Failed(nt::RtlGetVersion(&version)))
        return 0x06000100;
    return (version.dwMinorVersion | version.dwMajorVersion << 8) << 16 |
           static_cast<uint32_t>(version.wServicePackMajor) << 8;
}

// Changes the privilege for the whole process, not just the calling thread. The former state lets
// a caller restore it later; wasEnabled may be null if that is not wanted.
NtStatus NativeLayer::AdjustPrivilege(uint32_t privilege, bool enable, bool* wasEnabled)
{
    nt::BOOLEAN previous = 0;
    const NtStatus status = nt::RtlAdjustPrivilege(privilege, enable ? 1 : 0, 0, &previous);
    if (wasEnabled)
        *wasEnabled = previous != 0;
    return status;
}

// Needs the shutdown privilege enabled beforehand.
NtStatus NativeLayer::ShutdownReboot()
{
    constexpr int kShutdownReboot = 1;
    return nt::NtShutdownSystem(kShutdownReboot);
}

NtStatus NativeLayer::PowerActionReset()
{
    constexpr int kPowerActionShutdownReset = 5;
    constexpr int kPowerSystemShutdown = 6;
    constexpr nt::ULONG kCritical = 0x80000000;
    using SetPowerState = nt::NTSTATUS(NTAPI*)(int, int, nt::ULONG);
    auto* call = reinterpret_cast<SetPowerState>(NtdllExport("NtSetSystemPowerState"));
    return call ? call(kPowerActionShutdownReset, kPowerSystemShutdown, kCritical) : kNotImplemented;
}

NtStatus NativeLayer::InitializeRegistry(uint16_t bootFlag)
{
    using Initialize = nt::NTSTATUS(NTAPI*)(nt::USHORT);
    auto* call = reinterpret_cast<Initialize>(NtdllExport("NtInitializeRegistry"));
    return call ? call(bootFlag) : kNotImplemented;
}

// Opens path below root, or as a full path when root is null.
NtStatus NativeLayer::KeyOpen(Handle root, const wchar_t* path, uint32_t access, uint32_t options, Handle* key)
{
    *key = nullptr;
    nt::UNICODE_STRING name;
    InitString(&name, path);
    nt::OBJECT_ATTRIBUTES attributes;
    InitAttributes(&attributes, &name, nt::OBJ_CASE_INSENSITIVE | nt::OBJ_KERNEL_HANDLE, root);
    // NtOpenKey takes no options, so a call with options goes through NtCreateKey. That one also
    // creates the key if it is absent, so such a call does not test whether a key exists.
    if (options == 0)
        return nt::NtOpenKey(key, access, &attributes);
    nt::ULONG disposition = 0;
    return nt::NtCreateKey(key, access, &attributes, 0, nullptr, options, &disposition);
}

NtStatus NativeLayer::KeyClose(Handle key)
{
    return key ? nt::NtClose(key) : kInvalidHandle;
}

NtStatus NativeLayer::KeyFlush(Handle key)
{
    return nt::NtFlushKey(key);
}

// Mounts the hive file as the key named relative to root. Needs the restore privilege enabled
// beforehand.
NtStatus NativeLayer::KeyLoad(Handle root, const wchar_t* relative, const wchar_t* hiveFile, const void* security,
                              uint32_t flags)
{
    ObjectName file(*this, NtPath(hiveFile));
    if (!file.path)
        return kNoMemory;
    nt::UNICODE_STRING name;
    InitString(&name, relative);
    nt::OBJECT_ATTRIBUTES target;
    InitAttributes(&target, &name, nt::OBJ_CASE_INSENSITIVE, root);
    // The same descriptor is attached to the key and to the hive file; it is only borrowed for the
    // call.
    target.SecurityDescriptor = const_cast<void*>(security);
    file.attributes.SecurityDescriptor = const_cast<void*>(security);
    return nt::NtLoadKey2(&target, &file.attributes, flags);
}

// Writes the key and what lies below it into a file the caller has opened for writing and still
// has to close. Needs the backup privilege enabled.
NtStatus NativeLayer::KeySave(Handle key, Handle file, uint32_t format)
{
    using SaveKeyEx = nt::NTSTATUS(NTAPI*)(nt::HANDLE, nt::HANDLE, nt::ULONG);
    auto* call = reinterpret_cast<SaveKeyEx>(NtdllExport("NtSaveKeyEx"));
    return call ? call(key, file, format) : kNotImplemented;
}

// Makes newFile the backing file of the loaded hive from the next system start on, and keeps the
// present one under the name oldFile. Until that restart the running registry still shows the old
// contents.
NtStatus NativeLayer::KeyReplace(const wchar_t* newFile, Handle key, const wchar_t* oldFile)
{
    ObjectName replacement(*this, NtPath(newFile));
    ObjectName replaced(*this, NtPath(oldFile));
    if (!replacement.path || !replaced.path)
        return kNoMemory;
    return nt::NtReplaceKey(&replacement.attributes, key, &replaced.attributes);
}
} // namespace bootcompact
