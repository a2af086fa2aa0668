// Mutation runs of the readers of outside input:
//   reader_fuzz NAME [COUNT] [SEED] [FIRST] [keep]
//   reader_fuzz NAME growth
// FIRST is the number of the first input (to run one input of a long run
// again); "keep" saves every input to the findings folder as well; "growth"
// prints the times of a reader with a growth input (see Growth.h) and ends.
// Each input is a sample from C:\Altivo\golden with mutations stacked on it
// (see Mutator.h), read in this process (the ipc reader's samples are made
// by the IPC library's framing, and it runs in a copy: see IpcFuzz.h). A
// crash, a reader exception, a written text that does not read back, a wrong
// answer of the IPC server, or an input still read when the hang guard runs
// out is a failure: the input is saved to C:\Altivo\fuzz-findings and the
// program ends with a non-zero code. A watchdog thread ends the process at the
// guard, since a reader in a loop never returns. The guard is many times what
// the slowest input takes on a busy machine of two processors, so that only a
// reader that hangs or grows without bound meets it; an input that takes over
// kSlowInputMs is saved as a slow one and named, without failing the run.
#include "tests/fuzz/Growth.h"
#include "tests/fuzz/IpcFuzz.h"
#include "tests/fuzz/Mutator.h"
#include "tests/fuzz/OwnFilesFuzz.h"
#include "tests/fuzz/TrackerFuzz.h"
#include "tests/support/HeapWork.h"

#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "foundation/json/JsonValue.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/NorviCrypt.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "framework/module/SubResult.h"
#include "framework/tray/ModuleRecords.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "modules/netboost/engine/FirefoxPrefs.h"
#include "modules/netboost/engine/SettingFiles.h"
#include "modules/regscrub/lists/RecordStringList.h"
#include "modules/regscrub/lists/RegListFile.h"
#include "modules/webscrub/browsers/Firefox.h"
#include "modules/webscrub/ini/KVIniFileReader.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

using namespace webscrub;

