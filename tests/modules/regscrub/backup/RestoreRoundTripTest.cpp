// The whole road of a backup: a sandbox key with values of every kind is
// exported, deleted, and put back by the restore script with the system's
// own "reg import"; afterwards it must hold exactly what it held before.
#include "modules/common/regbackup/RegBackup.h"

#include "platform/Handles.h"
#include "tests/modules/regscrub/backup/RegistrySnapshot.h"
#include "tests/modules/regscrub/backup/ValueBytes.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using regbackup_test::Differences;
using regbackup_test::Raw;
using regbackup_test::RegistrySnapshot;
using regbackup_test::Stored;
using regbackup_test::TakeSnapshot;
using regbackup_test::Units;
using regscrub::BackupKeyTree;
using regscrub::BackupValue;
using regscrub::CreateCategoryBackup;
using regscrub::RestoreBatchOptions;
using regscrub::WriteRestoreBatch;
using TestSupport::ReadWholeFile;
using TestSupport::RegistrySandbox;
using TestSupport::SandboxFolder;

namespace
{

// One value to plant and later look up. A null name and an empty one both mean the key's default
// value.
struct PlantedValue
{
    const wchar_t* key; // below the sandbox
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<PlantedValue> Planted()
{
    std::vector<BYTE> blob(40);
    for (size_t i = 0; i < blob.size(); ++i)
    {
        // The cast keeps the low byte, so the pattern wraps: index 36 gives 252, and index 37
        // gives 259, stored as 3.
        blob[i] = static_cast<BYTE>(i * 7);
    }
    // Three letters and the zero make 8 bytes; without the last one, 7 remain and the terminator
    // is cut in half. A restore that rounds to whole characters would change the size.
    std::vector<BYTE> odd = Stored(L"odd");
    odd.pop_back();
    std::wstring longText;
    // Stops at the first length of 5000 or more. Each segment carries a backslash and two quotes,
    // so characters that need escaping in a .reg file turn up all along the long text.
    for (int i = 0; longText.size() < 5000; ++i)
    {
        longText += L"segment " + std::to_wstring(i) + L" \\ \"q\" ";
    }
    // Strings with zeros inside are built with an explicit length, since a literal alone would end
    // at its first zero: "a\0b c\0\0" is 7 units with both closing zeros. The value named "@"
    // stands beside the true default value because a .reg file writes the default as a bare @, and
    // the two must not be mixed up.
    return {
        {L"Tree", nullptr, REG_SZ, Stored(L"tree default")},
        {L"Tree", L"sz", REG_SZ, Stored(L"plain \"quoted\" and \\ backslash")},
        {L"Tree", L"expand", REG_EXPAND_SZ, Stored(L"%SystemRoot%\\system32\\x.dll")},
        {L"Tree", L"multi", REG_MULTI_SZ, Units(std::wstring(L"a\0b c\0\0", 7))},
        {L"Tree", L"multi empty", REG_MULTI_SZ, Units(std::wstring(L"\0", 1))},
        {L"Tree", L"binary", REG_BINARY, blob},
        {L"Tree", L"binary empty", REG_BINARY, {}},
        {L"Tree", L"dword", REG_DWORD, Raw(DWORD{0xDEADBEEF})},
        {L"Tree", L"dword short", REG_DWORD, {0x01, 0x02}},
        {L"Tree", L"dword big endian", REG_DWORD_BIG_ENDIAN, {0x01, 0x02, 0x03, 0x04}},
        {L"Tree", L"qword", REG_QWORD, Raw(ULONGLONG{0x8877665544332211})},
        {L"Tree", L"none", REG_NONE, {0xFF, 0x00, 0x7F}},
        {L"Tree", L"none empty", REG_NONE, {}},
        {L"Tree", L"sz empty", REG_SZ, Stored(L"")},
        {L"Tree", L"sz no bytes", REG_SZ, {}},
        {L"Tree", L"sz long", REG_SZ, Stored(longText)},
        {L"Tree", L"sz odd", REG_SZ, odd},
        {L"Tree", L"sz zero inside", REG_SZ, Units(std::wstring(L"a\0b\0", 4))},
        {L"Tree", L"sz line break", REG_SZ, Stored(L"one\r\ntwo")},
        {L"Tree", L"sz no terminator", REG_SZ, Units(L"abc")},
        {L"Tree", L"back\\slash \"quote\" = [x]", REG_SZ, Stored(L"name test")},
        {L"Tree", L"@", REG_SZ, Stored(L"not the default")},
        {L"Tree", L"unicode \u00fc\u20ac", REG_SZ, Stored(L"\u00e4\u00f6\u00fc \U0001D11E")},
        {L"Tree\\Nested", L"", REG_BINARY, {0x00, 0x01}},
        {L"Tree\\Nested\\Deeper", L"x", REG_DWORD, Raw(DWORD{7})},
        {L"Tree\\Name with blank \u00fc", L"v", REG_EXPAND_SZ, Stored(L"")},
        {L"Loose", L"one", REG_SZ, Stored(L"1")},
        {L"Loose", L"two", REG_DWORD, Raw(DWORD{2})},
        {L"Loose", L"three", REG_BINARY, {3}},
    };
}

// Returns a reference into the given list, so the list must outlive it. A null planted name
// matches an empty one, and a pair that was never planted throws, which ends the test instead of
// backing up something else.
const PlantedValue& Find(const std::vector<PlantedValue>& values, const wchar_t* key, const wchar_t* name)
{
    for (const PlantedValue& value : values)
    {
        if (wcscmp(value.key, key) == 0 && wcscmp(value.name ? value.name : L"", name) == 0)
        {
            return value;
        }
    }
    throw std::logic_error("no such planted value");
}

// Hands over the planted bytes, not bytes read back from the registry, together with the full key
// path below the current user's root.
bool Backup(const RegistrySandbox& registry, const std::vector<PlantedValue>& values, const wchar_t* key,
            const wchar_t* name, regscrub::RegFileWriter* writer)
{
    const PlantedValue& value = Find(values, key, name);
    return BackupValue(HKEY_CURRENT_USER, registry.Below(key).c_str(), name, value.data.data(),
                       static_cast<DWORD>(value.data.size()), value.type, writer);
}

void DeleteSandbox(const RegistrySandbox& registry)
{
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, registry.Path().c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.Receive()) ==
        ERROR_SUCCESS)
    {
        // With no subkey named, this empties the key but leaves the key itself, which the call
        // below removes. The order matters, as RegDeleteKeyExW refuses a key that still has
        // subkeys.
        RegDeleteTreeW(key.Get(), nullptr);
    }
    RegDeleteKeyExW(HKEY_CURRENT_USER, registry.Path().c_str(), KEY_WOW64_64KEY, 0);
}

