// Which Bootcompact image fits, where it goes, and the BootExecute list edit.
#include "modules/hivetidy/setup/BootSetupRules.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace hivetidy;

namespace
{
// Checks the set-up's decisions, which work on plain values: the image for a Windows version, the
// system folder's path, the edit of the BootExecute list, and the splitting and joining of
// multi-strings. Most tests walk a table of inputs and expected results. The image test goes
// further and reads the headers of each chosen file in the program folder, to see that it is a
// native program for the expected machine. These constants are the header values it compares with.
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kSubsystemNative = 1;

// The machine and subsystem of a PE image's headers; 0 and 0 when the bytes are no image.
std::pair<uint16_t, uint16_t> MachineAndSubsystem(const std::string& bytes)
{
    // A word that would reach past the end reads as 0, so a cut-off file gives a mismatch instead
    // of a read outside the string.
    const auto word = [&](size_t at) {
        uint16_t value = 0;
        if (at + 2 <= bytes.size())
            std::memcpy(&value, bytes.data() + at, 2);
        return value;
    };
    uint32_t header = 0;
    // The offset of the PE header takes the four bytes at 0x3C, so 0x40 bytes are the least that
    // can be read here.
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0)
        return {0, 0};
    std::memcpy(&header, bytes.data() + 0x3C, 4);
    // 24 is the signature of 4 bytes plus the file header of 20, and 70 is offset 68 plus the two
    // bytes of the subsystem. The signature needs its explicit length, since it contains zeros.
    if (header + 24 + 70 > bytes.size() || bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0)
        return {0, 0};
    // The subsystem stands at offset 68 of the optional header in both PE32 and PE32+.
    return {word(header + 4), word(header + 24 + 68)};
}
} // namespace

TEST(BootSetupRules, TheImageFollowsVersionAndBitnessAndShipsForIt)
{
    struct Case
    {
        unsigned major, minor;
        bool windows64;
        const wchar_t* image; // nullptr: none fits
        uint16_t machine;
    };
    // The edges matter most: 5.1 gets the 32-bit image even on 64-bit Windows, 5.2 gets none, 6.1
    // to 6.4 and 10.0 share the Win7 images, and 6.5 and 11.0 get none.
    const Case cases[] = {
        {5, 1, false, L"BootcompactXP_32.exe", kMachineI386},
        {5, 1, true, L"BootcompactXP_32.exe", kMachineI386},
        {5, 2, true, nullptr, 0},
        {6, 0, false, L"BootcompactVista_32.exe", kMachineI386},
        {6, 0, true, L"BootcompactVista_64.exe", kMachineAmd64},
        {6, 1, false, L"BootcompactWin7_32.exe", kMachineI386},
        {6, 3, true, L"BootcompactWin7_64.exe", kMachineAmd64},
        {6, 3, false, L"BootcompactWin7_32.exe", kMachineI386},
        {6, 4, true, L"BootcompactWin7_64.exe", kMachineAmd64},
        {6, 5, true, nullptr, 0},
        {10, 0, true, L"BootcompactWin7_64.exe", kMachineAmd64},
        {10, 0, false, L"BootcompactWin7_32.exe", kMachineI386},
        {11, 0, true, nullptr, 0},
        {4, 0, false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << (c.windows64 ? " 64-bit" : " 32-bit"));
        const wchar_t* image = BootcompactVariant(c.major, c.minor, c.windows64);
        // A null image is turned into a text first, because a std::wstring must not be made from a
        // null pointer.
        EXPECT_EQ(image ? std::wstring(image) : L"(none)", c.image ? std::wstring(c.image) : L"(none)");
        if (!image)
            continue;
        // The set-up copies the image from the module's folder: it ships there, built for that Windows.
        const std::string bytes =
            TestSupport::ReadWholeFile(TestSupport::ProgramFolder() + L"modules\\Hivetidy\\" + image);
        EXPECT_EQ(std::make_pair(c.machine, kSubsystemNative), MachineAndSubsystem(bytes));
    }
}