namespace
{
using namespace fuzz;

// The hang guard of one input, and of a reader's start (a server opening): the
// slowest input reads in some hundred milliseconds, a round trip through a pipe
// that checks both peers' images in seconds on a loaded machine.
constexpr ULONGLONG kHangGuardMs = 120000;
constexpr ULONGLONG kSlowInputMs = 2000;
constexpr DWORD kWatchPeriodMs = 50;
constexpr uint64_t kDefaultCount = 1000;
constexpr int kExitFailure = 1;
constexpr int kExitHang = 3;
constexpr int kExitCrash = 4;
constexpr int kExitUsage = 2;
constexpr char kCipherKey[] = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// Where the samples and findings are, also for a reader run in a copy of this program.
std::filesystem::path ProgramFolder()
{
    return ipc::HomeFolder();
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring FromUtf8(const std::string& bytes)
{
    const CString text = Utf8BytesToText(bytes.data(), static_cast<int>(bytes.size()));
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// What one reader needs: its samples, its tokens, and how to read one input.
// A reader returns an empty text when all went well, else what went wrong.
struct Reader
{
    std::vector<std::wstring> samples; // below the golden folder
    std::vector<std::string> dictionary;
    std::vector<std::pair<std::string, std::string>> nesting;
    std::function<std::string(const std::string& input, Random& random)> read;
    // Samples are replaced by what this makes of them (the enciphered form).
    std::function<std::string(const std::string& sample)> prepare;
    // A format without golden files: its samples made by its own writer.
    std::vector<std::string> madeSamples = {};
    size_t maxBytes = 1u << 20;
    // Around the run: a reader that needs a server of its own, run in a copy
    // of this program inside a throw-away installation.
    std::function<std::string()> start = {};
    std::function<void()> stop = {};
    bool inInstallation = false;
    // The input at a scale, for the growth check (see Growth.h); none: no check.
    MakeAtScale grow = {};
    // A growth check of the reader's own (several stores): counted, or timed.
    std::function<std::string(bool timed)> growth = {};
};

struct Folders
{
    std::filesystem::path work;
};
Folders g_folders;

std::filesystem::path WorkFile(const wchar_t* name)
{
    return g_folders.work / name;
}

const std::vector<std::string> kXmlTokens = {"<",
                                             ">",
                                             "</",
                                             "/>",
                                             "<a>",
                                             "</a>",
                                             "<![CDATA[",
                                             "]]>",
                                             "&",
                                             "&amp;",
                                             "&#",
                                             "&#x",
                                             ";",
                                             "\"",
                                             "=",
                                             " ",
                                             "<?xml version=\"1.0\"?>",
                                             "<b x=\"1\">",
                                             "#_#lbr#_#",
                                             "\t",
                                             "\n",
                                             "\r",
                                             "&#65536;",
                                             "&lt;"};
const std::vector<std::pair<std::string, std::string>> kXmlNesting = {
    {"<d>", "</d>"}, {"<a>", "</a>"}, {"<![CDATA[", "]]>"}, {"<", ">"}};
const std::vector<std::string> kJsonTokens = {"{",
                                              "}",
                                              "[",
                                              "]",
                                              ":",
                                              ",",
                                              "\"",
                                              "\\",
                                              "\\u",
                                              "null",
                                              "true",
                                              "false",
                                              "1e999",
                                              "-0",
                                              "0x1F",
                                              "007",
                                              "'",
                                              "/*",
                                              "*/",
                                              "//",
                                              "\"ResultLevel\":",
                                              "\"ModuleRequest\":",
                                              "\"SRLevel\":",
                                              "1.5e308"};
const std::vector<std::pair<std::string, std::string>> kJsonNesting = {
    {"[", "]"}, {"{\"a\":", "}"}, {"[{\"b\":", "}]"}};

std::string ParseXmlText(const std::string& input, Random&)
{
    // The text form: one character per byte, as documents from the web come.
    std::wstring text;
    text.reserve(input.size());
    for (const char c : input)
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    SimpleXMLElement element(SimpleXMLElement::kFromText, CString(text.data(), static_cast<int>(text.size())), false);
    (void)element.ToXML(CString(), true);
    return {};
}

std::string LoadXmlFile(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"input.xml"), input);
    SimpleXMLElement element;
    (void)element.LoadFromFile(WorkFile(L"input.xml").c_str());
    return {};
}

std::string LoadEncipheredXml(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"input.xml"), input);
    CNorviCrypt crypt;
    SimpleXMLElement element;
    (void)element.LoadFromFile(WorkFile(L"input.xml").c_str(), &crypt, kCipherKey);
    return {};
}

std::string ReadJson(const std::string& input, Random& random)
{
    constexpr unsigned kFlagSets[] = {0, JsonFlags::kControlWhitespace,
                                      JsonFlags::kUnquotedNames | JsonFlags::kSingleQuotes,
                                      JsonFlags::kHexIntegers | JsonFlags::kLeadingZeros};
    const unsigned flags = kFlagSets[random.Below(std::size(kFlagSets))];
    const std::wstring text = FromUtf8(input);
    JsonValue value;
    if (!value.Parse(KvString(text.c_str()), flags))
        return {};
    // Whatever was read must be written so that it reads back.
    KvString written;
    value.Write(written, flags);
    JsonValue again;
    if (!again.Parse(written, flags))
        return "the written text of what was read does not read back";
    return {};
}

std::string ReadRecords(const std::string& input, Random&)
{
    const std::wstring text = FromUtf8(input);
    const ModuleResult result = ReadModuleResult(text);
    (void)ReadModuleMessage(text);
    // An answer that was read is written so that it reads back as the same request.
    if (result.request.requestType != ModuleRequest::kNone &&
        ReadModuleResult(WriteModuleResult(result)).request.requestType != result.request.requestType)
        return "a tray answer written from what was read does not read back";
    return {};
}

