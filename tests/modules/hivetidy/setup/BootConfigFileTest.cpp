// The configuration file as Hivetidy writes it, and as Bootcompact reads and
// rewrites it.
#include "modules/hivetidy/setup/BootConfigFile.h"

#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "tests/bootcompact/BootcompactFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace hivetidy;

namespace
{
// Checks the configuration file from both sides: WriteBootConfig writes a filled
// BootConfigContent, and the result is compared with a golden file and read back through NtIniFile
// and the Windows profile functions. Sample gives the content shared by the writing tests, with
// values chosen to be awkward in an ini file. The reading side then adds a key and writes the file
// back, and the values have to survive that as well. The last test checks the helpers that build
// the texts, values and registry key without any file.
BootConfigContent Sample()
{
    BootConfigContent content;
    content.sessionId = L"2026-12-15 17-45-00";
    content.hostPath = L"C:\\Program Files\\Altivo\\Altivo.exe";
    content.hostRegKey = L"SOFTWARE\\Altivo\\Altivo";
    // List order gives the two-digit number in the key names, starting at 00: the user hive
    // becomes KeyName00 and the SOFTWARE hive FileName01. Its size of -1 must come back as the
    // text "-1" under FileSizeWin01.
    content.hives = {
        {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1000", L"\\Device\\HarddiskVolume1\\Users\\u\\NTUSER.DAT", 786432},
        {L"\\REGISTRY\\MACHINE\\SOFTWARE", L"\\Device\\HarddiskVolume1\\Windows\\System32\\config\\SOFTWARE", -1},
    };
    content.programInstalled = true;
    // Only four keys have a text of their own; the lookup below answers the others with the key
    // name and " text", so a value that ends up under the wrong key shows at once.
    const std::map<std::wstring, std::wstring> texts = {
        {L"IDR_DEFRAG_EXE_START_MESSAGE",
         L"Start \u00A7_PRODUCTNAME_\u00A7 \u00A7_NAME_\u00A7, press ENTER to start or ESC to abort."},
        {L"IDR_DEFRAG_EXE_VOREVUREZ_NAME", L"Registry Compaction"},
        {L"IDR_DEFRAG_EXE_COMPLETE", L"Operation complete \u00FC."},
        {L"IDR_DEFRAG_EXE_EXIT", L"Ends with a backslash\\"},
    };
    // The placeholders in the start message are filled here: the product name with "Altivo" and
    // the other with the IDR_DEFRAG_EXE_VOREVUREZ_NAME text, which gives "Start Altivo Registry
    // Compaction, press ENTER to start or ESC to abort."
    content.translation = BuildTranslation(
        [&](const wchar_t* key) {
            const auto found = texts.find(key);
            return found == texts.end() ? std::wstring(key) + L" text" : found->second;
        },
        L"Altivo");
    content.logLevel = 12;
    content.volumes = {{L"\\Device\\HarddiskVolume1", L"C:"}};
    content.controlSet = 2;
    return content;
}

std::wstring Read(bootcompact::NtIniFile& ini, const wchar_t* section, const wchar_t* key)
{
    return bootcompact_test::Value(ini, section, key);
}
} // namespace

TEST(BootConfigFile, HivetidysFileIsTheGoldenOneAndBootcompactReadsItsValuesBeforeAndAfterItsRewrite)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"Bootcompact 2026-12-15 17-45-00.cfg");
    ASSERT_EQ(WriteBootConfig(path, Sample()), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string written = TestSupport::ReadWholeFile(path);
    EXPECT_TRUE(MatchesGolden(L"hivetidy\\boot.cfg", written));

    // These values are read before and after the rewrite. BackupStatus is not among them, because
    // the test adds it in between and it would make the two lists differ.
    const std::vector<std::pair<std::wstring, std::wstring>> keys = {
        {L"Session", L"SessionID"},
        {L"Session", L"HostRegKey"},
        {L"Session", L"Mode"},
        {L"Session", L"RequestedMode"},
        {L"Session", L"LogLevel"},
        {L"Session", L"ControlSet"},
        {L"HiveFiles", L"KeyName00"},
        {L"HiveFiles", L"FileName01"},
        {L"HiveFiles", L"FileBakName01"},
        {L"HiveFiles", L"FileSizeWin01"},
        {L"HiveFiles", L"FileSizeNt01"},
        {L"Translation", L"IDR_DEFRAG_EXE_START_MESSAGE"},
        {L"Translation", L"IDR_DEFRAG_EXE_COMPLETE"},
        {L"Translation", L"IDR_DEFRAG_EXE_EXIT"},
        {L"Translation", L"IDR_DEFRAG_EXE_RESTART"},
        {L"Volumes", L"DosName00"},
    };
    // The layer is declared outside the block because both NtIniFile objects are built on it and
    // it has to outlive them.
    bootcompact::HarnessLayer layer;
    std::vector<std::wstring> before;
    {
        // The inner block ends this reader's life before the file is opened again, so the second
        // reader takes its values from the disk and not from an object still in memory.
        bootcompact::NtIniFile ini(layer);
        ASSERT_EQ(ini.Create(path.c_str()), 4) << "Session, HiveFiles, Translation, Volumes";
        EXPECT_EQ(Read(ini, L"Session", L"SessionID"), L"2026-12-15 17-45-00");
        EXPECT_EQ(Read(ini, L"Session", L"Mode"), L"RegCompact");
        EXPECT_EQ(Read(ini, L"Session", L"ControlSet"), L"2");
        EXPECT_EQ(Read(ini, L"HiveFiles", L"FileSizeWin01"), L"-1");
        EXPECT_EQ(Read(ini, L"Translation", L"IDR_DEFRAG_EXE_START_MESSAGE"),
                  L"Start Altivo Registry Compaction, press ENTER to start or ESC to abort.");
        // The value ends in a backslash, which must neither be lost nor join the next line to this
        // one; the check of IDR_DEFRAG_EXE_RESTART covers the second half.
        EXPECT_EQ(Read(ini, L"Translation", L"IDR_DEFRAG_EXE_EXIT"), L"Ends with a backslash\\");
        EXPECT_EQ(Read(ini, L"Translation", L"IDR_DEFRAG_EXE_RESTART"), L"IDR_DEFRAG_EXE_RESTART text")
            << "the line after a value ending in a backslash stands on its own";
        before = bootcompact_test::ValuesOf(ini, keys);
        // Set takes no section name, so the section has to be selected first.
        ASSERT_GE(ini.SelectSection(L"Session"), 0);
        ASSERT_GE(ini.Set(L"BackupStatus", L"backup success"), 0);
        ASSERT_EQ(ini.WriteBack(), 0);
    }
    bootcompact::NtIniFile rewritten(layer);
    ASSERT_EQ(rewritten.Create(path.c_str()), 4);
    EXPECT_EQ(bootcompact_test::ValuesOf(rewritten, keys), before);
}

