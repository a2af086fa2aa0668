/*
 * Runs the junk cleaner module without a host, through the sequence of check, tick changes and
 * resolve, and compares its details, level, settings, report and the files left on disk. Each test
 * gets its own file tree, settings key and fixed clock from the fixture, and NewModule points a
 * module at them. A check has to come first, because the ticks and the resolve work on the list it
 * made. Modules are local to the test bodies, so they save into the settings key before the
 * fixture removes it.
 */
#include "tests/modules/junksweep/JunkTree.h"

#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "foundation/identity/LoggerBinding.h"

#include <gtest/gtest.h>

using namespace JunkTest;
using namespace junksweep;

namespace
{
// Half of 1073741824 bytes, so one such file stands for a level of 50 and two for 100.
constexpr uint64_t kHalfGiB = 536870912;
constexpr int64_t kSolveTime = 1765000000;

class JunkModuleTest : public ::testing::Test
{
  protected:
    JunkModuleTest() : m_system(FixedTime()) {}

    static JunkSystem FixedTime()
    {
        // Just the clock is replaced; the other members keep what a default JunkSystem gives them.
        JunkSystem system;
        system.now = [] { return kSolveTime; };
        return system;
    }

    std::unique_ptr<CJunksweepCheckModule> NewModule() const
    {
        auto module = std::make_unique<CJunksweepCheckModule>();
        // Two modules made in one test share this key, which is how the second one finds the ticks
        // of the first.
        module->SetSettingsRegKey(m_settings.RegKey());
        module->GetData().SetDataFilePath(FixtureDataFile(L"vidararid"));
        return module;
    }

    std::wstring Details(CJunksweepCheckModule& module) const
    {
        // One line per category with its files behind it, for example "big [x]
        // <tree>\Big\a.tmp[x]". The index -1 stands for the level itself: as the entry it counts
        // the categories, as the sub-entry it means the category and not one of its files.
        std::wstring text;
        CCheckDetails& details = module.GetDetails();
        for (int32_t entry = 0; entry < details.GetCount(-1, false); ++entry)
        {
            text += details.GetName(entry, -1, false) + (details.IsActive(entry, -1, false) ? L" [x]" : L" [ ]");
            for (int32_t sub = 0; sub < details.GetCount(entry, false); ++sub)
                text += L" " + m_tree.Shown(details.GetName(entry, sub, false)) +
                        (details.IsActive(entry, sub, false) ? L"[x]" : L"[ ]");
            text += L"\n";
        }
        return text;
    }

    JunkTree m_tree;
    SettingsKeyGuard m_settings;
    SystemGuard m_system;
};

std::wstring ReadWide(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    std::wstring text;
    // The bytes FF FE mark UTF-16 text: they are skipped and the rest is taken two bytes at a
    // time, so FF FE 41 00 gives "A". Without the mark each byte becomes one character.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    else
        text.assign(bytes.begin(), bytes.end());
    return text;
}
} // namespace

// The user's ticks on categories outlive the module object; an untouched
// category follows the data file's default.
TEST_F(JunkModuleTest, TicksAreKeptAsTokensInTheSettings)
{
    const std::wstring big = m_tree.Add(L"Big\\a.tmp", 10);
    const std::wstring small = m_tree.Add(L"Small\\s.tmp", 3);
    {
        auto module = NewModule();
        module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        EXPECT_EQ(Details(*module), L"big [x] <tree>\\Big\\a.tmp[x]\nsmall [ ] <tree>\\Small\\s.tmp[ ]\n");
        // Entry 0 is "big" and entry 1 is "small", in the order of the details above, so both
        // defaults are turned round.
        module->GetDetails().SetActive(false, 0, -1, false);
        module->GetDetails().SetActive(true, 1, -1, false);
    } // saved when the object ends
    EXPECT_EQ(m_settings.Read(CJunksweepCheckModule::kActiveValue), L"##small##");
    EXPECT_EQ(m_settings.Read(CJunksweepCheckModule::kInactiveValue), L"##big##");

    auto module = NewModule();
    module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // The files carry the tick of their category, although only the categories were changed.
    EXPECT_EQ(Details(*module), L"big [ ] <tree>\\Big\\a.tmp[ ]\nsmall [x] <tree>\\Small\\s.tmp[x]\n");
    EXPECT_EQ(module->GetCategoryState(L"big"), CJunksweepCheckModule::kCategoryUnticked);
    // "neither" stands in neither of the two lists, which is a state of its own beside ticked and
    // unticked.
    EXPECT_EQ(module->GetCategoryState(L"neither"), CJunksweepCheckModule::kCategoryUntouched);
    module->SetCategoryState(L"big", CJunksweepCheckModule::kCategoryTicked);
    // The module is still alive, so SetCategoryState has saved at once. Each token has its own
    // pair of "##", hence four signs where two tokens meet, and "big" has moved behind "small"
    // from the other list.
    EXPECT_EQ(m_settings.Read(CJunksweepCheckModule::kActiveValue), L"##small####big##");
    EXPECT_EQ(m_settings.Read(CJunksweepCheckModule::kInactiveValue), L"");
    DeleteFileW(big.c_str());
    DeleteFileW(small.c_str());
}

