/*
 * Fills an install fixture with the skin files, builds the text section for check rows, and turns
 * answers and tracker logs into lists a test can compare. TrackerLabels splits its files through
 * AnswerLines, so both treat line ends alike.
 */
#include "tests/support/WindowFixtures.h"

#include "tests/support/LineMatch.h"

#include <filesystem>

namespace TestSupport
{
namespace
{
// Carriage returns are dropped, so "a\r\nb" becomes "a\nb"; other characters keep only their low
// byte, which leaves ASCII unchanged.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        if (c != L'\r')
            out += static_cast<char>(c);
    return out;
}
} // namespace

void CopySkin(InstallFixture& fixture)
{
    for (const wchar_t* file :
         {L"all.png", L"logo.png", L"styles.ini", L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        fixture.CopyFromProgramFolder(std::wstring(L"grafix\\") + file, std::wstring(L"grafix\\") + file);
    fixture.CopyFromProgramFolder(L"ZoStyler.dll", L"ZoStyler.dll");
}

std::wstring CheckRowTexts(const std::wstring& section)
{
    return L"[" + section +
           L"]\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_AUTOMATIC=Automatic functions\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_MANUAL=Manual functions\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_FUNCTION=Function\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_LEVEL=Level\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_PROBLEMS=Problems\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_ACTION=Action\r\n"
           L"IDS_PRODUCTCTRL_HEADLINE_DETAILS=Details\r\n"
           L"IDS_PRODUCTCTRL_BTNSOLVE_ALL=Solve all\r\n"
           L"IDS_PRODUCTCTRL_BTNSCAN=Scan all\r\n"
           L"IDS_PRODUCTCTRL_BTNCANCEL=Cancel\r\n";
}

std::vector<std::string> AnswerLines(const std::wstring& answer)
{
    return SplitLines(Narrow(answer));
}

// For "Scan|Start" the line "T TrackEvent Scan|Start|Full|1" yields "Full"; the '|' ending the
// prefix keeps "Started" out. Labels follow the line order within a file, but directory_iterator
// promises no order among files.
std::vector<std::string> TrackerLabels(const InstallFixture& fixture, const std::string& categoryAndAction)
{
    std::vector<std::string> labels;
    const std::string prefix = "T TrackEvent " + categoryAndAction + "|";
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(fixture.Root()))
    {
        if (entry.path().filename().wstring().rfind(L"tracker-calls-", 0) != 0)
            continue;
        // When no further '|' follows the label, the computed count exceeds what is left, so
        // substr takes the rest of the line.
        for (const std::string& line : AnswerLines(fixture.ReadText(entry.path().filename().wstring())))
            if (line.rfind(prefix, 0) == 0)
                labels.push_back(line.substr(prefix.size(), line.find('|', prefix.size()) - prefix.size()));
    }
    return labels;
}
} // namespace TestSupport
