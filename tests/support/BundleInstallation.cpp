/*
 * Builds a private installation of the bundle host in a fixture folder, runs the host there and
 * reads back what it left. The constructor copies the binaries and writes install.cfg and default
 * texts; after that the Add and Write methods lay out sub-modules, texts and registry values, and
 * Run starts the host with its commands. Each object has its own company word, which names its
 * settings key under HKEY_LOCAL_MACHINE, so tests do not meet each other's values. Output and logs
 * come back as narrow text without carriage returns.
 */
#include "tests/support/BundleInstallation.h"

#include "tests/support/LineMatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include "platform/Handles.h"
#include <atomic>

namespace
{
constexpr wchar_t kRegKey[] = L"BundleTest";
// Passed to each registry call here, so that opening, creating and deleting work on the same
// 32-bit view whatever the bitness of the test program.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// The ASCII text of a file or of the host's output, with "\n" line ends.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    // Each character is cut to its low byte, so only ASCII survives unchanged; every carriage
    // return is dropped, which turns "\r\n" into "\n".
    for (wchar_t c : text)
    {
        if (c != L'\r')
            out += static_cast<char>(c);
    }
    return out;
}

std::wstring ShippedFile(const wchar_t* relative)
{
    return std::wstring(TestSupport::kProductInstallation) + relative;
}

std::wstring ShippedText(const std::wstring& section, const wchar_t* key)
{
    wchar_t value[1024]{};
    // A missing section or key gives an empty string, and a text longer than 1023 characters is
    // cut to fit the buffer.
    GetPrivateProfileStringW(section.c_str(), key, L"", value, 1024, ShippedFile(L"language\\Texts.ini").c_str());
    return value;
}

// The keys each shipped module reads its captions from (a null key: the module has none).
struct ShippedCaptionKeys
{
    // Serves both as the name AddShippedSubModule looks for and as the section of Texts.ini the
    // captions are read from, so it must match both.
    const wchar_t* module;
    const wchar_t* title;
    const wchar_t* description;
    const wchar_t* header;
    const wchar_t* check;
    const wchar_t* checkAgain;
    const wchar_t* resolve;
};
constexpr ShippedCaptionKeys kShippedCaptions[] = {
    {L"Junksweep", L"IDS_STRING_TITLE", L"IDS_STRING_DESCRIPTION", L"IDS_STRING_DESCRIPTION_HEADER",
     L"IDS_STRING_CHECK_BUTTON_TEXT", nullptr, L"IDS_STRING_RESOLVE_BUTTON_TEXT"},
    {L"Regscrub", L"IDS_TITLE", L"IDS_DESCRIPTION", L"IDS_DESCRIPTION_HEADER", L"IDS_CHECK_BTN_TITLE", nullptr,
     L"IDS_RESOLVE_BTN_TITLE"},
    {L"Hivetidy", L"IDS_DEFRAG_TITLE", L"IDS_DEFRAG_DESCRIPTION", L"IDS_DEFRAG_DESCRIPTION_HEADER",
     L"IDS_DEFRAG_CHECK_BUTTON_TITLE", nullptr, L"IDS_DEFRAG_RESOLVE_BUTTON_TITLE"},
    {L"Dataminder", L"IDS_TITLE", L"IDS_DESC", L"IDS_DESC_HEADER", nullptr, nullptr, L"IDS_RESOLVE_BTN_TITLE"},
    {L"VidiriRurozEdovev", L"IDS_TITLE", L"IDS_DESCRIPTION", L"IDS_DESCRIPTION_HEADER", L"IDS_CHECK_BTN_TITLE",
     L"IDS_CHECK_AGAIN_BTN_TITLE", nullptr},
    {L"Webscrub", L"IDS_STRING_TITLE", L"IDS_STRING_DESCRIPTION", L"IDS_STRING_DESCRIPTION_HEADER",
     L"IDS_STRING_CHECK_BUTTON_TITLE", nullptr, L"IDS_STRING_RESOLVE_BUTTON_TITLE"},
    {L"Drivefresh", L"IDS_TITLE", L"IDS_DESCRIPTION", L"IDS_DESCRIPTION_HEADER", L"IDS_CHECK_BTN_TITLE", nullptr,
     L"IDS_RESOLVE_BTN_TITLE"},
    {L"Softrefresh", L"IDS_TITLE", L"IDS_DESCRIPTION", L"IDS_DESCRIPTION_HEADER", L"IDS_CHECK_BTN_TITLE", nullptr,
     L"IDS_RESOLVE_BTN_TITLE"},
    {L"Appremover", L"IDS_TITLE", L"IDS_DESC", L"IDS_DESC_HEADER", nullptr, nullptr, L"IDS_RESOLVE_BTN_TITLE"},
    {L"Filerescue", L"IDS_STRING_TITLE", L"IDS_STRING_DESCRIPTION", L"IDS_STRING_DESCRIPTION_HEADER",
     L"IDS_STRING_CHECK_BUTTON_TITLE", L"IDS_STRING_CHECK_AGAIN_BUTTON_TITLE", L"IDS_STRING_RESOLVE_BUTTON_TITLE"},
};

