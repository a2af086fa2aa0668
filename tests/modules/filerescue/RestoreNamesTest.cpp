/*
 * Checks the text functions that choose names for restored files: SanitizeFileName makes a
 * recorded name usable, CandidateName numbers it when it clashes, and RawCopyName appends ".bak".
 */
#include "modules/filerescue/restore/RestoreNames.h"

#include <gtest/gtest.h>

using namespace filerescue;

TEST(RestoreNames, NamesFromDiskRecordsBecomeOneSafePathComponent)
{
    // Trailing dots and spaces are dropped, so ".." ends up empty and, like an empty name, becomes
    // "_". Device names are compared without their extension.
    const struct
    {
        const wchar_t* name;
        const wchar_t* safe;
    } cases[] = {
        {L"report.txt", L"report.txt"},
        {L"..\\..\\Windows\\win.ini", L".._.._Windows_win.ini"},
        {L"a/b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
        {L"tab\there", L"tab_here"},
        {L"trailing. . ", L"trailing"},
        {L"..", L"_"},
        {L"", L"_"},
        {L"CON", L"_CON"},
        {L"nul.txt", L"_nul.txt"},
        {L"com7.log", L"_com7.log"},
        {L"console.txt", L"console.txt"},
        {L"COM0", L"COM0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeFileName(c.name), c.safe) << c.name;
}

TEST(RestoreNames, ClashesTakeParenthesesForEngineFilesAndUnderscoresForBinFiles)
{
    EXPECT_EQ(CandidateName(L"report.txt", 0, ClashStyle::Parenthesised), L"report.txt");
    EXPECT_EQ(CandidateName(L"report.txt", 2, ClashStyle::Parenthesised), L"report (2).txt");
    EXPECT_EQ(CandidateName(L"Notes.txt", 1, ClashStyle::Underscored), L"Notes_1.txt");
    // Only the last dot starts the extension, and a leading dot, as in ".profile" below, starts
    // none.
    EXPECT_EQ(CandidateName(L"a.tar.gz", 1, ClashStyle::Underscored), L"a.tar_1.gz");
    EXPECT_EQ(CandidateName(L"README", 3, ClashStyle::Parenthesised), L"README (3)");
    EXPECT_EQ(CandidateName(L".profile", 1, ClashStyle::Underscored), L".profile_1");
    EXPECT_EQ(RawCopyName(L"report.doc"), L"report.doc.bak");
}
