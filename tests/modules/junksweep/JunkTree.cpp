/*
 * Builds the throwaway files, environment variable and registry values that the junk cleaner tests
 * work on, and reads the results back as text or bytes. The three classes with destructors tie
 * this state to a scope: the constructor sets up or records it, the destructor clears or restores
 * it. A tree publishes its root through %JUNK_TREE%, so it has to exist before a data file that
 * names this variable is scanned. The variable belongs to the process, so two trees alive at once
 * would share it.
 */
#include "tests/modules/junksweep/JunkTree.h"

#include "modules/junksweep/data/PendingDeletions.h"

#include "tests/support/ProgramFolder.h"

#include "foundation/paths/Placeholders.h"
#include "platform/PlatformString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace junksweep;

namespace JunkTest
{
namespace
{
constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// Gives plain ASCII for dumps that are compared as bytes: a character from 128 up becomes one '?',
// so names that differ only in such characters look alike.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Writes the category's line, then its subcategories, then its own files, so a nested category
// stands above the files of its parent. Each level indents by two blanks: at depth 1 the category
// starts after two and its files after four.
void Dump(const TrashCategory& category, const JunkTree& tree, int depth, std::ostringstream& out)
{
    const std::string indent(depth * 2, ' ');
    out << indent << Narrow(category.identifier) << " \"" << Narrow(category.displayName) << "\" "
        << (category.defaultActive ? "active" : "inactive") << ' ' << category.size << '\n';
    for (const TrashCategory& sub : category.subCategories)
        Dump(sub, tree, depth + 1, out);
    for (const TrashItem& item : category.items)
        out << indent << "  " << Narrow(tree.Shown(item.path)) << ' ' << Narrow(item.drive) << ' ' << item.size
            << " base " << Narrow(tree.Shown(item.Base())) << '\n';
}
} // namespace

std::wstring FixtureDataFile(const std::wstring& name)
{
    return TestSupport::ProgramFolder() + L"fixtures\\junksweep\\" + name + L".dat";
}

JunkTree::JunkTree() : m_folder(std::make_unique<TestSupport::SandboxFolder>(kFixtureRoot))
{
    // The folder is made in the initializer list, so Root() already has its final path here.
    SetEnvironmentVariableW(L"JUNK_TREE", Root().c_str());
}

JunkTree::~JunkTree()
{
    // Runs before m_folder is destroyed, so the variable does not outlive the folder it names.
    SetEnvironmentVariableW(L"JUNK_TREE", nullptr);
}

std::wstring JunkTree::Add(const std::wstring& relative, size_t size, char fill) const
{
    return m_folder->Create(relative, std::string(size, fill));
}

std::wstring JunkTree::Shown(const std::wstring& path) const
{
    // The root ends with a backslash, which keeps a sibling folder with a longer name from
    // matching, and the replacement puts that backslash back. The comparison ignores case because
    // Windows paths do.
    const std::wstring root = Root();
    if (_wcsnicmp(path.c_str(), root.c_str(), root.size()) == 0)
        return L"<tree>\\" + path.substr(root.size());
    return path;
}

PendingOperationsGuard::PendingOperationsGuard()
{
    // A call without a buffer only asks whether the value is there. The answer is kept apart from
    // the text, since an absent value and an empty one need different treatment at the end.
    DWORD bytes = 0;
    m_existed = RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingValue, RRF_RT_REG_MULTI_SZ, nullptr,
                             nullptr, &bytes) == ERROR_SUCCESS;
    m_value = Current();
}

PendingOperationsGuard::~PendingOperationsGuard()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // The length comes from size() and not from a search for a null, because a multi-string
    // carries nulls between its entries.
    if (m_existed)
        RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(m_value.data()),
                       static_cast<DWORD>(m_value.size() * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, kPendingValue);
    RegCloseKey(key);
}

std::wstring PendingOperationsGuard::Current()
{
    return ReadPendingOperationsValue();
}

std::string ReadBytes(const std::wstring& path)
{
    // Binary mode keeps line ends as they are on disk. A file that can't be opened gives an empty
    // string, the same as an empty file.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::wstring& path)
{
    // True for a folder as well, since only the presence of attributes is asked for.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string DumpCategories(const std::vector<TrashCategory>& categories, const JunkTree& tree)
{
    std::ostringstream out;
    for (const TrashCategory& category : categories)
        Dump(category, tree, 0, out);
    return out.str();
}
} // namespace JunkTest

namespace JunkTest
{
namespace
{
// Each open, create and delete of the settings key uses this same view; on 64-bit Windows a key
// written in one view of SOFTWARE is not found in the other.
constexpr REGSAM kSettingsView = KEY_WOW64_32KEY;
}

void Resize(const std::wstring& path, uint64_t size)
{
    // OPEN_EXISTING makes a missing file a test failure instead of creating it, which is why
    // AddSparse adds an empty file first.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

std::wstring AddSparse(const JunkTree& tree, const std::wstring& relative, uint64_t size)
{
    const std::wstring path = tree.Add(relative, 0);
    Resize(path, size);
    return path;
}

SettingsKeyGuard::SettingsKeyGuard()
    : m_regKey(L"AltivoTests\\Junksweep-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()))
{
    CString company(L"SOFTWARE\\%company%\\");
    ExpandPlaceholders(company);
    m_path = std::wstring(company.GetString()) + m_regKey;
}

SettingsKeyGuard::~SettingsKeyGuard()
{
    // Only the key this guard named: below it nothing else lives.
    HKEY parent = nullptr;
    // The delete call takes an open parent and a last name, so the path is cut at its last
    // backslash: "...\AltivoTests\Junksweep-12-345" opens "...\AltivoTests" and deletes
    // "Junksweep-12-345".
    const size_t slash = m_path.find_last_of(L'\\');
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | kSettingsView,
                      &parent) != ERROR_SUCCESS)
        return;
    RegDeleteKeyExW(parent, m_path.substr(slash + 1).c_str(), kSettingsView, 0);
    RegCloseKey(parent);
}

std::wstring SettingsKeyGuard::Read(const wchar_t* name) const
{
    wchar_t buffer[4096] = {};
    // One character is held back, so the zeroed buffer stays terminated. A value that doesn't fit,
    // a missing value and a missing key all read as an empty string.
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, KEY_READ | kSettingsView, &key) != ERROR_SUCCESS)
        return {};
    const LSTATUS status = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? buffer : std::wstring();
}

void SettingsKeyGuard::Write(const wchar_t* name, const std::wstring& value) const
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kSettingsView, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

int64_t SettingsKeyGuard::ReadInt64(const wchar_t* name) const
{
    // The number is stored as eight raw bytes. A missing key, a value of another type or one
    // longer than eight bytes gives -1, which a stored -1 can't be told from.
    int64_t value = 0;
    DWORD bytes = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, KEY_READ | kSettingsView, &key) != ERROR_SUCCESS)
        return -1;
    const LSTATUS status = RegGetValueW(key, nullptr, name, RRF_RT_REG_BINARY, nullptr, &value, &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? value : -1;
}
} // namespace JunkTest
