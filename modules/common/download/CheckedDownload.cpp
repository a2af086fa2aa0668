/*
 * Downloads an installer into a fresh folder with its own access list and vouches for it until it
 * is started. Prepare makes and holds the folder, Fetch fills a new file in it, Check holds that
 * file and compares its hash, and StillChecked repeats the proof just before the start. Each step
 * relies on the state the one before left in m_heldFolders, m_path and m_file, and answers false
 * when it is missing. Release forgets the file and folder but leaves them on disk, while Discard,
 * which the destructor also calls, deletes both.
 */
#include "modules/common/download/CheckedDownload.h"

#include "foundation/paths/ShellFolders.h"
#include "foundation/web/DownloadedFile.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"

#include <windows.h>

#include <objbase.h>
#include <sddl.h>

#include <iterator>
#include <vector>

namespace
{
constexpr int kFolderTries = 8;
// StringFromGUID2 needs 39 characters, the braces and the ending NUL included, so 64 leave room.
constexpr int kGuidChars = 64;

// The owner of what this process makes (the administrators when it runs elevated), as SDDL text.
std::wstring OwnerSidText()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    (void)GetTokenInformation(token.Get(), TokenOwner, nullptr, 0, &size);
    // The first call only asks for the size. The SID that Owner points to lies in this same
    // buffer, so the buffer must outlive the conversion below.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenOwner, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner, &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// A folder's access list, not inherited from the temporary folder: full control for the owner
// and the system, reading and running for every signed-in user (the installer may start as the
// desktop's user, and the installer service reads packages), changes by nobody else.
bool MakeOwnFolder(const std::wstring& folder, const std::wstring& owner)
{
    // P keeps the temporary folder's entries from being inherited, and OICI hands these entries
    // down, so the file Fetch makes later gets the same rights without a descriptor of its own.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + owner + L")(A;OICI;FA;;;SY)(A;OICI;FRFX;;;AU)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = CreateDirectoryW(folder.c_str(), &attributes);
    // Saved across LocalFree, which may change the last error: Prepare tells an existing name from
    // a real failure by it.
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return made != FALSE;
}

} // namespace

uint64_t DownloadLimitFor(int64_t announcedBytes)
{
    return announcedBytes > 0 ? static_cast<uint64_t>(announcedBytes) : kMaxDownloadBytes;
}

std::wstring DownloadTemporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // When the buffer is too small GetTempPathW answers the size it needs, so a length above
    // MAX_PATH means that nothing usable was written.
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

CheckedDownload::~CheckedDownload()
{
    Discard();
}

bool CheckedDownload::Prepare(const std::wstring& temporaryFolder, const wchar_t* prefix, const std::wstring& fileName)
{
    // A second Prepare drops the earlier download first, so one object has at most one folder.
    Discard();
    const std::wstring owner = OwnerSidText();
    // A name that SafeFileName would change is refused rather than corrected, because it is
    // appended to the folder as it stands.
    if (temporaryFolder.empty() || owner.empty() || fileName.empty() || SafeFileName(fileName, L"") != fileName)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### no folder for %ls below %ls", fileName.c_str(),
                           temporaryFolder.c_str());
        return false;
    }
    for (int attempt = 0; attempt < kFolderTries; ++attempt)
    {
        GUID guid = {};
        wchar_t text[kGuidChars] = {};
        if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0)
            break;
        // The GUID text is 38 characters with its braces; positions 1 to 36 are taken, which
        // leaves them out. The closing backslash matters: Prepare and StillChecked join and cut
        // paths by it.
        const std::wstring folder = temporaryFolder + prefix + std::wstring(text + 1, text + 37) + L"\\";
        // Made here, so nobody else's folder or link: an existing name is another try.
        if (!MakeOwnFolder(folder, owner))
        {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        // Set before the hold, so that Discard removes the new folder when Hold fails. m_path is
        // still empty then and no file is looked for.
        m_folder = folder;
        // Held from now to the start: neither it nor a folder above it can be renamed or replaced.
        if (!m_heldFolders.Hold(folder))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### %ls cannot be held (%lu)", folder.c_str(),
                               GetLastError());
            Discard();
            return false;
        }
        m_path = folder + fileName;
        return true;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### no folder below %ls (%lu)", temporaryFolder.c_str(),
                       GetLastError());
    return false;
}

