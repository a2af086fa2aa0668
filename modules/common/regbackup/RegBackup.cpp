// Category backups: opening a category's export file and exporting whole key
// trees or single values into it.
#include "modules/common/regbackup/RegBackup.h"

#include "modules/common/regbackup/RegExportLines.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <vector>

namespace regscrub
{
namespace
{
constexpr size_t kMaxCategoryPathChars = 2047;
// The only bits taken over from a caller's rights: they choose the 64-bit or 32-bit view of the
// registry.
constexpr REGSAM kViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;
constexpr wchar_t kWow6432Node[] = L"Wow6432Node";

bool IsUnknownRoot(HKEY root)
{
    return wcscmp(regtools::GetHKeyName(root), L"...") == 0;
}

bool SameKey(const std::wstring& first, const std::wstring& second)
{
    return first.size() == second.size() &&
           CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// A key tree is backed up whole only when every key was reported with all
// its values and sub-keys: the walk itself passes over keys it cannot open,
// so each key's counts are taken when it is reported and checked when the
// walk has left it.
class TreeExport
{
  public:
    // Keeps a reference to the writer and the bare abort pointer, so both must outlive the walk;
    // abort may be null.
    TreeExport(HKEY root, REGSAM access, RegFileWriter& writer, const std::atomic<bool>* abort)
        : m_root(root), m_access(access), m_writer(writer), m_abort(abort)
    {
    }

    static int Callback(HKEY, const wchar_t* keyPath, const wchar_t* valueName, const void* data, DWORD dataBytes,
                        DWORD valueType, unsigned flags, void* context)
    {
        auto& walk = *static_cast<TreeExport*>(context);
        // Checked before each report is handled, so the key or value that meets the abort is not
        // written. m_aborted keeps Finish from calling the tree whole.
        if (walk.m_abort && walk.m_abort->load())
        {
            walk.m_aborted = true;
            return 0;
        }
        if (flags & regtools::EnumFlags::kIsKey)
        {
            walk.EnterKey(keyPath);
        }
        else
        {
            walk.AddValue(keyPath, valueName, data, dataBytes, valueType);
        }
        return 1;
    }

    // Call once, after the enumeration has returned. A key is otherwise left only when a later key
    // outside it is reported, so the last key and its ancestors are still open here and their
    // counts unchecked.
    [[nodiscard]] bool Finish()
    {
        while (!m_open.empty())
        {
            LeaveKey();
        }
        if (!m_sawKey && !m_aborted)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: key not found for its backup");
        }
        return m_sawKey && !m_aborted && !m_incomplete && !regtools::IsStopScanRequested();
    }

  private:
    // A key the walk is still inside: the counts the registry gave on entry beside the number of
    // reports seen since. m_open holds these as a stack, each key below the one before it.
    struct OpenKey
    {
        std::wstring path;
        DWORD values = 0;
        DWORD subKeys = 0;
        DWORD seenValues = 0;
        DWORD seenSubKeys = 0;
    };

    // The backslash test keeps "A\BC" from passing as a sub-key of "A\B". An empty parent is the
    // root itself, which has every path below it. Case counts here, as both paths come from the
    // same walk.
    static bool IsBelow(const std::wstring& path, const std::wstring& parent)
    {
        return parent.empty() || (path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
                                  path[parent.size()] == L'\\');
    }

    void EnterKey(const wchar_t* keyPath)
    {
        const std::wstring path = keyPath ? keyPath : L"";
        // Leaves every key that does not contain the new one. With A, A\B and A\B\C open, A\D
        // closes C and then B, and counts as a sub-key of A.
        while (!m_open.empty() && !IsBelow(path, m_open.back().path))
        {
            LeaveKey();
        }
        if (!m_open.empty())
        {
            ++m_open.back().seenSubKeys;
        }
        m_sawKey = true;
        OpenKey key{path};
        // A key that cannot be counted still gets its section and the walk goes on, but the tree
        // no longer counts as whole.
        if (!CountEntries(path, key.values, key.subKeys))
        {
            MarkIncomplete(path, L"cannot be read");
        }
        m_writer.WriteKeySection(m_root, path.c_str());
        m_open.push_back(std::move(key));
    }

    // A value is accepted only while its own key is on top of the stack, that is, before any
    // sub-key of it is reported. Written later, it would follow another key's section line and be
    // exported under the wrong key.
    void AddValue(const wchar_t* keyPath, const wchar_t* name, const void* data, DWORD size, DWORD type)
    {
        if (m_open.empty() || m_open.back().path != keyPath)
        {
            MarkIncomplete(keyPath, L"reported a value out of order");
            return;
        }
        ++m_open.back().seenValues;
        m_writer.WriteValue(name, data, size, type);
    }

    void LeaveKey()
    {
        const OpenKey& key = m_open.back();
        const bool valuesWhole = key.seenValues == key.values;
        // The walk never enters a Wow6432Node sub-key: the 32-bit keys are
        // backed up through their own paths.
        const bool subKeysWhole =
            key.seenSubKeys == key.subKeys || (key.seenSubKeys + 1 == key.subKeys && HasWow6432Node(key.path));
        if (!valuesWhole || !subKeysWhole)
        {
            MarkIncomplete(key.path, L"changed or was not read whole");
        }
        // Must come last: key refers to the entry removed here.
        m_open.pop_back();
    }

    // Counts through the same registry view as the walk, or the two could describe different keys.
    // An empty path queries the root handle directly, which is not ours to close.
    bool CountEntries(const std::wstring& path, DWORD& values, DWORD& subKeys) const
    {
        UniqueKey opened;
        HKEY key = m_root;
        if (!path.empty())
        {
            if (RegOpenKeyExW(m_root, path.c_str(), 0, KEY_QUERY_VALUE | (m_access & kViewBits), opened.Receive()) !=
                ERROR_SUCCESS)
            {
                return false;
            }
            key = opened.Get();
        }
        return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                                nullptr, nullptr) == ERROR_SUCCESS;
    }