std::wstring NewCompanyWord()
{
    // The process id keeps parallel test programs apart and the counter keeps objects within one
    // program apart: process 1234 gets altivobundletest1234x1, then altivobundletest1234x2.
    static std::atomic<int> counter{0};
    return L"altivobundletest" + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(++counter);
}

} // namespace

const wchar_t kDefaultTexts[] = L"[general]\r\n"
                                L"IDS_STATE_GOOD=No problems\r\n"
                                L"IDS_STATE_GOOD_DETAILS=Nothing to do\r\n"
                                L"IDS_STATE_BAD=Problems found\r\n"
                                L"IDS_STATE_BAD_DETAILS=Some checks found problems\r\n"
                                L"IDS_REPORT_PRODUCT_RESULT=%d modules resolved\r\n"
                                L"IDS_REPORT_RESULT=%d problems solved\r\n"
                                L"[Norviclean]\r\n"
                                L"IDS_SHORTDESC=Cleans the %company% way\r\n"
                                L"IDS_DESC=Cleans\r\n"
                                L"IDS_DESC_HEADER=Cleaning\r\n"
                                L"IDS_BTN_CHECK=Scan\r\n"
                                L"IDS_BTN_SOLVE=Clean\r\n"
                                L"IDS_BTN_CHECK_AGAIN=Scan again\r\n"
                                L"[Norvisafe]\r\n"
                                L"IDS_SHORTDESC=Keeps safe\r\n";

// Returns "key=value" lines in the form the constructor takes as installLines. A key missing from
// product.cfg still gives a line, with nothing after the equals sign.
std::wstring ShippedProductWords()
{
    std::wstring lines;
    for (const wchar_t* key : {L"companyfull", L"pro1", L"pro2", L"pro3", L"pro4", L"promobile", L"function_vidararid"})
    {
        wchar_t value[256]{};
        GetPrivateProfileStringW(L"install", key, L"", value, 256, ShippedFile(L"product.cfg").c_str());
        lines += std::wstring(key) + L"=" + value + L"\r\n";
    }
    return lines;
}