// An existing file gives ERROR_FILE_EXISTS and keeps its bytes. With programInstalled false the
// file is still written with its hives, but without Mode and without any translation.
TEST(BootConfigFile, AFileAlreadyThereIsNeverWrittenAndAnUninstalledProgramLeavesNoMode)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring taken = folder.Create(L"taken.cfg", "decoy");
    EXPECT_EQ(WriteBootConfig(taken, Sample()), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(TestSupport::ReadWholeFile(taken), "decoy");

    BootConfigContent content = Sample();
    content.programInstalled = false;
    const std::wstring path = folder.Path(L"partial.cfg");
    ASSERT_EQ(WriteBootConfig(path, content), static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t mode[64] = {};
    // The default is returned when the key is absent, and the result is its length without the
    // terminator: "<absent>" has 8 characters. An empty Mode would give 0 instead.
    EXPECT_EQ(GetPrivateProfileStringW(L"Session", L"Mode", L"<absent>", mode, 64, path.c_str()), 8u);
    EXPECT_STREQ(mode, L"<absent>");
    // A null key name asks for the names of all keys in the section, so 0 means that the section
    // has none.
    EXPECT_EQ(GetPrivateProfileStringW(L"Translation", nullptr, L"", mode, 64, path.c_str()), 0u);
    wchar_t file[256] = {};
    GetPrivateProfileStringW(L"HiveFiles", L"FileName00", L"", file, 256, path.c_str());
    EXPECT_STREQ(file, L"\\Device\\HarddiskVolume1\\Users\\u\\NTUSER.DAT");

    EXPECT_NE(WriteBootConfig(folder.Path(L"missing folder\\x.cfg"), Sample()), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(BootConfigFile, TheStartMessageNamesProductAndCompactorAndTheKeysKeepTheirOrder)
{
    ASSERT_EQ(TranslationKeys().size(), 20u);
    EXPECT_STREQ(TranslationKeys().front(), L"IDR_DEFRAG_EXE_START_MESSAGE");
    EXPECT_STREQ(TranslationKeys().back(), L"IDR_DEFRAG_EXE_RESTART");
    // The placeholders stand in the opposite order from Sample and one occurs twice, so the
    // replacement may depend neither on order nor on a single occurrence. Each other key answers
    // "Compactor", which is where the first word of the result comes from.
    const auto translation = BuildTranslation(
        [](const wchar_t* key) {
            return std::wstring(key) == L"IDR_DEFRAG_EXE_START_MESSAGE"
                       ? L"\u00A7_NAME_\u00A7 of \u00A7_PRODUCTNAME_\u00A7 (\u00A7_PRODUCTNAME_\u00A7)"
                       : L"Compactor";
        },
        L"Altivo");
    EXPECT_EQ(translation.front().second, L"Compactor of Altivo (Altivo)");
    // Quotes are added for a value ending in a backslash; plain and empty values stay bare.
    EXPECT_EQ(BootConfigValue(L"C:\\"), L"\"C:\\\"");
    EXPECT_EQ(BootConfigValue(L"plain"), L"plain");
    EXPECT_EQ(BootConfigValue(L""), L"");

    const std::wstring unknown = HostRegKey(L"");
    EXPECT_EQ(unknown.rfind(L"SOFTWARE\\", 0), 0u) << testing::PrintToString(unknown);
    EXPECT_EQ(unknown.substr(unknown.find_last_of(L'\\')), L"\\UnKnown");
    // The position comes from the key for the empty name. It fits here too because the two keys
    // differ only after their last backslash.
    EXPECT_EQ(HostRegKey(L"Altivo").substr(unknown.find_last_of(L'\\')), L"\\Altivo");
    EXPECT_EQ(unknown.find(L'%'), std::wstring::npos) << "the company word is filled in";
}
