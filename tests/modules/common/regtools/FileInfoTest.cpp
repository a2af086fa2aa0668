// File information of fixture DLLs whose version resources are built from
// .rc files beside this test.
#include "modules/common/regtools/FileInfo.h"
#include "modules/common/regtools/RegToolsState.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace regtools;

namespace
{
std::wstring Fixture(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"testdata\\regtools\\" + name;
}

// Switches the process-wide generation and puts the former one back; previous is read in the
// initializer, before the body changes the setting.
struct GenerationScope
{
    explicit GenerationScope(int generation) : previous(GetOSGeneration()) { SetOSGeneration(generation); }
    ~GenerationScope() { SetOSGeneration(previous); }
    int previous;
};

// Fills the record with 0xCC first, so a field that GetFileInfo leaves untouched shows up as
// garbage. The empty texts and zero versions expected below therefore prove that it clears them.
// The path goes in after the fill, which would otherwise wipe it.
DWORD Examine(const std::wstring& path, FileInfo& record)
{
    memset(&record, 0xCC, sizeof(record));
    lstrcpynW(record.path, path.c_str(), kFileInfoPathLength);
    return GetFileInfo(record);
}
} // namespace

// Both the Vista-and-later functions and the older ones read the same texts.
class FileInfoTest : public testing::TestWithParam<int>
{
  protected:
    // Declared before the record, so the generation is set first and restored last, around the
    // whole test.
    GenerationScope generation{GetParam()};
    std::unique_ptr<FileInfo> record = std::make_unique<FileInfo>();
};

TEST_P(FileInfoTest, FullVersionResource)
{
    const std::wstring path = Fixture(L"regtools_fixture_full.dll");
    ASSERT_EQ(Examine(path, *record), 13u) << "twelve texts and the fixed information";
    EXPECT_STREQ(record->values[Comments], L"Fixture comments");
    EXPECT_STREQ(record->values[CompanyName], L"Altivo Test Company");
    EXPECT_STREQ(record->values[LegalTrademarks], L"No trademarks");
    EXPECT_STREQ(record->values[SpecialBuild], L"special");
    EXPECT_STREQ(record->values[OriginalFilename], L"regtools_fixture_full.dll");
    EXPECT_EQ(record->major, 1);
    EXPECT_EQ(record->minor, 2);
    EXPECT_EQ(record->build, 3);
    EXPECT_EQ(record->revision, 4);
    EXPECT_EQ(record->flags, 0u);
    EXPECT_GE(record->lastWritten.wYear, 2020);
    // The path is both input and output of the record; only its case may differ here.
    EXPECT_EQ(_wcsicmp(record->path, path.c_str()), 0);
}

TEST_P(FileInfoTest, LaterTranslationFillsTheRecordAndEarlierTextsStay)
{
    // The count covers the later translation only: five texts and the fixed information make 6,
    // though the CompanyName kept from the first is in the record as well.
    ASSERT_EQ(Examine(Fixture(L"regtools_fixture_two.dll"), *record), 6u) << "five texts of the second and the fixed";
    EXPECT_STREQ(record->values[CompanyName], L"English Company") << "kept from the first translation";
    EXPECT_STREQ(record->values[ProductName], L"Deutsches Produkt") << "the second has the same name";
    EXPECT_STREQ(record->values[InternalName], L"ZweiSprachen");
    // Neither translation sets this text, so it must have been cleared from the 0xCC fill.
    EXPECT_STREQ(record->values[Comments], L"");
    EXPECT_EQ(record->major, 5);
}

TEST_P(FileInfoTest, StringTableWithoutTranslationList)
{
    // Counted the same way, 5 stands for four texts and the fixed information.
    ASSERT_EQ(Examine(Fixture(L"regtools_fixture_notrans.dll"), *record), 5u);
    EXPECT_STREQ(record->values[CompanyName], L"Table Company");
    EXPECT_STREQ(record->values[InternalName], L"NoTranslationList");
    EXPECT_EQ(record->major, 9);
    EXPECT_EQ(record->revision, 2);
}

TEST_P(FileInfoTest, FilesWithoutVersionOrThatCannotBeOpened)
{
    TestSupport::SandboxFolder folder;
    const std::wstring plain = folder.Create(L"plain.txt", "no version resource here");
    // 1 means that the file was opened but has no version texts; the missing file below gives 0.
    // The write time is filled in the first case and zero in the second.
    EXPECT_EQ(Examine(plain, *record), 1u);
    EXPECT_GE(record->lastWritten.wYear, 2020);
    EXPECT_EQ(record->major, 0);
    EXPECT_STREQ(record->values[CompanyName], L"");

    EXPECT_EQ(Examine(folder.Path() + L"missing.dll", *record), 0u);
    EXPECT_EQ(record->lastWritten.wYear, 0);
    EXPECT_EQ(std::wstring(record->path), folder.Path() + L"missing.dll") << "the path stays";
}

TEST_P(FileInfoTest, ShortPathComesBackLong)
{
    TestSupport::SandboxFolder folder;
    const std::wstring longPath = folder.Create(L"A Long Folder Name\\version fixture copy.dll");
    // FALSE lets the copy replace a file already at that path.
    ASSERT_TRUE(CopyFileW(Fixture(L"regtools_fixture_full.dll").c_str(), longPath.c_str(), FALSE));
    const std::wstring shortPath = folder.ShortPath(L"A Long Folder Name\\version fixture copy.dll");
    // Without a short name that differs from the long one, the test would prove nothing about the
    // conversion.
    ASSERT_FALSE(shortPath.empty());
    ASSERT_NE(shortPath, longPath);
    EXPECT_EQ(Examine(shortPath, *record), 13u);
    EXPECT_EQ(_wcsicmp(record->path, longPath.c_str()), 0) << record->path;
}

// Runs each test above twice, once for every generation listed.
INSTANTIATE_TEST_SUITE_P(Generations, FileInfoTest, testing::Values(OsGeneration::kLegacy, OsGeneration::kSeven));