std::string ReadSubResultList(const std::string& input, Random&)
{
    std::vector<SubResult> read;
    if (ReadSubResults(FromUtf8(input), read) && !read.empty())
    {
        std::vector<SubResult> again;
        if (!ReadSubResults(SubResultsToJSON(read), again) || again.size() != read.size())
            return "sub-results written from what was read do not read back";
    }
    return {};
}

std::string LoadIgnoreStore(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"store.slw2"), input);
    regscrub::RecordStringList list;
    if (!list.Init(64, "IgnoreList"))
        return "the list did not start";
    (void)list.Load(WorkFile(L"store.slw2").c_str(), false);
    (void)list.Load(WorkFile(L"store.slw2").c_str(), true);
    (void)list.Match(L"HKEY_CURRENT_USER\\Software\\x", nullptr);
    return {};
}

std::string LoadListFile(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"list.cfg"), input);
    regscrub::RecordStringList list;
    if (!list.Init(64, "BlackList"))
        return "the list did not start";
    (void)regscrub::LoadRegList(list, WorkFile(L"list.cfg").c_str());
    (void)list.Match(L"HKEY_CURRENT_USER\\Software\\x Val:y", nullptr);
    return {};
}

std::string LoadIni(const std::string& input, Random&)
{
    // Beside it an included file, and the input may include itself.
    WriteBytes(WorkFile(L"input.ini"), input);
    WriteBytes(WorkFile(L"extra.ini"), "[Extra]\r\nk=1\r\n");
    CKVIniFileReader ini;
    if (!ini.Load(WorkFile(L"input.ini").c_str()))
        return {};
    wchar_t buffer[64];
    (void)ini.GetPrivateProfileString(nullptr, nullptr, L"", buffer, 64);
    (void)ini.GetPrivateProfileString(L"Extra", L"k", L"", buffer, 64);
    (void)ini.GetPrivateProfileSection(L"General", buffer, 64);
    (void)ini.WritePrivateProfileString(L"Profile0", L"Path", L"p");
    (void)ini.Save(nullptr, IniEncoding::kNone, L".saved", true);
    CKVIniFileReader saved;
    if (!saved.Load(WorkFile(L"input.saved.ini").c_str()))
        return "the saved file does not read back";
    return {};
}

// An INI file at a scale: profiles as Firefox lists them, then one section of many keys.
std::string IniAtScale(size_t scale)
{
    std::string text;
    for (size_t i = 0; i < 200 * scale; ++i)
    {
        const std::string n = std::to_string(i);
        text +=
            "[Profile" + n + "]\r\nName=default-" + n + "\r\nIsRelative=1\r\nPath=Profiles/x" + n + ".default\r\n\r\n";
    }
    text += "[Keys]\r\n";
    for (size_t i = 0; i < 1000 * scale; ++i)
        text += "k" + std::to_string(i) + "=v\r\n";
    return text;
}