// Windows redirects System32 to SysWOW64 for a 32-bit process, and Sysnative is the name that gets
// round this. Only the last folder of the path is replaced, in any case and with a trailing
// backslash kept, so "System32Backup" earlier in the path stays.
TEST(BootSetupRules, A32BitProcessOn64BitWindowsReachesTheNativeSystemFolder)
{
    struct Case
    {
        const wchar_t* folder;
        bool wow64;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Windows\\system32", false, L"C:\\Windows\\system32"},
        {L"C:\\Windows\\system32", true, L"C:\\Windows\\Sysnative"},
        {L"C:\\WINDOWS\\SYSTEM32\\", true, L"C:\\WINDOWS\\Sysnative\\"},
        {L"D:\\System32Backup\\Windows\\System32", true, L"D:\\System32Backup\\Windows\\Sysnative"},
        {L"C:\\Windows\\SysWOW64", true, L"C:\\Windows\\SysWOW64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeSystemFolder(c.folder, c.wow64), c.expected) << testing::PrintToString(std::wstring(c.folder));
}

TEST(BootSetupRules, TheBootExecuteListGetsOneEntryOrStaysAsItWas)
{
    const std::wstring entry = BootExecuteEntry(L"2026-12-15 17-45-00");
    ASSERT_EQ(entry, L"Bootcompact.exe Bootcompact 2026-12-15 17-45-00.cfg");
    const std::wstring older = L"Bootcompact.exe Bootcompact 2026-01-02 03-04-05.cfg";
    const std::wstring check = L"autocheck autochk *";
    using List = std::vector<std::wstring>;
    struct Case
    {
        const char* what;
        List list;
        BootExecuteEdit result;
        List expected;
    };
    // Each string and the list end with a terminator: 4095 characters in all.
    const std::wstring longText(4095 - 3 - entry.size(), L'x');
    // The entry has 51 characters, so longText has 4041. Joined, that is 4041 + 1 + 51 + 1 + 1 =
    // 4095 characters, which is accepted; one more x makes 4096 and is refused. An older entry
    // counts as one only when the string starts with the program's name, so a leading space or
    // "Bootcompact2.exe" is left alone.
    const Case cases[] = {
        {"disk check first, entry after it", {check}, BootExecuteEdit::kAdded, {check, entry}},
        {"an older entry replaced", {check, older, L"other"}, BootExecuteEdit::kAdded, {check, L"other", entry}},
        {"any case", {L"BOOTCOMPACT.EXE old.cfg", check}, BootExecuteEdit::kAdded, {check, entry}},
        {"a lookalike stays",
         {L"Bootcompact2.exe x", L" Bootcompact.exe x"},
         BootExecuteEdit::kAdded,
         {L"Bootcompact2.exe x", L" Bootcompact.exe x", entry}},
        {"two older entries", {older, check, older}, BootExecuteEdit::kSecondEntry, {older, check, older}},
        {"empty", {}, BootExecuteEdit::kEmptyList, {}},
        {"one character below the limit", {longText}, BootExecuteEdit::kAdded, {longText, entry}},
        {"at the limit", {longText + L"x"}, BootExecuteEdit::kTooLong, {longText + L"x"}},
    };
    for (const Case& c : cases)
    {
        // The function edits the list in place, so it gets a copy; the refused cases then show
        // that the copy was not touched.
        List list = c.list;
        EXPECT_EQ(AddBootExecuteEntry(list, entry), c.result) << c.what;
        EXPECT_TRUE(list == c.expected) << c.what << ": " << list.size() << " strings";
    }
}

TEST(BootSetupRules, MultiStringsSplitSafelyAndJoinWithTheirTerminators)
{
    const wchar_t stored[] = L"a\0bc\0\0ignored\0";
    // The count, not the content, bounds the reading: with 6 characters the list ends at the
    // double terminator, and with 4 the last string simply ends where the count does.
    EXPECT_EQ(SplitMultiString(stored, 6), (std::vector<std::wstring>{L"a", L"bc"}));
    EXPECT_EQ(SplitMultiString(stored, 4), (std::vector<std::wstring>{L"a", L"bc"})) << "no final terminator";
    EXPECT_TRUE(SplitMultiString(stored, 0).empty());
    EXPECT_TRUE(SplitMultiString(nullptr, 5).empty());
    EXPECT_EQ(JoinMultiString({L"a", L"bc"}), std::wstring(L"a\0bc\0\0", 6));
}