bool CheckedDownload::Fetch(CZoHTTPComunicator& http, const CString& url, INTERNET_PORT port, uint64_t limit,
                            const std::atomic<bool>* cancel)
{
    // A held m_file means the content has already been checked, so it can't be fetched over until
    // Discard or Release.
    if (!m_heldFolders.IsHeld() || m_path.empty() || m_file)
        return false;
    bool fetched = false;
    {
        // A new file only: whatever already lies at the name (a link, say) is never written through.
        const UniqueFileHandle file(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### %ls not made (%lu)", m_path.c_str(), GetLastError());
            return false;
        }
        // The flag is read once more after the transfer, so a cancel that arrives with the last
        // bytes still counts. The block ends here to close the handle: it shares nothing, and the
        // deletion below would fail while it is open.
        fetched = http.DownloadToHandle(url, file.Get(), limit, cancel, port) && !(cancel && *cancel);
    }
    if (!fetched)
        (void)DeleteFileW(m_path.c_str());
    return fetched;
}

bool CheckedDownload::Check(const std::wstring& sha256)
{
    if (!m_heldFolders.IsHeld() || m_path.empty())
        return false;
    // Held before hashing, not after: otherwise the content could change between the comparison
    // and the hold.
    m_file = HoldFileForReading(m_path);
    if (m_file && Sha256Matches(m_path, sha256))
    {
        m_hash = sha256;
        return true;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### %ls %ls", m_path.c_str(),
                       m_file ? L"does not have the service's hash" : L"cannot be held");
    // Closed first, as an open handle can block or delay the deletion. The folder stays held and
    // m_path stays set, so Fetch may be tried again.
    m_file.Reset();
    (void)DeleteFileW(m_path.c_str());
    return false;
}

bool CheckedDownload::StillChecked() const
{
    if (!m_file || !m_heldFolders.IsHeld())
        return false;
    // The folder as the file system names it now, the file through the handle held since the check.
    const UniqueFileHandle folder(
        CreateFileW(m_folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // m_folder ends with a backslash, so substr leaves just the file name: "C:\T\x-1\" and
    // "C:\T\x-1\setup.exe" give "setup.exe". Resolving the folder too makes both sides final
    // paths, so a short or linked temporary path doesn't count as a difference.
    const std::wstring expected =
        folder ? WithBackslash(FinalPathOf(folder.Get())) + m_path.substr(m_folder.size()) : std::wstring();
    const std::wstring actual = FinalPathOf(m_file.Get());
    // Case is ignored, as Windows file names do. An empty expected path, from a folder that could
    // not be opened, is a failure and never a match.
    if (expected.empty() || CompareStringOrdinal(expected.c_str(), -1, actual.c_str(), -1, TRUE) != CSTR_EQUAL)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### %ls is no longer the file checked (it lies at %ls)",
                           m_path.c_str(), actual.c_str());
        return false;
    }
    if (!Sha256Matches(m_path, m_hash))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DOWNLOAD ### %ls no longer has the checked hash", m_path.c_str());
        return false;
    }
    return true;
}

void CheckedDownload::Release()
{
    m_file.Reset();
    m_heldFolders.Release();
    m_folder.clear();
    m_path.clear();
    m_hash.clear();
}

void CheckedDownload::Discard()
{
    // Both holds go before the deletions they could block, and the file goes before the folder,
    // since RemoveDirectoryW removes only an empty one. A missing file is no warning: Fetch or
    // Check may have deleted it already.
    m_file.Reset();
    m_heldFolders.Release();
    if (!m_path.empty() && !DeleteFileW(m_path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        CrashHandlerTraceW(TraceLevel::kWarning, L"DOWNLOAD ### %ls not deleted (%lu)", m_path.c_str(), GetLastError());
    if (!m_folder.empty())
        (void)RemoveDirectoryW(m_folder.c_str());
    m_folder.clear();
    m_path.clear();
    m_hash.clear();
}