// Bootcompact's configuration file: loaded, rewritten, and the rewrite must load with as many
// sections and give the same bytes when rewritten again.
std::string LoadBootConfig(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"boot.cfg"), input);
    // The file's reader takes its memory from the layer: counted as the heap work of the others.
    class CountingLayer : public bootcompact::HarnessLayer
    {
      public:
        void* Alloc(size_t bytes) override
        {
            TestSupport::CountHeapBlock(bytes);
            return HarnessLayer::Alloc(bytes);
        }
    } layer;
    int sections = 0;
    {
        bootcompact::NtIniFile ini(layer);
        sections = ini.Create(WorkFile(L"boot.cfg").c_str());
        if (sections == 0)
            return {};
        wchar_t buffer[64];
        uint32_t size = 64;
        (void)ini.SelectSection(L"Session");
        (void)ini.ReadText(L"Mode", L"", buffer, &size);
        (void)ini.ReadNumber(L"LogLevel", 6);
        if (ini.Set(L"Mode", L"SkipAll") < 0 && ini.CurrentSection() >= 0)
            return "Mode could not be set";
        if (bootcompact::Failed(ini.WriteBack()))
            return ini.LastStatus() == bootcompact::kQuotaExceeded ? std::string() : "the rewrite failed";
    }
    const std::string rewritten = ReadBytes(WorkFile(L"boot.cfg"));
    bootcompact::NtIniFile reread(layer);
    if (reread.Create(WorkFile(L"boot.cfg").c_str()) != sections)
        return "the rewrite does not read back with its sections";
    if (bootcompact::Failed(reread.WriteBack()) || ReadBytes(WorkFile(L"boot.cfg")) != rewritten)
        return "a second rewrite does not give the same bytes";
    return {};
}

