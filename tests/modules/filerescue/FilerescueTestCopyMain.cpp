// The module object of the test copy of Filerescue.dll (the module's own
// sources, built into testdata\Filerescue beside the engine's stand-in in
// testdata\common). Its seams come from the environment:
//   ALTIVO_FILERESCUE_PAGE=1          the page is open
//   ALTIVO_FILERESCUE_BINS            the one drive root whose bins are read (SID: this process's)
//   ALTIVO_FILERESCUE_ADMIN=0         no administrator rights
//   ALTIVO_FILERESCUE_VOLUMES         "S:\=vol-s;C:\=vol-c": volume identities by drive root
//   ALTIVO_FILERESCUE_CLOCK_STEP      a watchdog clock that moves this many ms at every reading
//   ALTIVO_FILERESCUE_TARGET, _PICK   a resolve restores the found files named in _PICK ("|"
//                                     between names, "*" for all) into _TARGET, as the page would
//   ALTIVO_FILERESCUE_FAKE_FILES=1    named streams go to "<file>.stream-<name>", and the raw import
//                                     (ALTIVO_FILERESCUE_ENCRYPTION=1 offers it) writes the raw bytes
//                                     and answers ALTIVO_FILERESCUE_IMPORT_ERROR
//   ALTIVO_FILERESCUE_HOSTLOG         the page host's calls, a line each
#include "modules/filerescue/module/FilerescueCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <algorithm>
#include <atomic>
#include <map>

using namespace filerescue;

namespace
{
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[2048] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty())
    {
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

class FakeFiles : public RestoreFiles
{
  public:
    UniqueFileHandle CreateStream(const std::wstring& filePath, const std::wstring& streamName) override
    {
        return CreateNew(filePath + L".stream-" + streamName);
    }
    bool CanImportEncrypted(const std::wstring&) override
    {
        return Environment(L"ALTIVO_FILERESCUE_ENCRYPTION") == L"1";
    }
    DWORD ImportEncrypted(const std::wstring& path, PFE_IMPORT_FUNC import, void* context) override
    {
        UniqueFileHandle file = CreateNew(path);
        if (!file)
            return GetLastError();
        std::vector<BYTE> block(4096);
        while (true)
        {
            ULONG length = static_cast<ULONG>(block.size());
            const DWORD error = import(block.data(), context, &length);
            if (error != ERROR_SUCCESS || length == 0)
                break;
            DWORD written = 0;
            WriteFile(file.Get(), block.data(), length, &written, nullptr);
        }
        return static_cast<DWORD>(std::wcstoul(Environment(L"ALTIVO_FILERESCUE_IMPORT_ERROR").c_str(), nullptr, 10));
    }
};

class HostLog : public IFilerescueHost
{
  public:
    explicit HostLog(std::wstring path) : m_path(std::move(path)) {}
    void OnRestoreProgress(int) override {}
    void OnCheckFinished() override { Append("OnCheckFinished"); }
    void OnRestoreFinished(bool allRestored, int count) override
    {
        Append("OnRestoreFinished " + std::string(allRestored ? "true " : "false ") + std::to_string(count));
    }

  private:
    void Append(const std::string& line)
    {
        const UniqueFileHandle file(CreateFileW(m_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        const std::string bytes = line + "\n";
        if (file)
            WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    std::wstring m_path;
};

// Picks the restore list from the environment, as the page would, before the module's own resolve.
class TestCopyModule : public CFilerescueCheckModule
{
  public:
    explicit TestCopyModule(ModuleSeams seams) : CFilerescueCheckModule(std::move(seams))
    {
        SetPageOpen(Environment(L"ALTIVO_FILERESCUE_PAGE") == L"1");
        const std::wstring log = Environment(L"ALTIVO_FILERESCUE_HOSTLOG");
        if (!log.empty())
        {
            m_host = std::make_unique<HostLog>(log);
            SetPageHost(m_host.get());
        }
    }
    ~TestCopyModule() override { SetPageHost(nullptr); }

    void ExecuteResolveInternal(int flags) override
    {
        const std::shared_ptr<FoundTree> tree = Found();
        std::vector<FoundItem*> picked;
        const std::vector<std::wstring> names = Split(Environment(L"ALTIVO_FILERESCUE_PICK"), L'|');
        if (tree)
            for (FoundItem* item : tree->found)
                if (std::find(names.begin(), names.end(), L"*") != names.end() ||
                    std::find(names.begin(), names.end(), item->Name()) != names.end())
                    picked.push_back(item);
        SetTargetFolder(Environment(L"ALTIVO_FILERESCUE_TARGET"));
        SetRestoreList(picked, tree);
        CFilerescueCheckModule::ExecuteResolveInternal(flags);
    }

  private:
    std::unique_ptr<HostLog> m_host;
};
} // namespace

IModule* NewModule()
{
    ModuleSeams seams;
    const std::wstring bins = Environment(L"ALTIVO_FILERESCUE_BINS");
    seams.binPlaces = [bins] {
        BinPlaces places = BinPlaces::OfThisProcess();
        places.driveRoots.clear();
        if (!bins.empty())
            places.driveRoots.push_back(bins);
        return places;
    };
    if (Environment(L"ALTIVO_FILERESCUE_ADMIN") == L"0")
        seams.isElevated = [] { return false; };
    std::map<std::wstring, std::wstring> volumes;
    for (const std::wstring& pair : Split(Environment(L"ALTIVO_FILERESCUE_VOLUMES"), L';'))
        if (pair.find(L'=') != std::wstring::npos)
            volumes[UpperText(pair.substr(0, pair.find(L'=')))] = pair.substr(pair.find(L'=') + 1);
    if (!volumes.empty())
        seams.volumeIdentity = [volumes](const std::wstring& path) {
            const auto found = volumes.find(UpperText(path.substr(0, 3)));
            return found != volumes.end() ? found->second : VolumeIdentityOf(path);
        };
    const uint64_t step = std::wcstoull(Environment(L"ALTIVO_FILERESCUE_CLOCK_STEP").c_str(), nullptr, 10);
    if (step > 0)
        seams.clock = [step, now = std::make_shared<std::atomic<uint64_t>>(0)] { return now->fetch_add(step); };
    if (Environment(L"ALTIVO_FILERESCUE_FAKE_FILES") == L"1")
        seams.files = std::make_shared<FakeFiles>();
    return ModuleInstance::New<TestCopyModule>(std::move(seams));
}
