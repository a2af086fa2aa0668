// Deciding whether a file named in a registry value exists, through every
// reading the value may mean, and whether a miss is proven.
#include "modules/common/regtools/FilePaths.h"

#include "modules/common/regtools/PathFolders.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/TextRoutines.h"

#include "foundation/system/Environment.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace regtools
{
namespace
{
// The least room of a reading; a longer text gets room for all of it.
constexpr size_t kWorkLength = 2048;
constexpr int kArgumentRounds = 4;

bool StartsWithFolder(const wchar_t* path, const std::wstring& folder)
{
    return !folder.empty() && ComparePrefixNoCase(path, folder.c_str()) == 0;
}

// Puts to in place of the leading from; false (path unchanged) when it does
// not start with from or the result would not fit.
bool ReplaceFolder(wchar_t* path, size_t maxLength, const std::wstring& from, const std::wstring& to)
{
    if (!StartsWithFolder(path, from))
    {
        return false;
    }
    const std::wstring replaced = to + (path + from.size());
    if (replaced.size() >= maxLength)
    {
        return false;
    }
    wmemcpy(path, replaced.c_str(), replaced.size() + 1);
    return true;
}

// Failures that say only "this name is not there".
bool IsPlainMiss(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_PATHNAME;
}

thread_local DriveTypeMemory* t_driveTypes = nullptr;

bool IsNotFound(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One resolution: the work text and the passes over it.
class Resolver
{
  public:
    Resolver(const wchar_t* path, bool nativeFirst)
        : m_capacity(std::max(kWorkLength, wcslen(path) + 1 + MAX_PATH)), m_buffer(m_capacity, L'\0'),
          m_work(m_buffer.data()), m_nativeFirst(nativeFirst)
    {
        wmemcpy(m_work, path, wcslen(path));
    }

    bool Run()
    {
        if (AsWritten() || LongNames() || Prefixes() || Arguments())
        {
            return true;
        }
        // A cut that named nothing may still name something once its long
        // names, prefixes and views are applied.
        for (int tries = kArgumentRounds; m_cutMade && --tries > 0;)
        {
            if (LongNames() || Prefixes() || Arguments())
            {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] const wchar_t* Work() const { return m_work; }
    // The reading before any argument was cut off.
    [[nodiscard]] const wchar_t* Uncut() const { return m_uncut.c_str(); }
    [[nodiscard]] bool HasDoubt() const { return m_probe.HasDoubt(); }

  private:
    bool Redirected(bool nativeFirst)
    {
        return CheckFileRedirected(m_work, m_capacity, nativeFirst, m_probe) != INVALID_FILE_ATTRIBUTES;
    }

    bool AsWritten()
    {
        if (m_work[0] == L'"')
        {
            if (wchar_t* closing = const_cast<wchar_t*>(FindFirstChar(m_work + 1, L'"')))
            {
                *closing = 0;
            }
        }
        TrimText(m_work);
        if (m_probe.Exists(m_work))
        {
            return true;
        }
        FixDriveColon(m_work);
        const std::wstring expanded = ExpandEnvironment(m_work);
        if (expanded.size() < m_capacity)
        {
            wmemcpy(m_work, expanded.c_str(), expanded.size() + 1);
        }
        return Redirected(m_nativeFirst);
    }

    bool LongNames()
    {
        if (FindFirstChar(m_work, L'~'))
        {
            std::vector<wchar_t> longPath(m_capacity, L'\0');
            const DWORD length = GetLongPathNameW(m_work, longPath.data(), static_cast<DWORD>(m_capacity));
            if (length > 0 && length < m_capacity)
            {
                wmemcpy(m_work, longPath.data(), length + 1);
            }
        }
        return Redirected(!m_nativeFirst);
    }

    bool Prefixes()
    {
        const PathFolders& folders = GetPathFolders();
        wchar_t systemFolder[MAX_PATH] = {};
        GetSystemFolder(systemFolder, MAX_PATH, true);
        const struct
        {
            const wchar_t* prefix;
            const wchar_t* replacement;
        } prefixes[] = {
            {L"\\SystemRoot\\", folders.windowsDir.c_str()},
            {L"SystemRoot\\", folders.windowsDir.c_str()},
            {L"System32\\", systemFolder},
            {L"\\System32\\", systemFolder},
            {L"\\??\\", L""},
        };
        for (const auto& entry : prefixes)
        {
            if (ReplaceFolder(m_work, m_capacity, entry.prefix, entry.replacement))
            {
                break;
            }
        }
        if (m_probe.Exists(m_work))
        {
            return true;
        }
        if (RunningOn64BitWindows() && RunningUnderWow64() && StartsWithFolder(m_work, folders.dotNetDir) &&
            ReplaceText(m_work, L"\\Microsoft.NET\\Framework", L"\\Microsoft.NET\\Framework64", false, m_capacity))
        {
            return m_probe.Exists(m_work);
        }
        return false;
    }

    bool Arguments()
    {
        if (!m_uncutSaved)
        {
            m_uncut = m_work;
            m_uncutSaved = true;
        }
        const int cuts = StripCommandArguments(m_work, m_probe);
        m_cutMade = cuts > 0;
        if (m_cutMade && m_probe.Exists(m_work))
        {
            return true;
        }
        if (!IsAbsoluteOrRelativePath(m_work))
        {
            std::vector<wchar_t> found(m_capacity, L'\0');
            const DWORD length =
                SearchPathW(nullptr, m_work, nullptr, static_cast<DWORD>(m_capacity), found.data(), nullptr);
            if (length > 0 && length < m_capacity)
            {
                wmemcpy(m_work, found.data(), length + 1);
            }
        }
        return m_probe.Exists(m_work) || Redirected(m_nativeFirst);
    }

    size_t m_capacity;
    std::vector<wchar_t> m_buffer;
    wchar_t* m_work;
    bool m_nativeFirst;
    bool m_cutMade = false;
    std::wstring m_uncut;
    bool m_uncutSaved = false;
    ExistenceProbe m_probe;
};

// A reading whose front part is an existing file followed by more text is a
// command line whose arguments could not be told apart ("app.exe -f \cfg",
// "icon.ico,-101"): the file it names may well be there.
bool HasExistingFileBeforeArguments(const wchar_t* reading)
{
    const size_t length = wcslen(reading);
    for (size_t at = 3; at < length; ++at)
    {
        const wchar_t c = reading[at];
        if (c != L' ' && c != L',' && c != L'\\')
        {
            continue;
        }
        std::wstring front(reading, at);
        while (!front.empty() && front.back() == L' ')
        {
            front.pop_back();
        }
        const DWORD attributes = GetFileAttributesW(front.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
        {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            {
                return true;
            }
        }
        else if (!IsPlainMiss(GetLastError()))
        {
            return true; // cannot tell: count it as there
        }
    }
    return false;
}
// A junction, directory link or mount point on the way may lead to a volume
// that is not there now (a disk unplugged, a share offline): what lies
// behind it is not proven missing. The same holds when the volume that
// finally holds the path is not a present, fixed one.
bool PassesThroughLinkOrOtherVolume(const wchar_t* path)
{
    const std::wstring full(path);
    std::wstring deepest;
    for (size_t at = full.find(L'\\', 3); at != std::wstring::npos; at = full.find(L'\\', at + 1))
    {
        const std::wstring ancestor = full.substr(0, at);
        const DWORD attributes = GetFileAttributesW(ancestor.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            break; // nothing deeper can exist
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        {
            return true;
        }
        deepest = ancestor + L"\\";
    }
    if (deepest.empty())
    {
        return false; // only the drive root exists: its type was tested
    }
    std::vector<wchar_t> volume(deepest.size() + MAX_PATH, L'\0');
    if (!GetVolumePathNameW(deepest.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
    {
        return true;
    }
    return DriveTypeOfRoot(volume.data()) != DRIVE_FIXED;
}

} // namespace

DriveTypeMemory::DriveTypeMemory() : m_outer(t_driveTypes)
{
    t_driveTypes = this;
}

DriveTypeMemory::~DriveTypeMemory()
{
    t_driveTypes = m_outer;
}

UINT DriveTypeOfRoot(const wchar_t* root)
{
    DriveTypeMemory* memory = t_driveTypes;
    const wchar_t letter = root ? static_cast<wchar_t>(root[0] | 0x20) : 0;
    const bool plainRoot = letter >= L'a' && letter <= L'z' && root[1] == L':' && root[2] == L'\\' && root[3] == 0;
    if (!memory || !plainRoot)
    {
        return GetDriveTypeW(root);
    }
    UINT& known = memory->m_types[letter - L'a'];
    if (known == 0)
    {
        known = GetDriveTypeW(root) + 1;
    }
    return known - 1;
}

bool IsUnmappedRedirectedPath(const wchar_t* path, unsigned short nativeMachine)
{
    if (!path || CanMapRedirectedFolders(nativeMachine))
    {
        return false;
    }
    const PathFolders& f = GetPathFolders();
    for (const std::wstring* folder : {&f.systemDir, &f.nativeSystemDir, &f.wowSystemDir, &f.nativeProgramDir,
                                       &f.wowProgramDir, &f.nativeCommonDir, &f.wowCommonDir})
    {
        if (StartsWithFolder(path, *folder))
        {
            return true;
        }
    }
    return false;
}

bool ExistenceProbe::DriveMayBeTouched(const wchar_t* path)
{
    // A path on a drive that is not a fixed one is never touched: an empty
    // optical or card drive would ask the user to insert a disk.
    const wchar_t* p = ComparePrefix(path, L"\\\\?\\") == 0 ? path + 4 : path;
    const wchar_t letter = static_cast<wchar_t>(p[0] | 0x20);
    if (letter < L'a' || letter > L'z' || p[1] != L':')
    {
        return true;
    }
    const size_t index = static_cast<size_t>(letter - L'a');
    if (m_driveTypes[index] == 0)
    {
        const wchar_t root[] = {p[0], L':', L'\\', 0};
        const UINT type = DriveTypeOfRoot(root);
        m_driveTypes[index] = static_cast<unsigned char>(type == DRIVE_FIXED || type == DRIVE_RAMDISK ? 1 : 2);
    }
    return m_driveTypes[index] == 1;
}

DWORD ExistenceProbe::Attributes(const wchar_t* path)
{
    if (!DriveMayBeTouched(path))
    {
        m_doubt = true;
        SetLastError(ERROR_NOT_READY);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES && !IsPlainMiss(GetLastError()))
    {
        m_doubt = true;
    }
    return attributes;
}

DWORD CheckFileRedirected(wchar_t* path, size_t maxLength, bool nativeFirst, ExistenceProbe& probe)
{
    if (!path || !*path)
    {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (!RunningOn64BitWindows())
    {
        return probe.Attributes(path);
    }
    const std::wstring previous(path);
    const PathFolders& f = GetPathFolders();
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    auto test = [&] { return (attributes = probe.Attributes(path)) != INVALID_FILE_ATTRIBUTES; };
    auto replaceAndTest = [&](const std::wstring& from, const std::wstring& to) {
        return ReplaceFolder(path, maxLength, from, to) && test();
    };
    bool found = false;
    if (nativeFirst)
    {
        found =
            replaceAndTest(f.systemDir, f.nativeSystemDir) ||
            (StartsWithFolder(path, f.wowSystemDir) && (test() || replaceAndTest(f.wowSystemDir, f.nativeSystemDir))) ||
            replaceAndTest(f.wowProgramDir, f.nativeProgramDir) || replaceAndTest(f.wowCommonDir, f.nativeCommonDir) ||
            test();
    }
    else
    {
        found = test() || replaceAndTest(f.systemDir, f.wowSystemDir) ||
                replaceAndTest(f.nativeSystemDir, f.wowSystemDir) || replaceAndTest(f.wowSystemDir, f.systemDir) ||
                replaceAndTest(f.systemDir, f.nativeSystemDir) || replaceAndTest(f.nativeProgramDir, f.wowProgramDir) ||
                replaceAndTest(f.nativeCommonDir, f.wowCommonDir) || test();
    }
    if (!found)
    {
        wmemcpy(path, previous.c_str(), previous.size() + 1);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

DWORD CheckFileRedirected(wchar_t* path, size_t maxLength, bool nativeFirst)
{
    ExistenceProbe probe;
    return CheckFileRedirected(path, maxLength, nativeFirst, probe);
}

FileResolution ClassifyUnresolvedPath(const wchar_t* reading)
{
    if (!reading)
    {
        return FileUnknown;
    }
    // "\\?\C:\..." is a plain drive path in its long form.
    const wchar_t* path = reading;
    if (ComparePrefix(path, L"\\\\?\\") == 0 && GetPathKind(path + 4) == PathKind::kDriveRooted)
    {
        path += 4;
    }
    if (path[0] == L'"' || GetPathKind(path) != PathKind::kDriveRooted)
    {
        return FileUnknown; // relative, UNC, device or no path at all
    }
    for (const wchar_t* c = path + 3; *c; ++c)
    {
        // Left-over variables, switches, quotes, wildcards or a second drive:
        // not a plain path.
        if (*c < L' ' || wcschr(L"%\"<>|?*/:", *c))
        {
            return FileUnknown;
        }
    }
    const wchar_t root[] = {path[0], L':', L'\\', 0};
    if (DriveTypeOfRoot(root) != DRIVE_FIXED)
    {
        return FileUnknown; // absent, removable, network, optical or RAM drive
    }
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || !IsNotFound(GetLastError()))
    {
        return FileUnknown;
    }
    if (PassesThroughLinkOrOtherVolume(path) || IsUnmappedRedirectedPath(path, GetNativeMachine()))
    {
        return FileUnknown;
    }
    return HasExistingFileBeforeArguments(path) ? FileUnknown : FileMissing;
}

FileResolution ResolveFilePath(wchar_t* path, size_t maxLength, bool nativeFirst, bool longName)
{
    if (!path)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegTools: ResolveFilePath without a path");
        return FileUnknown;
    }
    if (!*path)
    {
        return FileUnknown; // names nothing, so nothing is missing
    }
    Resolver resolver(path, nativeFirst);
    if (resolver.Run())
    {
        // The long name costs a millisecond a file under some systems: only
        // for callers that use it.
        std::wstring found = resolver.Work();
        if (longName)
        {
            std::vector<wchar_t> longPath(found.size() + MAX_PATH + 1, L'\0');
            const size_t length = GetLongPath(found.c_str(), longPath.data(), longPath.size());
            found.assign(longPath.data(), length);
        }
        if (maxLength > 0 && found.size() < maxLength)
        {
            wmemcpy(path, found.c_str(), found.size() + 1);
        }
        return FileFound;
    }
    // A cut may have taken a blank inside the file name for the start of the
    // arguments; the text as it stood before the cuts decides that.
    if (resolver.HasDoubt() || HasExistingFileBeforeArguments(resolver.Uncut()))
    {
        return FileUnknown;
    }
    return ClassifyUnresolvedPath(resolver.Work());
}

} // namespace regtools