// Level: bytes / 1 GiB x 100 of the ticked categories, with the size in the
// statistics' second value.
TEST_F(JunkModuleTest, LevelFollowsTheTickedBytes)
{
    const std::wstring first = AddSparse(m_tree, L"Big\\half-1.bin", kHalfGiB);
    auto module = NewModule();
    module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // 536870912 / 1073741824 x 100 = 50.
    EXPECT_DOUBLE_EQ(module->GetResultLevel(kModuleItself), 50.0);
    wchar_t details[128] = {};
    module->GetResultDetails(details, 128, kModuleItself);
    EXPECT_EQ(std::wstring(details), L"0#536870912#0#0#0#0#0#0");

    const std::wstring second = AddSparse(m_tree, L"Big\\half-2.bin", kHalfGiB);
    // The second file counts only after another check; both halves then make 1 GiB and the level
    // 100.
    module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    EXPECT_DOUBLE_EQ(module->GetResultLevel(kModuleItself), 100.0);
    module->GetDetails().SetActive(false, 0, -1, false);
    // Works the level out again from the changed tick without another walk over the disk; with
    // "big" unticked no bytes are left to count.
    module->UpdateResult();
    EXPECT_DOUBLE_EQ(module->GetResultLevel(kModuleItself), 0.0);
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
}

// A resolve deletes exactly the ticked files of the last check, reports the
// bytes that really left the disk, saves the details and the time.
TEST_F(JunkModuleTest, ResolveDeletesTheTickedFilesOfTheLastCheck)
{
    const std::wstring ticked = m_tree.Add(L"Big\\a.tmp", 1000);
    const std::wstring unticked = m_tree.Add(L"Big\\b.tmp", 2000);
    auto module = NewModule();
    module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // Entry 0, sub-entry 1 is b.tmp, the second file of "big"; the category itself stays ticked.
    module->GetDetails().SetActive(false, 0, 1, false);
    const std::wstring lateArrival = m_tree.Add(L"Big\\c.tmp", 5); // not in the last check

    module->ExecuteResolve(0);

    EXPECT_FALSE(FileExists(ticked));
    EXPECT_TRUE(FileExists(unticked));
    EXPECT_TRUE(FileExists(lateArrival));
    // c.tmp is missing here too: the resolve takes a.tmp out of the list but doesn't scan again.
    // b.tmp is shown ticked, so unticking it held for that resolve only.
    EXPECT_EQ(Details(*module), L"big [x] <tree>\\Big\\b.tmp[x]\n");
    EXPECT_EQ(m_settings.ReadInt64(CJunksweepCheckModule::kLastSolveValue), kSolveTime);
    const std::wstring report = ReadWide(module->GetReportFilePath().GetString());
    // 1000 bytes and one file, from a.tmp alone; the 2000 bytes of b.tmp don't enter the sum.
    EXPECT_NE(report.find(L"IDS_REPORT_RESULT 1000 Byte 1"), std::wstring::npos) << report;
    EXPECT_NE(report.find(L"IDS_REPORT_DELETED " + ticked), std::wstring::npos) << report;
    DeleteFileW(unticked.c_str());
    DeleteFileW(lateArrival.c_str());
}

// Mode 2 keeps to the drive restriction; the report-only flag holds for one resolve.
TEST_F(JunkModuleTest, DriveRestrictionAndReportOnly)
{
    const std::wstring file = m_tree.Add(L"Big\\a.tmp", 10);
    auto module = NewModule();
    module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // The tree lies on C:, so this filter leaves nothing to delete although the file is ticked.
    module->SetDriveFilter(L"D:\\");
    module->ExecuteResolve(CJunksweepCheckModule::kResolveModeDrive);
    EXPECT_TRUE(FileExists(file));

    module->SetDriveFilter(L"C:\\");
    module->SetReportOnly(true);
    module->ExecuteResolve(CJunksweepCheckModule::kResolveModeDrive);
    EXPECT_TRUE(FileExists(file));
    // The resolve has cleared the flag by itself, so the next one deletes for real.
    EXPECT_FALSE(module->IsReportOnly());
    // The filter, unlike the flag, still holds, and the list of the single check at the top still
    // has the file after two resolves that left it alone.
    module->ExecuteResolve(CJunksweepCheckModule::kResolveModeDrive);
    EXPECT_FALSE(FileExists(file));
}
