#include "platform/DataFolderDoor.h"

#include "platform/FinalPath.h"
#include "platform/LazyFunction.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace
{
constexpr DWORD kLongPath = 32768;
// Listing access takes part in the sharing checks (an attributes-only handle
// would not), and without delete sharing nobody can open the folder to rename
// or remove it.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// System and administrators in full, standard users may read and list: they
// can neither make a folder or link in the data folder nor replace one.
constexpr wchar_t kDataFolderAccess[] = L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;BU)";
// The lock every appending process takes: a range far past any log's end, so
// that it never stands in a reader's way.
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFF;
// How long an append waits for a lock that another holds; one that nobody lets
// go of (a process that took it to silence the file) costs each line this much
// at most, and the line lands all the same.
constexpr DWORD kAppendLockWaitMs = 2000;
constexpr DWORD kAppendLockPauseMs = 1;

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && a.size() == b.size() && Lower(a) == Lower(b);
}

std::wstring WithoutBackslash(std::wstring folder)
{
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::wstring FullPath(const std::wstring& path)
{
    if (path.empty())
        return {};
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length ? GetFullPathNameW(path.c_str(), length, full.data(), nullptr) : 0;
    full.resize(written < length ? written : 0);
    return full;
}

std::wstring ParentOf(const std::wstring& folder)
{
    const size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 >= folder.size())
        return folder;
    return slash < 3 ? folder.substr(0, slash + 1) : folder.substr(0, slash);
}

// The steps of rest ("a\b"), or false for one that names no plain step.
bool StepsOf(const std::wstring& rest, std::vector<std::wstring>& steps)
{
    for (size_t start = 0; start < rest.size();)
    {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos)
            end = rest.size();
        const std::wstring name = rest.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        if (name == L"." || name == L".." || name.find_first_of(L"/:") != std::wstring::npos)
            return false;
        steps.push_back(name);
    }
    return true;
}

// True when path is below (or is) folder, both full paths without a trailing backslash.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || path.size() < folder.size() || !SamePath(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