// A configuration file at a scale: sections each with a key and a comment, then one section of many keys.
std::string BootConfigAtScale(size_t scale)
{
    std::wstring text = L"\xFEFF; UNICODE CFG file\r\n";
    for (size_t i = 0; i < 75 * scale; ++i)
        text += L"[S" + std::to_wstring(i) + L"]\r\nk=" + std::to_wstring(i) + L"\r\n; c\r\n";
    text += L"[Keys]\r\n";
    for (size_t i = 0; i < 375 * scale; ++i)
        text += L"k" + std::to_wstring(i) + L"=\"v\"\r\n";
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A prefs.js as the preference setting reads it: lines joined again give the
// text read, whatever the bytes, and no line's value reaches past the line.
std::string ReadPrefsLines(const std::string& input, Random&)
{
    const netboost::SettingFileText text = netboost::DecodeText(input);
    const std::vector<netboost::PrefsLine> lines = netboost::SplitPrefsLines(text.text);
    if (netboost::JoinPrefsLines(lines) != text.text)
        return "the lines joined again are not the text read";
    const std::wstring prefix = netboost::PrefPrefix(L"network.prefetch-next");
    for (const netboost::PrefsLine& line : lines)
    {
        if (line.content.find_first_of(L"\r\n") != std::wstring::npos)
            return "a line holds a line break";
        if (line.content.rfind(prefix, 0) == 0 &&
            netboost::PrefLineValue(line.content, prefix, true).size() > line.content.size())
            return "a value longer than its line";
    }
    return {};
}

std::string ReadFirefoxProfiles(const std::string& input, Random&)
{
    // A folder of its own for each input: the INI cache keeps a content by its path for a while.
    static uint64_t s_run = 0;
    const std::filesystem::path roaming = WorkFile((L"firefox" + std::to_wstring(++s_run)).c_str());
    const std::filesystem::path list = roaming / L"mozilla" / L"firefox" / L"profiles.ini";
    std::filesystem::create_directories(list.parent_path());
    WriteBytes(list, input);
    std::string problem;
    {
        const CFirefox firefox(roaming.wstring(), (roaming / L"local").wstring());
        const std::wstring firefoxFolder = (roaming / L"mozilla" / L"firefox").wstring() + L"\\";
        const std::wstring& profile = firefox.GetProfileFolder();
        // Whatever the file says, the profile lies below the Firefox folder: no drive,
        // no stream, and no step that climbs (".." or what the file system trims to it).
        bool below = profile.empty() || (profile.compare(0, firefoxFolder.size(), firefoxFolder) == 0 &&
                                         profile.find(L':', firefoxFolder.size()) == std::wstring::npos);
        for (size_t start = firefoxFolder.size(); below && start < profile.size();)
        {
            const size_t stop = std::min(profile.find(L'\\', start), profile.size());
            const std::wstring step = profile.substr(start, stop - start);
            below = !step.empty() && step.find_first_not_of(L". ") != std::wstring::npos;
            start = stop + 1;
        }
        if (!below)
            problem = "the profile folder leaves the Firefox folder";
    }
    CIniTextStore::Instance().Forget(list.wstring());
    std::error_code ignored;
    std::filesystem::remove_all(roaming, ignored);
    return problem;
}

std::string LoadCheckDetails(const std::string& input, Random&)
{
    WriteBytes(WorkFile(L"details.result"), input);
    CCheckDetails details;
    (void)details.LoadFromFile(WorkFile(L"details.result").c_str(), 0);
    return {};
}

std::vector<std::string> Wide(std::initializer_list<const wchar_t*> tokens)
{
    std::vector<std::string> out;
    for (const wchar_t* token : tokens)
        out.emplace_back(reinterpret_cast<const char*>(token), std::wcslen(token) * sizeof(wchar_t));
    return out;
}

std::map<std::string, Reader> Readers()
{
    std::map<std::string, Reader> readers;
    const std::vector<std::wstring> xmlSamples = {L"xml\\features.xml",         L"xml\\global.xml",
                                                  L"xml\\entries.chc",          L"vidararid\\entry-full.xml",
                                                  L"vidararid\\descriptor.xml", L"regscrub\\checkdetails_two.result"};
    readers["xml"] = {xmlSamples, kXmlTokens, kXmlNesting, ParseXmlText, nullptr};
    readers["xmlfile"] = {xmlSamples, kXmlTokens, kXmlNesting, LoadXmlFile, nullptr};
    readers["xmlcipher"] = {xmlSamples, kXmlTokens, kXmlNesting, LoadEncipheredXml, [](const std::string& sample) {
                                CNorviCrypt crypt;
                                return crypt.EncryptAES(sample, kCipherKey);
                            }};
    readers["json"] = {{L"json\\sample-compact.json", L"json\\sample-tabs.json", L"json\\names-bare-single.json",
                        L"records\\answer-dialog.json", L"records\\request-11-dialog.json"},
                       kJsonTokens,
                       kJsonNesting,
                       ReadJson,
                       nullptr};
    readers["records"] = {{L"records\\answer-check.json", L"records\\answer-dialog.json",
                           L"records\\answer-switch-state.json", L"records\\request-01-check.json",
                           L"records\\request-11-dialog.json", L"records\\request-12-sync.json"},
                          kJsonTokens,
                          kJsonNesting,
                          ReadRecords,
                          nullptr};
    readers["subresults"] = {{L"records\\subresults.json", L"records\\subresults-escaped.json"},
                             kJsonTokens,
                             kJsonNesting,
                             ReadSubResultList,
                             nullptr};
    readers["ignorestore"] = {{L"regscrub\\ignorelist_two.slw2"}, {"SLW2"}, {}, LoadIgnoreStore, nullptr};
    readers["ini"] = {{L"ini\\profiles.ansi.ini", L"ini\\profiles.utf16le.ini", L"ini\\profiles.utf16be.ini"},
                      {"[", "]", "=", "\r\n", "\n", ";", "#", "\"", " ", "\t", "$include <extra.ini>",
                       "$include <input.ini>", "$ include", "\xFF\xFE", "\xFE\xFF"},
                      {{"[", "]"}, {"\"", "\""}},
                      LoadIni,
                      nullptr};
    readers["ini"].grow = IniAtScale;
    readers["ntini"] = {{L"bootcompact\\rewrite.cfg", L"ini\\profiles.ansi.ini", L"ini\\profiles.utf16be.ini"},
                        {"[", "]", "=", "\r\n", "\n", "\r", "\n\r", ";", "\"", " ", "\t", "\\\r\n", "\\", "\xFF\xFE",
                         "\xFE\xFF", "\xEF\xBB\xBF", std::string(1, '\0')},
                        {{"[", "]"}, {"\"", "\""}},
                        LoadBootConfig,
                        nullptr};
    readers["ntini"].grow = BootConfigAtScale;
    readers["firefox"] = {{L"ini\\profiles.ansi.ini", L"ini\\profiles.utf16le.ini", L"ini\\profiles.utf16be.ini"},
                          {"[",
                           "]",
                           "=",
                           "\r\n",
                           "\n",
                           ";",
                           "#",
                           "\"",
                           " ",
                           "[Profile0]",
                           "[Profile1]",
                           "Path=",
                           "path=",
                           "IsRelative=1",
                           "..",
                           "...",
                           ". .",
                           "/",
                           "\\",
                           ":",
                           "C:\\",
                           "\\\\server\\",
                           "$include <extra.ini>",
                           "\xFF\xFE"},
                          {{"[", "]"}, {"\"", "\""}},
                          ReadFirefoxProfiles,
                          nullptr};
    readers["prefs"] = {{L"netboost\\firefox\\prefs.before", L"netboost\\firefox\\prefs.after"},
                        {"user_pref(\"", "network.prefetch-next", "\", ", ");", "\r\n", "\n", "\r", "\"", "\xFF\xFE",
                         "\xFE\xFF", "\xEF\xBB\xBF"},
                        {{"user_pref(", ");"}, {"\"", "\""}},
                        ReadPrefsLines,
                        nullptr};
    readers["reglist"] = {{L"regscrub\\blacklist_fixture.cfg"},
                          Wide({L"[RegList]", L"\r\n", L",", L"\"", L"*", L"?", L" -case", L" -nocase",
                                L" -placeholder", L" -noplaceholder", L"\\0", L"HKEY_CURRENT_USER\\Software\\"}),
                          {{"\"", "\""}},
                          LoadListFile,
                          nullptr};
    readers["checkdetails"] = {
        {L"regscrub\\checkdetails_two.result", L"regscrub\\checkdetails_empty.result"},
        kXmlTokens,
        {{"<detail><name>n</name><subs>", "</subs></detail>"}, {"<details>", "</details>"}, {"<sub>", "</sub>"}},
        LoadCheckDetails,
        nullptr};
    Reader& options = readers["options"];
    options.samples = {L"cockpit\\settings-choice-0.xml", L"cockpit\\settings-reset.xml",
                       L"cockpit\\settings-outside-change.xml"};
    options.dictionary = ownfiles::OptionsTokens();
    options.nesting = kXmlNesting;
    options.read = [](const std::string& input, Random& random) {
        return ownfiles::SaveOptions(input, WorkFile(L"options"), random);
    };
    options.grow = ownfiles::MakeOptions;
    Reader& store = readers["softstore"];
    store.samples = {L"softrefresh\\softwareproducts.log"};
    store.dictionary = ownfiles::StoreTokens();
    store.nesting = kXmlNesting;
    store.read = [](const std::string& input, Random&) { return ownfiles::MergeStore(input, WorkFile(L"store")); };
    store.grow = ownfiles::MakeStore;
    Reader& statbeacon = readers["statbeacon"];
    statbeacon.madeSamples = tracker::Samples();
    statbeacon.dictionary = tracker::Tokens();
    statbeacon.nesting = kXmlNesting;
    statbeacon.read = tracker::Load;
    statbeacon.growth = tracker::Growth;
    statbeacon.stop = tracker::Stop;
    Reader& wire = readers["ipc"];
    wire.madeSamples = ipc::Samples();
    wire.dictionary = ipc::Tokens();
    wire.read = ipc::Exchange;
    wire.maxBytes = ipc::MaxInputBytes();
    wire.start = ipc::Start;
    wire.stop = ipc::Stop;
    wire.inInstallation = true;
    return readers;
}

// The input being read, for the watchdog and the crash filter.
std::mutex g_currentLock;
std::string g_current;
std::string g_readerName;
uint64_t g_currentIndex = 0;
std::atomic<ULONGLONG> g_startedAt{0}; // 0: no input being read

std::filesystem::path SaveFinding(const char* kind)
{
    const std::filesystem::path folder = ProgramFolder() / L"fuzz-findings";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file =
        folder / (g_readerName + "-" + kind + "-" + std::to_string(g_currentIndex) + ".bin");
    WriteBytes(file, g_current);
    return file;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pointers)
{
    const std::filesystem::path file = SaveFinding("crash");
    std::printf("FAIL %s input %llu: exception 0x%08lX; saved to %ls\n", g_readerName.c_str(),
                static_cast<unsigned long long>(g_currentIndex),
                static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode), file.c_str());
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kExitCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

void Watchdog(std::atomic<bool>& done)
{
    while (!done)
    {
        Sleep(kWatchPeriodMs);
        const ULONGLONG started = g_startedAt;
        if (started != 0 && GetTickCount64() - started > kHangGuardMs)
        {
            std::lock_guard<std::mutex> lock(g_currentLock);
            const std::filesystem::path file = SaveFinding("hang");
            std::printf("FAIL %s input %llu: still reading after %llu ms (%zu bytes); saved to %ls\n",
                        g_readerName.c_str(), static_cast<unsigned long long>(g_currentIndex), kHangGuardMs,
                        g_current.size(), file.c_str());
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), kExitHang);
        }
    }
}

