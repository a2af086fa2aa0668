// The shipped texts against what the shipped modules look up. A module looks a
// text up in its own section, then in the section of the program that loaded
// it, then in [general]; the same module runs in the main program and in the
// tray, whose sections differ. host_probe, copied under each program's name
// into a copy of the shipped modules and texts, creates and destroys every
// module once, as both programs do at their start and stop; each text not
// found leaves its line in the trace log.
#include "tests/support/BundleInstallation.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The trace lines of texts not found.
std::string MissingTextLines(const std::wstring& trace)
{
    std::string lines;
    size_t start = 0;
    while (start < trace.size())
    {
        size_t end = trace.find(L'\n', start);
        if (end == std::wstring::npos)
            end = trace.size();
        std::wstring line = trace.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.find(L"LoadLocalizedString ## ERROR") != std::wstring::npos)
            lines += Ascii(line) + "\n";
        start = end + 1;
    }
    return lines;
}

TEST(ShippedTexts, EveryShippedModuleFindsItsTextsInBothPrograms)
{
    for (const wchar_t* program : {L"Altivo.exe", L"Vidararid.exe"})
    {
        SCOPED_TRACE(Ascii(program));
        BundleInstallation install(L"Norviclean");
        InstallFixture& fixture = install.Fixture();
        fixture.CopyFromProgramFolder(L"host_probe.exe", program);
        for (const wchar_t* part : {L"modules", L"language", L"ZoStyler.dll", L"RuVizuva.dll"})
            fixture.CopyFromProductInstallation(part);

        const std::wstring answer = fixture.PathOf(L"answer.txt");
        EXPECT_EQ(fixture.Run(program, {answer, L"modules"}), L"");
        EXPECT_EQ(fixture.ReadText(L"answer.txt"), L"created");
        EXPECT_EQ(MissingTextLines(fixture.TraceLog()), "");
    }
}
} // namespace