bool IsOwnFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder at path opened itself, never what a link names, if it is a folder
// of its own; its final path then in finalPath.
UniqueFileHandle HoldFolder(const std::wstring& path, std::wstring& finalPath)
{
    // The entry as its folder lists it: Wine shows a link as a reparse point only there.
    if (!IsOwnFolder(GetFileAttributesW(path.c_str())))
        return UniqueFileHandle();
    UniqueFileHandle held(CreateFileW(path.c_str(), kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!held || !GetFileInformationByHandle(held.Get(), &info) || !IsOwnFolder(info.dwFileAttributes))
        return UniqueFileHandle();
    finalPath = WithoutBackslash(FinalPathOf(held.Get()));
    return finalPath.empty() ? UniqueFileHandle() : std::move(held);
}

// The folder at path (or what a link there names), held as HoldFolder holds.
UniqueFileHandle HoldLinkedFolder(const std::wstring& path, std::wstring& finalPath)
{
    UniqueFileHandle held(CreateFileW(path.c_str(), kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!held || !GetFileInformationByHandle(held.Get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return UniqueFileHandle();
    finalPath = WithoutBackslash(FinalPathOf(held.Get()));
    return finalPath.empty() ? UniqueFileHandle() : std::move(held);
}

// A folder that is not there is no refusal: the caller learns it as the
// system says it (the path not found), and nothing is traced.
bool Missing(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return false;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return true;
}

// The name a folder's entry has in its long form.
std::wstring LongNameOf(const std::wstring& path, const std::wstring& given)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW(path.c_str(), &found));
    return search ? std::wstring(found.cFileName) : given;
}

bool MakeFolderAt(const std::wstring& path, bool restricted)
{
    if (!restricted)
        return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDataFolderAccess, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    bool made = CreateDirectoryW(path.c_str(), &attributes) != FALSE;
    // Wine makes the folder with a list of its own whatever was asked: the
    // list is set once more on the folder just made.
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (made && GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present)
        made = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return made;
}

std::wstring UserContentFolderNow()
{
    std::vector<wchar_t> buffer(kLongPath);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), kLongPath);
    std::wstring programFolder(buffer.data(), n < kLongPath ? n : 0);
    const size_t slash = programFolder.find_last_of(L"\\/");
    programFolder = slash == std::wstring::npos ? std::wstring() : programFolder.substr(0, slash);
    const std::wstring cfg = programFolder + L"\\install.cfg";
    buffer.assign(kLongPath, L'\0');
    GetPrivateProfileStringW(L"install", L"UserContentPath", L"", buffer.data(), kLongPath, cfg.c_str());
    std::wstring folder = buffer.data();
    if (folder.empty())
    {
        const DWORD length = GetTempPathW(kLongPath, buffer.data());
        folder.assign(buffer.data(), length < kLongPath ? length : 0);
    }
    else if (!(folder.size() >= 2 && folder[1] == L':') && folder[0] != L'\\' && folder[0] != L'/')
    {
        folder = programFolder + L"\\" + folder;
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

bool FirstRefusalOf(const std::wstring& path)
{
    static std::mutex s_lock;
    static std::set<std::wstring> s_refused;
    const std::lock_guard<std::mutex> lock(s_lock);
    return s_refused.insert(Lower(path)).second;
}

// The rename of the file under a name relative to folder (an NT path when
// folder is null), made through ntdll: the Win32 layer would take a relative
// name as one below the current directory.
DWORD RenameRelative(HANDLE file, HANDLE folder, const std::wstring& name, bool replace)
{
    constexpr ULONG kFileRenameInformation = 10;
    using NtSetInformationFileFn = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
    using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(LONG);
    static constinit LazyFunction<NtSetInformationFileFn> s_set{L"ntdll.dll", "NtSetInformationFile"};
    static constinit LazyFunction<RtlNtStatusToDosErrorFn> s_error{L"ntdll.dll", "RtlNtStatusToDosError"};
    const auto set = s_set.Get();
    const auto toError = s_error.Get();
    if (!set || !toError)
        return ERROR_CALL_NOT_IMPLEMENTED;
    // FILE_RENAME_INFO has the layout of the system's rename record.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    const LONG status = set(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    return status >= 0 ? ERROR_SUCCESS : toError(status);
}
} // namespace

namespace
{
std::mutex s_overrideLock;
std::wstring s_override;
std::atomic<BeforeRenameForTests> s_beforeRename{nullptr};
} // namespace

void SetBeforeRenameForTests(BeforeRenameForTests call)
{
    s_beforeRename.store(call);
}

void SetUserContentFolderForTests(const std::wstring& folder)
{
    const std::lock_guard<std::mutex> lock(s_overrideLock);
    s_override = folder;
}

std::wstring HostUserContentFolder()
{
    {
        const std::lock_guard<std::mutex> lock(s_overrideLock);
        if (!s_override.empty())
            return s_override;
    }
    return UserContentFolderNow();
}

std::wstring DoorAnchorFor(const std::wstring& folder)
{
    const std::wstring full = WithoutBackslash(FullPath(folder));
    const std::wstring dataFolder = ParentOf(WithoutBackslash(FullPath(HostUserContentFolder())));
    if (IsAtOrBelow(full, dataFolder))
        return ParentOf(dataFolder);
    return full;
}

bool HeldChain::Hold(const std::wstring& folder, Making making)
{
    const std::wstring full = WithoutBackslash(FullPath(folder));
    // Outside the shared data folder the rule is not ours to make: a file's
    // folder there may be reached through a link (an installation folder may
    // be one); below the data folder every step is held to it.
    std::wstring anchor = DoorAnchorFor(full);
    const bool outside = SamePath(anchor, full);
    // Outside, the missing folders of the path are made from the nearest one there is.
    while (outside && making != kOpen && GetFileAttributesW(anchor.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ParentOf(anchor).size() < anchor.size())
        anchor = ParentOf(anchor);
    return HoldFrom(anchor, full, std::wstring(), making, outside);
}

bool HeldChain::HoldBelow(const std::wstring& base, const std::wstring& relative, Making making)
{
    const std::wstring fullBase = WithoutBackslash(FullPath(base));
    std::vector<std::wstring> steps;
    if (fullBase.empty() || !StepsOf(relative, steps))
        return Refuse(WithBackslash(fullBase) + relative, ERROR_BAD_PATHNAME);
    std::wstring folder = fullBase;
    for (const std::wstring& step : steps)
        folder = WithBackslash(folder) + step;
    const std::wstring anchor = DoorAnchorFor(fullBase);
    return HoldFrom(IsAtOrBelow(fullBase, anchor) ? anchor : fullBase, folder, fullBase, making, false);
}

void HeldChain::Release()
{
    m_held.clear();
    m_path.clear();
    m_finalPath.clear();
}

bool HeldChain::Refuse(const std::wstring& path, DWORD error) const
{
    if (m_tracing == kTraceRefusal && FirstRefusalOf(path))
        CrashHandlerTraceW(TraceLevel::kError,
                           L"ERROR: %ls is a link or no folder of its own, or has another link: nothing is written "
                           L"there (%lu)",
                           path.c_str(), error);
    SetLastError(error);
    return false;
}

bool HeldChain::HoldFrom(const std::wstring& anchor, const std::wstring& folder, const std::wstring& base,
                         Making making, bool anchorMayLink)
{
    Release();
    std::vector<std::wstring> steps;
    if (anchor.empty() || !IsAtOrBelow(folder, anchor) ||
        !StepsOf(folder.substr(std::min(folder.size(), anchor.size())), steps))
        return Refuse(folder, ERROR_BAD_PATHNAME);
    const std::wstring userContent = WithoutBackslash(FullPath(HostUserContentFolder()));
    const std::wstring keptUpTo = !base.empty() ? base : IsAtOrBelow(folder, userContent) ? userContent : anchor;
    std::vector<UniqueFileHandle> held;
    std::wstring path = anchor;
    std::wstring finalPath;
    if (making == kMakeBase && (base.empty() || SamePath(anchor, base)) &&
        GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        MakeFolderAt(path, IsAtOrBelow(userContent, path));
    UniqueFileHandle step = anchorMayLink ? HoldLinkedFolder(path, finalPath) : HoldFolder(path, finalPath);
    if (!step)
        return Missing(path) ? false : Refuse(path, ERROR_CANT_ACCESS_FILE);
    held.push_back(std::move(step));
    for (const std::wstring& name : steps)
    {
        path = WithBackslash(path) + name;
        // The base (the user content folder, unless the caller names another)
        // and the folders above it are made only by the program that makes its
        // data folder; the others are the system's or the installer's.
        const bool mayMake = making == kMakeBase || (making == kMake && path.size() > keptUpTo.size());
        if (mayMake && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            MakeFolderAt(path, IsAtOrBelow(userContent, path));
        // Inside the folder above it, which is held: a link (or a folder swapped
        // in since it was looked at) lies elsewhere.
        const std::wstring expected = WithBackslash(finalPath) + LongNameOf(path, name);
        step = HoldFolder(path, finalPath);
        if (!step && Missing(path))
            return false;
        if (!step || !SamePath(finalPath, expected))
            return Refuse(path, ERROR_CANT_ACCESS_FILE);
        held.push_back(std::move(step));
    }
    m_held = std::move(held);
    m_path = WithBackslash(path);
    m_finalPath = WithBackslash(finalPath);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool HasOneLinkOnly(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           info.nNumberOfLinks == 1;
}

UniqueFileHandle HeldChain::Open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition,
                                 DWORD flags) const
{
    if (!IsHeld() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L"..")
    {
        (void)Refuse(m_path + name, ERROR_BAD_PATHNAME);
        return UniqueFileHandle();
    }
    const std::wstring path = m_path + name;
    const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    const DWORD opening = disposition == CREATE_ALWAYS       ? OPEN_ALWAYS
                          : disposition == TRUNCATE_EXISTING ? OPEN_EXISTING
                                                             : disposition;
    const DWORD openAccess = access | FILE_READ_ATTRIBUTES | (truncate ? GENERIC_WRITE : 0);
    const DWORD openFlags = (flags & ~FILE_FLAG_BACKUP_SEMANTICS) | FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueFileHandle file;
    DWORD error = ERROR_FILE_NOT_FOUND;
    // What exists is opened, never made: creating through a dangling link would
    // make its target. Only a name that is free is made, and made new; one made
    // by another in between is opened on the second round.
    for (int round = 0; round < 2 && !file; ++round)
    {
        if (opening != CREATE_NEW)
        {
            file.Reset(CreateFileW(path.c_str(), openAccess, share, nullptr, OPEN_EXISTING, openFlags, nullptr));
            error = GetLastError();
        }
        if (file || opening == OPEN_EXISTING || (opening != CREATE_NEW && error != ERROR_FILE_NOT_FOUND))
            break;
        file.Reset(CreateFileW(path.c_str(), openAccess, share, nullptr, CREATE_NEW, openFlags, nullptr));
        error = GetLastError();
        if (opening == CREATE_NEW || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS))
            break;
    }
    if (!file)
    {
        SetLastError(error);
        return file;
    }
    if (!HasOneLinkOnly(file.Get()) || !SamePath(FinalPathOf(file.Get()), m_finalPath + name))
    {
        (void)Refuse(path, ERROR_CANT_ACCESS_FILE);
        return UniqueFileHandle();
    }
    if (truncate)
    {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()))
            return UniqueFileHandle();
    }
    return file;
}

bool HeldChain::MakeFolder(const std::wstring& name) const
{
    if (!IsHeld() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L"..")
        return Refuse(m_path + name, ERROR_BAD_PATHNAME);
    const std::wstring path = m_path + name;
    const std::wstring userContent = WithoutBackslash(FullPath(HostUserContentFolder()));
    const bool made = MakeFolderAt(path, IsAtOrBelow(userContent, WithoutBackslash(path)));
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    // Made or there before: a folder of its own inside the held one, or refused.
    std::wstring finalPath;
    const UniqueFileHandle held = HoldFolder(path, finalPath);
    if (!held && Missing(path))
        return false;
    if (!held || !SamePath(finalPath, m_finalPath + LongNameOf(path, name)))
        return Refuse(path, ERROR_CANT_ACCESS_FILE);
    SetLastError(error);
    return made;
}

UniqueFileHandle HeldChain::OpenToMove(const std::wstring& name) const
{
    if (!IsHeld() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos)
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return UniqueFileHandle();
    }
    UniqueFileHandle file(CreateFileW((m_path + name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD error = GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (file && (!GetFileInformationByHandle(file.Get(), &info) ||
                 (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
                 !SamePath(FinalPathOf(file.Get()), m_finalPath + name)))
    {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return UniqueFileHandle();
    }
    if (!file)
        SetLastError(error);
    return file;
}

bool HeldChain::Rename(HANDLE file, const std::wstring& name, bool replace) const
{
    if (!IsHeld() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos)
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    const std::wstring before = FinalPathOf(file);
    if (const BeforeRenameForTests call = s_beforeRename.load())
        call(*this, name);
    const DWORD error = RenameRelative(file, Folder(), name, replace);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return false;
    }
    const std::wstring landed = FinalPathOf(file);
    if (SamePath(landed, m_finalPath + name))
        return true;
    // Somewhere else after all (a swap below the sharing rules): back where it was.
    if (m_tracing == kTraceRefusal)
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %ls%ls ended at %ls", m_path.c_str(), name.c_str(),
                           landed.c_str());
    if (!before.empty())
        (void)RenameRelative(file, nullptr, L"\\??\\" + before, false);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return false;
}

bool MakeOneFolder(const std::wstring& folder)
{
    const std::wstring full = WithoutBackslash(FullPath(folder));
    const std::wstring parent = ParentOf(full);
    if (full.empty() || parent.size() >= full.size())
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    if (SamePath(DoorAnchorFor(full), full))
        return CreateDirectoryW(full.c_str(), nullptr) != FALSE;
    HeldChain chain;
    if (!chain.Hold(parent, HeldChain::kOpen))
        return false;
    return chain.MakeFolder(full.substr(WithBackslash(parent).size()));
}

UniqueFileHandle OpenDataFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                              HeldChain::Making making)
{
    const std::wstring full = FullPath(path);
    const size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 >= full.size())
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return UniqueFileHandle();
    }
    HeldChain chain;
    if (!chain.Hold(full.substr(0, slash + 1), making))
        return UniqueFileHandle();
    return chain.Open(full.substr(slash + 1), access, share, disposition);
}

AppendLock::AppendLock(HANDLE file) : m_file(file)
{
    const ULONGLONG until = GetTickCount64() + kAppendLockWaitMs;
    for (;;)
    {
        OVERLAPPED at{};
        at.OffsetHigh = kAppendLockOffsetHigh;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        {
            m_locked = true;
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= until)
            return;
        Sleep(kAppendLockPauseMs);
    }
}

AppendLock::~AppendLock()
{
    if (!m_locked)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = kAppendLockOffsetHigh;
    UnlockFileEx(m_file, 0, 1, 0, &at);
}

bool AppendLocked(HANDLE file, const std::string& bytes)
{
    const AppendLock lock(file);
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool AppendDataFile(const std::wstring& path, const std::string& bytes, HeldChain::Making making)
{
    const UniqueFileHandle file =
        OpenDataFile(path, FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_ALWAYS, making);
    return file && AppendLocked(file.Get(), bytes);
}