// Runs the script the way a user's double click does: the system's command
// processor, started in another folder.
DWORD RunScript(const std::wstring& script, const std::wstring& startFolder)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    // The quotes are needed because the run folder's name holds a blank. /D keeps AutoRun commands
    // set up on the machine out of the run.
    std::wstring commandLine = L"cmd.exe /D /C \"" + script + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!TestSupport::StartProcess(cmd.c_str(), commandLine.data(), false, CREATE_NO_WINDOW, startFolder.c_str(),
                                   &startup, &process))
    {
        ADD_FAILURE() << "cmd.exe did not start: " << GetLastError();
        return ~0u;
    }
    // Both handles from the process start are owned from here on, the unused thread handle
    // included.
    const UniqueHandle thread(process.hThread), child(process.hProcess);
    // A script does real work under Wine: waited for to its end, as ctest's limit catches a hang.
    EXPECT_EQ(WaitForSingleObject(child.Get(), INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = ~0u;
    GetExitCodeProcess(child.Get(), &exitCode);
    return exitCode;
}

} // namespace

TEST(RestoreRoundTrip, ScriptPutsBackEveryValueExactly)
{
    SandboxFolder folder;
    const std::wstring runFolder = folder.CreateFolder(L"Backups\\2026-12-14 12-00-00");
    const std::wstring elsewhere = folder.CreateFolder(L"elsewhere");
    RegistrySandbox registry;
    const std::vector<PlantedValue> values = Planted();
    for (const PlantedValue& value : values)
    {
        // Stops at the first value that cannot be planted, since a comparison without it would
        // prove less than the test claims.
        ASSERT_TRUE(registry.SetValue(value.key, value.name, value.type, value.data.data(),
                                      static_cast<DWORD>(value.data.size())))
            << Utf8(value.key) << " " << Utf8(value.name ? value.name : L"@");
    }
    // A key without values can be lost without any value missing; only its own snapshot entry
    // shows that.
    ASSERT_TRUE(registry.CreateKey(L"Tree\\Empty"));
    const RegistrySnapshot before = TakeSnapshot(HKEY_CURRENT_USER, registry.Path());
    // Also guards the comparison at the end: if the sandbox could not be read, both snapshots
    // would be empty and would count as equal.
    ASSERT_EQ(before.size(), 7u); // the sandbox, Tree, Nested, Deeper, Empty, the blank one, Loose

    {
        auto writer = CreateCategoryBackup(runFolder, L"RoundTrip", true);
        ASSERT_TRUE(writer);
        // Loose values around a whole tree: each goes back to its own key.
        EXPECT_TRUE(Backup(registry, values, L"Loose", L"one", writer.get()));
        EXPECT_TRUE(
            BackupKeyTree(HKEY_CURRENT_USER, registry.Below(L"Tree").c_str(), KEY_WOW64_64KEY, writer.get(), nullptr));
        // After the tree, the export has to name the Loose key again, or these two values would be
        // restored into the last key of the tree.
        EXPECT_TRUE(Backup(registry, values, L"Loose", L"two", writer.get()));
        EXPECT_TRUE(Backup(registry, values, L"Loose", L"three", writer.get()));
        // A key exported twice.
        EXPECT_TRUE(BackupKeyTree(HKEY_CURRENT_USER, registry.Below(L"Tree\\Nested").c_str(), KEY_WOW64_64KEY,
                                  writer.get(), nullptr));
        EXPECT_TRUE(writer->Flush());
        writer->Close();
    }
    {
        // A second category file in the same run.
        auto writer = CreateCategoryBackup(runFolder, L"Second", true);
        ASSERT_TRUE(writer);
        // Deeper is already in the first file, so the restore imports it from two files and must
        // still end with the same content.
        EXPECT_TRUE(BackupKeyTree(HKEY_CURRENT_USER, registry.Below(L"Tree\\Nested\\Deeper").c_str(), KEY_WOW64_64KEY,
                                  writer.get(), nullptr));
        writer->Close();
    }
    RestoreBatchOptions options;
    options.runFolder = runFolder;
    options.fileTitle = L"Restore";
    options.windowsGeneration = 2; // no question: the test answers none
    options.is64BitMachine = true;
    ASSERT_GT(WriteRestoreBatch(options), 0u);

    DeleteSandbox(registry);
    // Proves that the deletion worked; otherwise values that never went away would pass as
    // restored.
    ASSERT_TRUE(TakeSnapshot(HKEY_CURRENT_USER, registry.Path()).empty());

    // The exit code is not looked at. The registry content and the record file decide whether the
    // restore worked.
    RunScript(runFolder + L"Restore.bat", elsewhere);

    const RegistrySnapshot after = TakeSnapshot(HKEY_CURRENT_USER, registry.Path());
    for (const std::string& difference : Differences(before, after))
    {
        // Each difference becomes a failure of its own, so one run shows the whole damage.
        ADD_FAILURE() << difference;
    }
    // The script's record lands beside it, not where it was started.
    EXPECT_FALSE(ReadWholeFile(runFolder + L"Result.txt").empty());
    // A script that used a relative path for its record would leave it in the folder it was
    // started from.
    EXPECT_EQ(GetFileAttributesW((elsewhere + L"Result.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Only a yes imports. Wine 8 has no CHOICE and its command processor leaves
// the error level at 0, which the script takes as no; on Windows an
// unanswered question ends the same way after 28 seconds with the default N.
TEST(RestoreRoundTrip, ScriptThatAsksImportsNothingWithoutAYes)
{
    SandboxFolder folder;
    const std::wstring runFolder = folder.CreateFolder(L"Backups\\2026-12-14 12-00-01");
    RegistrySandbox registry;
    ASSERT_TRUE(registry.SetString(L"Asked", L"v", L"value"));
    {
        auto writer = CreateCategoryBackup(runFolder, L"Asked", true);
        ASSERT_TRUE(writer);
        EXPECT_TRUE(
            BackupKeyTree(HKEY_CURRENT_USER, registry.Below(L"Asked").c_str(), KEY_WOW64_64KEY, writer.get(), nullptr));
        writer->Close();
    }
    RestoreBatchOptions options;
    options.runFolder = runFolder;
    options.fileTitle = L"Restore";
    options.startPrompt = L"Restore now?";
    // Together with the prompt this gives a script that asks first, unlike the value 2 used above.
    options.windowsGeneration = 5;
    options.is64BitMachine = true;
    ASSERT_GT(WriteRestoreBatch(options), 0u);
    DeleteSandbox(registry);

    RunScript(runFolder + L"Restore.bat", folder.Path());

    // The key was deleted before the script ran, so it could exist here only through an import.
    EXPECT_FALSE(registry.KeyExists(L"Asked"));
    // Without an import no record is written either.
    EXPECT_EQ(GetFileAttributesW((runFolder + L"Result.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}