    // A failed open for whatever reason counts as no such key, so LeaveKey then reports the tree
    // as incomplete rather than excusing the gap.
    bool HasWow6432Node(const std::wstring& path) const
    {
        const std::wstring child = path.empty() ? std::wstring(kWow6432Node) : path + L"\\" + kWow6432Node;
        UniqueKey opened;
        return RegOpenKeyExW(m_root, child.c_str(), 0, KEY_QUERY_VALUE | (m_access & kViewBits), opened.Receive()) ==
               ERROR_SUCCESS;
    }

    void MarkIncomplete(const std::wstring& path, const wchar_t* reason)
    {
        // Set even when aborted; only the trace is left out then.
        m_incomplete = true;
        if (m_aborted)
        {
            return; // an aborted walk leaves keys unfinished on purpose
        }
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: %ls\\%ls %ls", regtools::GetHKeyName(m_root), path.c_str(),
                           reason);
    }

    HKEY m_root;
    REGSAM m_access;
    RegFileWriter& m_writer;
    const std::atomic<bool>* m_abort;
    std::vector<OpenKey> m_open;
    bool m_sawKey = false;
    bool m_aborted = false;
    bool m_incomplete = false;
};
} // namespace

// Null when the folder or category is empty, the path is too long or the file cannot be opened.
// Folder "D:\Backup" and category "Fonts" give "D:\Backup\Fonts.reg", with or without a backslash
// after the folder.
std::unique_ptr<RegFileWriter> CreateCategoryBackup(const std::wstring& folder, const wchar_t* category,
                                                    bool is64BitMachine)
{
    if (folder.empty() || !category || !*category)
    {
        return nullptr;
    }
    std::wstring path = folder;
    if (path.back() != L'\\')
    {
        path += L'\\';
    }
    path += category;
    path += L".reg";
    if (path.size() > kMaxCategoryPathChars)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: backup path too long for %ls", category);
        return nullptr;
    }
    auto writer = std::make_unique<RegFileWriter>(RegFileWriter::kCategoryBufferChars);
    if (!writer->Open(path, is64BitMachine))
    {
        return nullptr;
    }
    return writer;
}

// True only when the whole tree was read and the writer reports no failure. On false, sections
// already written stay in the file, so its presence does not prove a full backup.
bool BackupKeyTree(HKEY root, const wchar_t* key, REGSAM rights, RegFileWriter* writer, const std::atomic<bool>* abort)
{
    if (!writer || !writer->IsOpen() || IsUnknownRoot(root))
    {
        return false;
    }
    // Other rights the caller passes are dropped: the walk only reads.
    const REGSAM access = KEY_READ | (rights & kViewBits);
    TreeExport walk(root, access, *writer, abort);
    regtools::EnumerateRegistryKey(
        root, key, access, TreeExport::Callback,
        regtools::EnumFlags::kValues | regtools::EnumFlags::kKeys | regtools::EnumFlags::kRecurse, &walk);
    // The enumeration's own outcome is not used; Finish judges the walk by what was reported.
    const bool whole = walk.Finish();
    return whole && !writer->HasFailed();
}

bool BackupValue(HKEY root, const wchar_t* key, const wchar_t* name, const void* data, DWORD size, DWORD type,
                 RegFileWriter* writer)
{
    if (!writer || !writer->IsOpen())
    {
        return false;
    }
    if (IsUnknownRoot(root))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: value %ls below an unknown root is not exported",
                           name ? name : L"@");
        return false;
    }
    // The section line is written only when the writer's last value key is a different one, so a
    // run of values from one key can share a section.
    if (!SameKey(writer->lastValueKey, SectionName(root, key)))
    {
        writer->WriteKeySection(root, key);
    }
    writer->WriteValue(name, data, size, type);
    return !writer->HasFailed();
}

} // namespace regscrub
