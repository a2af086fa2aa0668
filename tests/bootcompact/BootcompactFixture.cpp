/*
 * Encodes text as UTF-16 bytes, reads INI values as comparable strings, and builds a sandbox
 * Windows folder on which a simulated boot can run. The constructor redirects SYSTEMROOT, writes
 * the hives, then writes a configuration file naming them. From then on state passes through the
 * disk: each edit or lookup opens the configuration file afresh, and the checks read files back.
 * SYSTEMROOT belongs to the whole process, so fixtures that overlap must be destroyed in reverse
 * order, as locals of a test are.
 */
#include "tests/bootcompact/BootcompactFixture.h"

namespace bootcompact_test
{
std::string Utf16Le(const std::wstring& text, bool bom)
{
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (wchar_t c : text)
    {
        // Low byte first: U+20AC becomes AC 20. A surrogate pair is simply two units, each written
        // this way.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::string Utf16Be(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text)
    {
        bytes += static_cast<char>((c >> 8) & 0xFF);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

std::wstring Value(bootcompact::NtIniFile& ini, const wchar_t* section, const wchar_t* key)
{
    // The markers in angle brackets let a failed lookup show up in a comparison as text instead of
    // stopping the test.
    if (ini.SelectSection(section) < 0)
        return L"<no section>";
    std::wstring value(16000, L'\0');
    // In: the room in characters. Out: the room the value needs, which is how a value too long for
    // the first try is noticed.
    uint32_t size = static_cast<uint32_t>(value.size());
    uint32_t copied = ini.ReadText(key, nullptr, value.data(), &size);
    // A count of zero does not decide it alone: a key that exists with an empty value must come
    // back as empty text.
    if (copied == 0 && ini.LastStatus() == bootcompact::kNameNotFound)
        return L"<absent>";
    if (size > value.size())
    {
        // A longer value: the size asked for holds it and its terminator.
        value.resize(size);
        copied = ini.ReadText(key, nullptr, value.data(), &size);
    }
    // Cuts off the zero padding, which would otherwise make equal values compare unequal.
    value.resize(copied);
    return value;
}

std::vector<std::wstring> ValuesOf(bootcompact::NtIniFile& ini,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& keys)
{
    std::vector<std::wstring> values;
    // Keeps the order asked for, so lists from two objects compare entry by entry. A missing key
    // gives "Session|Mode=<absent>".
    for (const auto& [section, key] : keys)
        values.push_back(section + L"|" + key + L"=" + Value(ini, section.c_str(), key.c_str()));
    return values;
}
} // namespace bootcompact_test

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <regex>

namespace bootcompact_test
{
using TestSupport::ReadWholeFile;
using TestSupport::WriteWholeFile;

HiveFixture::HiveFixture()
{
    // Read before the override below, because the destructor puts this value back.
    wchar_t previous[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SYSTEMROOT", previous, MAX_PATH);
    m_systemRoot = previous;
    SetEnvironmentVariableW(L"SYSTEMROOT", folder.Path(L"Windows").c_str());

    // The "regf" at the start matters: a restore refuses a backup without it. Lengths matter too,
    // as this text's 31 bytes are the size a measuring test expects.
    folder.Create(L"Windows\\System32\\config\\SOFTWARE", "regf software hive, first state");
    folder.Create(L"Windows\\System32\\config\\SOFTWARE.log1", "software log1");
    folder.Create(L"Windows\\System32\\config\\SYSTEM", "regf system hive, first state");
    folder.Create(L"Windows\\System32\\config\\SYSTEM.log1", "system log1");
    folder.Create(L"Windows\\System32\\config\\SYSTEM.log2", "system log2");
    folder.Create(L"Users\\u\\NTUSER.DAT", "regf user hive, first state");
    folder.Create(L"Users\\u\\NTUSER.DAT.log1", "user log1");
    folder.Create(L"Windows\\System32\\config\\SOFTWARE.bak", "a foreign file that is no backup of ours");
    folder.Create(L"Windows\\System32\\config\\RegBack\\SOFTWARE", "Windows' own backup folder");
    folder.Create(L"Windows\\System32\\config\\DEFAULT", "regf a hive nobody listed");
    // Long enough for the byte at index 10 that BootMarked reads, and zero so that a new fixture
    // counts as unmarked.
    folder.Create(L"Windows\\bootstat.dat", std::string(12, '\0'));

    // Boot builds the same file name for its command line, so the two must change together.
    config = folder.Path(L"Windows\\System32\\Bootcompact ") + kSession + L".cfg";
    log = folder.Path(L"Windows\\System32\\Bootcompact ") + kSession + L".log";
    std::wstring text =
        L"; UNICODE CFG file\r\n[Session]\r\nSessionID=" + std::wstring(kSession) +
        L"\r\nMode=RegCompact\r\nRequestedMode=RegCompact\r\nLogLevel=12\r\nControlSet=1\r\n[HiveFiles]\r\n";
    // The order sets the number in the key names: SOFTWARE is 00, SYSTEM 01 and NTUSER.DAT 02, and
    // the tests rely on it.
    const std::pair<const wchar_t*, const wchar_t*> hives[] = {
        {L"\\REGISTRY\\MACHINE\\SOFTWARE", L"Windows\\System32\\config\\SOFTWARE"},
        {L"\\REGISTRY\\MACHINE\\SYSTEM", L"Windows\\System32\\config\\SYSTEM"},
        {L"\\REGISTRY\\USER\\S-1-5-21-7", L"Users\\u\\NTUSER.DAT"}};
    int index = 0;
    for (const auto& [key, file] : hives)
    {
        wchar_t number[8];
        swprintf(number, 8, L"%02d", index++);
        text +=
            std::wstring(L"KeyName") + number + L"=" + key + L"\r\nFileName" + number + L"=" + Device(file) + L"\r\n";
        // "None" stands for no file. A backup overwrites it only for files it finds, so
        // FileLog2Name00 stays "None".
        for (const wchar_t* name : {L"FileBakName", L"FileLogName", L"FileLog1Name", L"FileLog2Name"})
            text += std::wstring(name) + number + L"=None\r\n";
        text += std::wstring(L"FileSizeWin") + number + L"=30\r\nFileSizeNt" + number + L"=0\r\n";
    }
    text += L"[Translation]\r\nIDR_DEFRAG_EXE_START_MESSAGE=Start Altivo Registry Defrag, press ENTER to start or "
            L"ESC to abort.\r\n";
    WriteWholeFile(config, Utf16Le(text, true));
}

HiveFixture::~HiveFixture()
{
    SetEnvironmentVariableW(L"SYSTEMROOT", m_systemRoot.c_str());
}

std::wstring HiveFixture::Device(const std::wstring& relative) const
{
    // Drops the three characters of the drive, so "C:\box\a" becomes
    // "\Device\HarddiskVolume1\box\a". The sandbox path must therefore start with a drive letter.
    return L"\\Device\\HarddiskVolume1\\" + folder.Path(relative).substr(3);
}

void HiveFixture::SetKey(const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    bootcompact::HarnessLayer layer;
    bootcompact::NtIniFile ini(layer);
    // A failed ASSERT leaves only this method; the calling test runs on with the failure recorded.
    ASSERT_GT(ini.Create(config.c_str()), 0);
    ASSERT_GE(ini.AddSection(section), 0);
    ASSERT_GE(ini.Set(key, value.c_str()), 0);
    ASSERT_EQ(bootcompact::kSuccess, ini.WriteBack());
}

void HiveFixture::SetMode(const std::wstring& mode)
{
    SetKey(L"Session", L"Mode", mode);
}

std::wstring HiveFixture::Key(const wchar_t* section, const wchar_t* key)
{
    bootcompact::HarnessLayer layer;
    bootcompact::NtIniFile ini(layer);
    if (ini.Create(config.c_str()) == 0)
        return L"<no file>";
    return Value(ini, section, key);
}

std::vector<std::wstring> HiveFixture::StatusKeys()
{
    std::vector<std::wstring> keys;
    const std::string bytes = ReadWholeFile(config);
    std::wstring text;
    // Starts after the two bytes of the byte order mark. The unsigned casts keep a byte such as AC
    // from being sign-extended and spoiling the high half.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    // Matches only the spaced and quoted form: BackupStatus = "backup success" is returned as
    // BackupStatus=backup success, while Mode=RegCompact is passed over. The \r is still there
    // because lines are split at \n alone.
    const std::wregex status(L"^(\\w+Status) = \"([^\"]*)\"\\r$");
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wsmatch match;
        // Must be a named string, since the match keeps iterators into it.
        const std::wstring line = text.substr(start, end - start);
        if (std::regex_match(line, match, status))
            keys.push_back(match[1].str() + L"=" + match[2].str());
        start = end + 1;
    }
    return keys;
}

void HiveFixture::Boot(bootcompact::HarnessLayer& layer)
{
    // The user hive is left out on purpose: a compaction then has to load it first.
    layer.LoadedKey(L"\\REGISTRY\\MACHINE\\SOFTWARE");
    layer.LoadedKey(L"\\REGISTRY\\MACHINE\\SYSTEM");
    const std::wstring commandLine =
        L"\\SystemRoot\\System32\\Bootcompact.exe Bootcompact " + std::wstring(kSession) + L".cfg";
    const std::wstring directory = folder.Path(L"Windows\\System32\\");
    bootcompact::BootResult result{};
    // The parameters carry bare pointers, so both strings are locals that outlive the call.
    // FinishBoot comes second because it acts on the result filled in here.
    bootcompact::RunBoot(layer, bootcompact::BootParameters{commandLine.c_str(), directory.c_str()}, &result);
    bootcompact::FinishBoot(layer, result);
}

bool HiveFixture::Restarted(bootcompact::HarnessLayer& layer) const
{
    for (const std::wstring& call : layer.Calls())
    {
        if (call == L"ShutdownReboot")
            return true;
    }
    return false;
}

bool HiveFixture::BootMarked() const
{
    return ReadWholeFile(folder.Path(L"Windows\\bootstat.dat"))[10] == 1;
}

std::map<std::wstring, std::string> HiveFixture::Snapshot() const
{
    std::map<std::wstring, std::string> files;
    const std::filesystem::path root = folder.Path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        // Paths are relative to the sandbox, so snapshots can be looked up by fixed names. Folders
        // are not recorded, so an empty one goes unnoticed.
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).wstring()] = ReadWholeFile(entry.path().wstring());
    }
    return files;
}

std::string HiveFixture::Neutral(const std::string& text) const
{
    std::string neutral = text;
    const std::string sandbox = Utf8(folder.Path());
    const std::string device = Utf8(Device(L""));
    // Both spellings of the sandbox path end up as the same placeholder.
    for (const std::string& from : {device, sandbox})
    {
        for (size_t at = neutral.find(from); at != std::string::npos; at = neutral.find(from, at))
            neutral.replace(at, from.size(), "<sandbox>\\");
    }
    // The sign is optional, so "Duration: -5 ms" and "Duration: 120 ms" both become "Duration: N
    // ms".
    return std::regex_replace(neutral, std::regex("Duration: -?[0-9]+ ms"), "Duration: N ms");
}
} // namespace bootcompact_test
