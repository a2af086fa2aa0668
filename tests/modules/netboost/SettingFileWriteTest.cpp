// How the file settings write: a read-only file is read and reported as not
// changeable but never written, and the replacement never goes through a link
// planted where its temporary file could be.
#include "modules/netboost/engine/SettingFiles.h"

#include "platform/Handles.h"
#include "tests/modules/netboost/FileSettingFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace netboost;
using NetboostTest::MakeSetting;
using NetboostTest::MappedFolders;
using TestSupport::ReadWholeFile;

namespace
{
constexpr wchar_t kTextSetting[] = L"<setting type=\"file_regex\" id=\"limit\">"
                                   L"<searchPattern>max_connections=(\\d+)</searchPattern>"
                                   L"<replacePattern>max_connections=16</replacePattern>"
                                   L"<currentValuePattern>$1</currentValuePattern><optimalValue>16</optimalValue>"
                                   L"<path csidl=\"28\" fileName=\"net.cfg\"></path></setting>";
// The nested jsonPath elements are walked from the outside in: "net" first, then its member
// "enabled". A file with false there is not optimal, as the optimal value is true.
constexpr wchar_t kJsonSetting[] = L"<setting type=\"file_json\" id=\"prediction\"><optimalValue>true</optimalValue>"
                                   L"<jsonPath name=\"net\"><jsonPath name=\"enabled\"></jsonPath></jsonPath>"
                                   L"<path csidl=\"28\" fileName=\"Preferences\"></path></setting>";
// It has no path element, unlike the other two: the file is found through the profile that the
// test's profiles.ini names.
constexpr wchar_t kFirefoxSetting[] = L"<setting type=\"firefox\" id=\"prefetch\"><settingName>network.prefetch-next"
                                      L"</settingName><optimalValue type=\"bool\">false</optimalValue></setting>";

// A failed query returns INVALID_FILE_ATTRIBUTES, which has every bit set, the read-only bit too.
// Without the first comparison a missing file would pass for a read-only one.
bool IsReadOnly(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
} // namespace

TEST(NetboostSettingFiles, AReadOnlyFileIsReadAndReportedButNeverWritten)
{
    struct Kind
    {
        const char* what;
        // Relative to the fixture's folder; the decoy's name is built from it by adding ".bak".
        const wchar_t* file;
        std::string bytes;
        const wchar_t* setting;
        const wchar_t* current;
    };
    // Each row starts from a value that differs from its optimal one, so a refusal to optimise can
    // come from the read-only mark alone and not from a file that needs no change.
    const Kind kinds[] = {
        {"text", L"Local\\net.cfg", "max_connections=4\n", kTextSetting, L"4"},
        {"JSON", L"Local\\Preferences", "{\"net\": {\"enabled\": false}}\n", kJsonSetting, L"false"},
        {"Firefox", L"Roaming\\Mozilla\\Firefox\\Profiles\\p\\prefs.js",
         "user_pref(\"network.prefetch-next\", true);\n", kFirefoxSetting, L"true"},
    };
    for (const Kind& kind : kinds)
        for (const bool fromTheStart : {true, false})
        {
            SCOPED_TRACE(testing::Message()
                         << kind.what
                         << (fromTheStart ? ", read-only from the start" : ", made read-only after the check"));
            // Made anew in each pass, so no attribute or changed byte of one pass reaches the
            // next.
            const MappedFolders folders;
            // Path=Profiles/p is relative to the folder of profiles.ini and so leads to the
            // prefs.js of the third row; the text and JSON rows do not depend on it.
            folders.folder.Create(L"Roaming\\Mozilla\\Firefox\\profiles.ini",
                                  "[Profile0]\r\nIsRelative=1\r\nPath=Profiles/p\r\nDefault=1\r\n");
            const std::wstring path = folders.folder.Create(kind.file, kind.bytes);
            const std::wstring decoy = folders.folder.Create(std::wstring(kind.file) + L".bak", kind.bytes);
            // The mark is set after Create, which has to write the bytes first.
            if (fromTheStart)
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
            auto setting = MakeSetting(kind.setting);
            ASSERT_NE(setting, nullptr);
            if (fromTheStart)
            {
                KvString current;
                EXPECT_EQ(setting->ReadCurrentValue(current, true), kRead) << "its value is shown";
                EXPECT_EQ(std::wstring(current.GetString()), kind.current);
                EXPECT_FALSE(setting->Check()) << "nothing an optimise could change";
                EXPECT_TRUE(setting->IsLocked()) << "but not optimal either";
            }
            else
            {
                // Check succeeds while the file is still writable. The mark set after it makes
                // that answer stale, so Optimize has to find out for itself that it may not write.
                EXPECT_TRUE(setting->Check());
                EXPECT_FALSE(setting->IsLocked());
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
            }
            EXPECT_FALSE(setting->Optimize());
            EXPECT_FALSE(setting->HasOriginalValue()) << "nothing changed, so nothing to put back";
            EXPECT_EQ(ReadWholeFile(path), kind.bytes);
            EXPECT_TRUE(IsReadOnly(path)) << "the mark stays";
            // Both ways in end alike: the setting that was unlocked at its first check is now
            // reported as locked too.
            EXPECT_FALSE(setting->Check());
            EXPECT_TRUE(setting->IsLocked());
            EXPECT_FALSE(setting->Reset());
            EXPECT_EQ(ReadWholeFile(path), kind.bytes);
            EXPECT_EQ(ReadWholeFile(decoy), kind.bytes);
            // Windows refuses to delete a read-only file, so the mark has to go before the folder
            // can be cleared away.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
}

TEST(NetboostSettingFiles, ALinkWhereTheTemporaryFileOnceLayIsNeverFollowed)
{
    // The planted tree: C:\Altivo\netboost-links\temp\net.cfg with a link at net.cfg.partial to a decoy.
    const std::wstring root = TestSupport::ProgramFolder() + L"netboost-links\\";
    const std::wstring file = root + L"temp\\net.cfg";
    const std::wstring decoy = root + L"outside\\partial.cfg";
    const std::string before = ReadWholeFile(file);
    // The tree outlives the test, so its starting bytes are checked before anything is written: a
    // tree left changed by a broken run stops the test here.
    ASSERT_EQ(before, "max_connections=4\n");
    ASSERT_EQ(ReadWholeFile(decoy), before);
    // The resolver ignores the folder number and answers with the planted temp folder. It captures
    // root by value, so it holds its own copy of the path.
    SetSpecialFolderResolver([root](int) { return KvString((root + L"temp\\").c_str()); });

    auto setting = MakeSetting(kTextSetting);
    EXPECT_TRUE(setting->Check());
    EXPECT_TRUE(setting->Optimize());
    EXPECT_EQ(ReadWholeFile(file), "max_connections=16\n");
    // C:\Altivo itself leads to the build's folder: final paths are compared with final paths.
    EXPECT_EQ(LowerText(FinalPath(file)), LowerText(FinalPath(root + L"temp") + L"\\net.cfg")) << "no link";
    // The reset writes the file a second time, so the checks on the link below cover both
    // replacements.
    EXPECT_TRUE(setting->Reset());
    EXPECT_EQ(ReadWholeFile(file), before);

    EXPECT_EQ(ReadWholeFile(decoy), before);
    // If the link had been replaced by a plain file or removed, its final path would no longer be
    // that of the decoy.
    EXPECT_EQ(LowerText(FinalPath(file + L".partial")), LowerText(FinalPath(decoy))) << "the link is untouched";
    WIN32_FIND_DATAW found{};
    // FindFirstFileW fails when no name matches, and the handle wrapper then tests false.
    EXPECT_FALSE(UniqueFindHandle(FindFirstFileW((root + L"temp\\~*").c_str(), &found))) << "no temporary file is left";
    // The resolver is shared state, so it is put back for the tests that follow. After it was
    // installed there are no ASSERTs, which would return early and skip this line.
    SetSpecialFolderResolver(nullptr);
}