BundleInstallation::BundleInstallation(const std::wstring& product, const std::wstring& installLines)
    : m_company(NewCompanyWord())
{
    m_fixture.CopyFromProgramFolder(L"BundleHost.exe", L"BundleHost.exe");
    m_fixture.CopyFromProgramFolder(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
    m_fixture.CopyFromProgramFolder(L"RuVizuva.dll", L"RuVizuva.dll");
    // The same relative path serves as source and target: a product P is copied from
    // products\P\P.dll in the program folder to products\P\P.dll in the fixture.
    const std::wstring dll = L"products\\" + product + L"\\" + product + L".dll";
    m_fixture.CopyFromProgramFolder(dll, dll);
    std::wstring regKey = kRegKey;
    // The caller's lines must end with "\r\n" if they name no RegKey, because the RegKey line is
    // appended directly behind them and would otherwise join the last one.
    std::wstring extra = installLines;
    // A test that names its own RegKey keeps it.
    const size_t at = extra.find(L"RegKey=");
    // 7 is the length of "RegKey=". For "a=1\r\nRegKey=Foo\r\n" the name is found at 5 and the
    // line end at 15, so 15 - 5 - 7 = 3 characters from position 12 give "Foo". Without a line end
    // the length becomes huge and substr takes the rest of the text.
    if (at != std::wstring::npos)
        regKey = extra.substr(at + 7, extra.find(L"\r\n", at) - at - 7);
    else
        extra += L"RegKey=" + regKey + L"\r\n";
    // Built from the same company word and RegKey that go into install.cfg, so that ReadValue and
    // WriteValue address the key the configuration names.
    m_settingsKey = L"SOFTWARE\\" + m_company + L"\\" + regKey;
    m_fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=user\r\ncompany=" + m_company + L"\r\n" + extra);
    WriteTexts(kDefaultTexts);
}

BundleInstallation::~BundleInstallation()
{
    // The settings key goes first, because RegDeleteKeyExW refuses a key that still has subkeys.
    // The results are ignored: a test that stored nothing has no keys to delete.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, m_settingsKey.c_str(), kView, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\" + m_company).c_str(), kView, 0);
}

void BundleInstallation::AddSubModule(const std::wstring& name, const std::wstring& settings)
{
    const std::wstring folder = L"modules\\" + name + L"\\";
    // Each sub-module added here is the same test DLL copied under the wanted name; what sets one
    // apart from another is the text in its testmodule.ini.
    m_fixture.CopyFromProgramFolder(L"testdata\\BundleTestModule\\BundleTestModule.dll", folder + name + L".dll");
    m_fixture.WriteText(folder + L"testmodule.ini", L"[module]\r\n" + settings);
}

void BundleInstallation::WriteShippedTexts(const std::wstring& programSection)
{
    std::string texts = TestSupport::ReadWholeFile(ShippedFile(L"language\\Texts.ini"));
    const std::string mainSection = "[Altivo]";
    // Only the first "[Altivo]" heading is renamed, so its captions are found under the given
    // program section; if there is none, the text stays as it is. The name is narrowed character
    // by character and must be ASCII.
    if (const size_t at = texts.find(mainSection); at != std::string::npos)
        texts.replace(at, mainSection.size(), "[" + std::string(programSection.begin(), programSection.end()) + "]");
    // The shipped file is ASCII: one character a byte.
    WriteTexts(std::wstring(texts.begin(), texts.end()));
}

void BundleInstallation::AddShippedSubModule(const std::wstring& name, const std::wstring& settings)
{
    std::wstring captions;
    // A name that is not in the table adds no captions, and the module then gets only the caller's
    // settings.
    for (const ShippedCaptionKeys& keys : kShippedCaptions)
    {
        if (name != keys.module)
            continue;
        const std::pair<const wchar_t*, const wchar_t*> lines[] = {
            {L"Title", keys.title},      {L"Description", keys.description},    {L"Header", keys.header},
            {L"CheckTitle", keys.check}, {L"CheckAgainTitle", keys.checkAgain}, {L"ResolveTitle", keys.resolve}};
        // A null key still writes its line, such as "CheckTitle=" with nothing behind it. The key
        // is tested before ShippedText is called, because GetPrivateProfileStringW given a null
        // key returns the section's list of key names instead of a value.
        for (const auto& [setting, key] : lines)
            captions += std::wstring(setting) + L"=" + (key ? ShippedText(name, key) : L"") + L"\r\n";
    }
    AddSubModule(name, captions + settings);
}

void BundleInstallation::AddUnsignedSubModule(const std::wstring& name)
{
    // Copies only the DLL, under the name a sub-module would have, and writes no testmodule.ini
    // beside it.
    m_fixture.CopyFromProgramFolder(L"trust_probe_unsigned.dll", L"modules\\" + name + L"\\" + name + L".dll");
}

void BundleInstallation::AddEmptySubModuleFolder(const std::wstring& name)
{
    // The text file gives the folder something to hold, so that it exists without a DLL in it.
    m_fixture.WriteText(L"modules\\" + name + L"\\readme.txt", L"no module here");
}

void BundleInstallation::WriteTexts(const std::wstring& texts)
{
    // Replaces the whole file, including the default texts the constructor wrote.
    m_fixture.WriteText(L"language\\Texts.ini", texts);
}

std::vector<std::string> BundleInstallation::Run(const std::vector<std::wstring>& commands) const
{
    return SplitLines(Narrow(m_fixture.Run(L"BundleHost.exe", commands)));
}

std::string BundleInstallation::SubModuleCalls() const
{
    return Narrow(m_fixture.ReadText(L"submodules.log"));
}

std::string BundleInstallation::ReportTranscript() const
{
    return Narrow(m_fixture.ReadText(L"user\\RuVizuva\\reports.log"));
}

std::string BundleInstallation::TraceLog() const
{
    return Narrow(m_fixture.TraceLog());
}

// Returns the value's registry type and fills data with its raw bytes. A missing key or value
// gives 0 and empty data; 0 is also REG_NONE, so a stored value of that type cannot be told from a
// missing one by the result alone.
DWORD BundleInstallation::ReadValue(const std::wstring& name, std::vector<BYTE>& data) const
{
    data.clear();
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_settingsKey.c_str(), 0, KEY_QUERY_VALUE | kView, key.Receive()) !=
        ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and learns only the size; the second fetches the bytes.
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
    {
        data.resize(size);
        if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            type = 0;
        // The second query reports how many bytes it really wrote, so the buffer is trimmed to
        // that.
        data.resize(size);
    }
    return type;
}

// Creates the key and its parents when needed, so a test can store settings before the host has
// run. The bytes are written as given: a string value must bring its own terminating null. If the
// key cannot be created, the method returns without writing or reporting anything.
void BundleInstallation::WriteValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) const
{
    UniqueKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_settingsKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kView, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
}