int Usage(const std::map<std::string, Reader>& readers)
{
    std::printf("usage: reader_fuzz NAME [COUNT] [SEED] [FIRST] [keep]\n       reader_fuzz NAME growth\nreaders:");
    for (const auto& [name, reader] : readers)
        std::printf(" %s", name.c_str());
    std::printf("\n");
    return kExitUsage;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::map<std::string, Reader> readers = Readers();
    if (argc < 2)
        return Usage(readers);
    std::string name;
    for (const wchar_t* c = argv[1]; *c; ++c)
        name += static_cast<char>(*c);
    const auto found = readers.find(name);
    if (found == readers.end())
        return Usage(readers);
    const Reader& reader = found->second;
    if (reader.inInstallation && !ipc::InInstallation())
        return ipc::RunInInstallation();
    if (argc > 2 && std::wcscmp(argv[2], L"growth") == 0)
    {
        g_folders.work =
            std::filesystem::temp_directory_path() / (L"altivo-fuzz-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(g_folders.work);
        std::string problem = "it has no growth input";
        if (reader.grow)
            problem = TimeGrowth(name, reader.grow, [&reader](const std::string& input) {
                Random random(1);
                return reader.read(input, random);
            });
        else if (reader.growth)
            problem = reader.growth(true);
        if (reader.stop)
            reader.stop();
        std::error_code ignored;
        std::filesystem::remove_all(g_folders.work, ignored);
        if (!problem.empty())
            std::printf("FAIL %s: %s\n", name.c_str(), problem.c_str());
        return problem.empty() ? 0 : kExitFailure;
    }
    const uint64_t count = argc > 2 ? std::wcstoull(argv[2], nullptr, 10) : kDefaultCount;
    const uint64_t seed = argc > 3 ? std::wcstoull(argv[3], nullptr, 10) : 1;
    const uint64_t first = argc > 4 ? std::wcstoull(argv[4], nullptr, 10) : 0;
    const bool keep = argc > 5 && std::wcscmp(argv[5], L"keep") == 0;
    g_readerName = name;

    MutatorSetup setup;
    setup.seeds = reader.madeSamples;
    setup.maxBytes = reader.maxBytes;
    for (const std::wstring& sample : reader.samples)
    {
        std::string bytes = ReadBytes(ProgramFolder() / L"golden" / sample);
        if (bytes.empty())
        {
            std::printf("FAIL %s: sample %ls is missing\n", name.c_str(), sample.c_str());
            return kExitFailure;
        }
        setup.seeds.push_back(reader.prepare ? reader.prepare(bytes) : std::move(bytes));
    }
    setup.dictionary = reader.dictionary;
    setup.nesting = reader.nesting;
    const Mutator mutator(setup);

    g_folders.work =
        std::filesystem::temp_directory_path() / (L"altivo-fuzz-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(g_folders.work);
    SetUnhandledExceptionFilter(OnCrash);
    std::atomic<bool> done{false};
    std::thread watchdog(Watchdog, std::ref(done));
    if (reader.start)
    {
        // Under the watchdog as well: a server that never opens must not hang the run.
        g_startedAt = GetTickCount64();
        const std::string problem = reader.start();
        g_startedAt = 0;
        if (!problem.empty())
        {
            std::printf("FAIL %s: %s\n", name.c_str(), problem.c_str());
            std::fflush(stdout);
            done = true;
            watchdog.join();
            if (reader.stop)
                reader.stop();
            std::error_code ignored;
            std::filesystem::remove_all(g_folders.work, ignored);
            return kExitFailure;
        }
    }

    int failures = 0;
    if (reader.grow || reader.growth)
    {
        const std::string problem = reader.growth
                                        ? reader.growth(false)
                                        : CheckGrowth(name, reader.grow, [&reader, seed](const std::string& input) {
                                              Random random(seed);
                                              return reader.read(input, random);
                                          });
        if (!problem.empty())
        {
            ++failures;
            std::printf("FAIL %s: %s\n", name.c_str(), problem.c_str());
        }
    }
    ULONGLONG slowest = 0;
    uint64_t slowestIndex = 0;
    int slow = 0;
    const ULONGLONG runStart = GetTickCount64();
    for (uint64_t index = first; index < first + count; ++index)
    {
        Random random(seed ^ (index * 0x9E3779B97F4A7C15ull));
        {
            std::lock_guard<std::mutex> lock(g_currentLock);
            g_current = mutator.Make(seed, index);
            g_currentIndex = index;
            if (keep)
                (void)SaveFinding("input");
        }
        const ULONGLONG started = GetTickCount64();
        g_startedAt = started;
        std::string problem;
        try
        {
            problem = reader.read(g_current, random);
        }
        catch (const std::exception& e)
        {
            problem = std::string("exception: ") + e.what();
        }
        catch (...)
        {
            problem = "unknown exception";
        }
        const ULONGLONG took = GetTickCount64() - started;
        g_startedAt = 0;
        if (took > slowest)
        {
            slowest = took;
            slowestIndex = index;
        }
        if (took > kSlowInputMs && problem.empty())
        {
            ++slow;
            std::lock_guard<std::mutex> lock(g_currentLock);
            const std::filesystem::path file = SaveFinding("slow");
            std::printf("slow %s input %llu: %llu ms; saved to %ls\n", name.c_str(),
                        static_cast<unsigned long long>(index), took, file.c_str());
        }
        if (!problem.empty())
        {
            ++failures;
            std::lock_guard<std::mutex> lock(g_currentLock);
            const std::filesystem::path file = SaveFinding("fail");
            std::printf("FAIL %s input %llu: %s; saved to %ls\n", name.c_str(), static_cast<unsigned long long>(index),
                        problem.c_str(), file.c_str());
        }
    }
    done = true;
    watchdog.join();
    if (reader.stop)
        reader.stop();
    std::error_code ignored;
    std::filesystem::remove_all(g_folders.work, ignored);
    std::printf(
        "fuzz %s: %llu inputs from seed %llu in %llu ms, slowest %llu ms (input %llu), %d over %llu ms, %d failed\n",
        name.c_str(), static_cast<unsigned long long>(count), static_cast<unsigned long long>(seed),
        GetTickCount64() - runStart, slowest, static_cast<unsigned long long>(slowestIndex), slow, kSlowInputMs,
        failures);
    return failures ? kExitFailure : 0;
}
