/*
 * Serialises access to the store file between processes, tells whether that file has changed, and
 * clears the store's icons. StoreFileMutex holds a named mutex for its lifetime, while StampOf and
 * SameAs compare what lies on disk at two moments. DeleteStoreIcons picks files by name and hands
 * each to DeletePlainFile, which opens the file once and does its checks and the deletion on that
 * one handle, so all of them concern the same file.
 */
#include "modules/common/software/StoreFiles.h"

#include "foundation/identity/Md5.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"

#include <cwctype>

namespace software
{
namespace
{
constexpr size_t kIconDigits = 32;
constexpr wchar_t kIconExtension[] = L".png";
constexpr DWORD kLinkOrFolder = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;

// The reparse flag opens a link itself instead of its target, and backup semantics are what let
// CreateFileW open a folder at all. Sharing everything keeps this handle from blocking another
// process that reads, replaces or deletes the file.
UniqueFileHandle OpenEntry(const std::wstring& path, DWORD access)
{
    return UniqueFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// One name per store file: sandboxes and other users' stores do not wait on each other.
std::wstring MutexName(const std::wstring& storeFile)
{
    // Windows paths ignore case, so two spellings of one path must fold to the same text or they
    // would get two different mutexes.
    std::wstring upper = storeFile;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    return std::wstring(L"Local\\AltivoSoftwareProductsStore_") + GetTextMD5(CString(upper.c_str())).GetString();
}
} // namespace

// The mutex is created unowned, so the wait below takes it in the same way whether this process
// made it or opened an existing one.
StoreFileMutex::StoreFileMutex(const std::wstring& storeFile)
    : m_mutex(CreateMutexW(nullptr, FALSE, MutexName(storeFile).c_str()))
{
    if (!m_mutex)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### store mutex not made (%lu)", GetLastError());
        return;
    }
    const DWORD wait = WaitForSingleObject(m_mutex.Get(), kWaitMilliseconds);
    // An owner that ended without releasing leaves the file whole: saves replace it in one step.
    m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (!m_owned)
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### store mutex not taken within %lu ms", kWaitMilliseconds);
}

// Windows lets only the owning thread release a mutex, so the object must be destroyed on the
// thread that made it. The release comes before m_mutex closes the handle.
StoreFileMutex::~StoreFileMutex()
{
    if (m_owned)
        ReleaseMutex(m_mutex.Get());
}

// Volume and file index identify the file, so a replacement with equal size and time can still be
// told apart. Two unknown stamps are unequal too.
bool FileStamp::SameAs(const FileStamp& other) const
{
    const BY_HANDLE_FILE_INFORMATION& a = info;
    const BY_HANDLE_FILE_INFORMATION& b = other.info;
    return known && other.known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
           a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

FileStamp StampOf(const std::wstring& path)
{
    FileStamp stamp;
    const UniqueFileHandle file = OpenEntry(path, FILE_READ_ATTRIBUTES);
    stamp.known = file && GetFileInformationByHandle(file.Get(), &stamp.info);
    return stamp;
}

bool IsStoreIconName(const std::wstring& name)
{
    const size_t extension = std::char_traits<wchar_t>::length(kIconExtension);
    // The length, 32 + 4 = 36, is checked first: it keeps the extension's offset and the loop's
    // indexes inside the name.
    if (name.size() != kIconDigits + extension || _wcsicmp(name.c_str() + kIconDigits, kIconExtension) != 0)
        return false;
    for (size_t i = 0; i < kIconDigits; ++i)
        if (!std::iswxdigit(name[i]))
            return false;
    return true;
}

bool DeletePlainFile(const std::wstring& path)
{
    // Where the file should be: its folder as the system resolves it, and its own name.
    const size_t split = path.find_last_of(L"\\/");
    if (split == std::wstring::npos)
        return false;
    UniqueFileHandle folder = OpenEntry(path.substr(0, split + 1), FILE_READ_ATTRIBUTES);
    const std::wstring expected = folder ? FinalPathOf(folder.Get()) + L"\\" + path.substr(split + 1) : std::wstring();

    UniqueFileHandle file = OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES);
    if (!file)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & kLinkOrFolder) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### not deleted, a link or a folder: %ls", path.c_str());
        return false;
    }
    // A link that looks like a plain file (as some file systems show one) names another file: the handle tells.
    const std::wstring final = FinalPathOf(file.Get());
    if (expected.empty() || _wcsicmp(final.c_str(), expected.c_str()) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### not deleted, it leads to %ls: %ls", final.c_str(),
                           path.c_str());
        return false;
    }
    // This only marks the file: it disappears once its last handle closes, so it can still exist
    // for a moment after true is returned.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition)))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### not deleted (%lu): %ls", GetLastError(), path.c_str());
        return false;
    }
    return true;
}

void DeleteStoreIcons(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"SU ### icons kept, the store folder is missing or a link: %ls",
                           folder.c_str());
        return;
    }
    WIN32_FIND_DATAW data = {};
    UniqueFindHandle find(FindFirstFileW((folder + L"*.png").c_str(), &data));
    if (!find)
        return;
    do
    {
        const std::wstring name = data.cFileName;
        // The listing's attributes are only a first filter and may be out of date by now;
        // DeletePlainFile reads them again from its handle. A failed deletion does not stop the
        // loop.
        if ((data.dwFileAttributes & kLinkOrFolder) == 0 && IsStoreIconName(name))
            DeletePlainFile(folder + name);
    } while (FindNextFileW(find.Get(), &data));
}
} // namespace software
