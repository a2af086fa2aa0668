// The driver inventory: a scan of 5,000 entities and 5,000 signed-driver rows
// through the device source, with the cache written, against a raw join of
// the same rows in plain containers that writes the same bytes with
// WriteFile; and the answer of 2,000 packages with 10 compatible devices each
// against the same joins over plain records; and an ignore list of 32,000
// packages taken and asked for each, against a plain keyed list. Both sides
// in this run.
#include "bench/common/Comparison.h"
#include "modules/drivefresh/engine/DriverUpdater.h"
#include "tests/modules/drivefresh/DriverFixtures.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <unordered_map>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
constexpr int kDevices = 5000;
constexpr int kPackages = 2000;
constexpr int kCompatible = 10;
constexpr int kRounds = 5;
constexpr double kGoal = 1.3;
// Sixteen answers' worth of ignored packages, every other one taken back.
constexpr int kIgnored = 16 * kPackages;
// Our entries are elements of the state file's tree, each with its texts and lock.
constexpr double kIgnoreGoal = 5.0;
// One fixed time serves the updater's clock and the header of the raw file, so the run's date
// cannot make the two files differ in length.
constexpr int64_t kNow = 1797249600;

// The input both sides share. A driver row belongs to the entity with the same device id.
struct Rows
{
    std::vector<EntityRow> entities;
    std::vector<SignedDriverRow> drivers;
};

// Gives device i one entity and one driver row under the same id. The captions carry a space at
// both ends, so there is something to trim, and the ids contain ampersands, so there is something
// to escape.
Rows MakeRows()
{
    Rows rows;
    // Every 50th device gets a legacy class: the raw join drops those 100 and keeps 4,900 of the
    // 5,000.
    for (int i = 0; i < kDevices; ++i)
    {
        const std::wstring id = L"PCI\\VEN_" + std::to_wstring(i) + L"&DEV_1\\3&2411E6FE&0&" + std::to_wstring(i);
        rows.entities.push_back({id,
                                 L" Device " + std::to_wstring(i) + L" ",
                                 {L"PCI\\VEN_" + std::to_wstring(i), L"PCI\\VEN_" + std::to_wstring(i) + L"&DEV_1"}});
        // Every fourth driver is dated early in a month: those ask for the listed date.
        rows.drivers.push_back({id, i % 50 == 0 ? L"LEGACYDRIVER" : L"SYSTEM", L"10.0." + std::to_wstring(i),
                                Day(2015 + i % 8, 1 + i % 12, i % 4 == 0 ? 5 : 20)});
    }
    return rows;
}

// Feeds the prepared rows to the updater in place of a real device query. It keeps only a
// reference, so the Rows object must outlive it. Each read copies a whole list, while RawScan goes
// over the rows in place.
class BenchSource final : public IDeviceSource
{
  public:
    explicit BenchSource(const Rows& rows) : m_rows(rows) {}
    bool ReadEntities(std::vector<EntityRow>& rows) override
    {
        rows = m_rows.entities;
        return true;
    }
    void ReadSignedDrivers(std::vector<SignedDriverRow>& rows) override { rows = m_rows.drivers; }
    // The same date for every device; RawScan puts in the same one, and the two must stay equal
    // for the results to match.
    int64_t ListedDriverDate(const std::wstring&) override { return Day(2016, 7, 5); }

  private:
    const Rows& m_rows;
};

// Replaces the characters that would be taken for markup between two tags; quotes stay as they
// are, so the result does not suit an attribute.
std::wstring Escaped(const std::wstring& text)
{
    std::wstring out;
    // Reserves the unescaped length only: a device id from MakeRows has four ampersands, and each
    // of them adds four characters.
    out.reserve(text.size());
    for (const wchar_t c : text)
    {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else
            out += c;
    }
    return out;
}

// Converts in two calls: the first has no buffer and returns the number of bytes needed, the
// second fills a string of that size. The length is passed explicitly, so no terminating null is
// counted or written.
std::string Utf8(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// The same join, date rule and filter in plain containers, and the cache's bytes written with WriteFile.
size_t RawScan(const Rows& rows, const std::wstring& file)
{
    struct Device
    {
        std::wstring name, deviceClass, id, version;
        // Points into the caller's rows, which outlive this list, and so avoids a copy of the
        // hardware ids.
        const std::vector<std::wstring>* ids;
        // Stays -1 until an accepted driver row gives a date; a device still at -1 is left out of
        // the file.
        int64_t date = -1;
    };
    std::vector<Device> devices;
    devices.reserve(rows.entities.size());
    std::unordered_map<std::wstring, size_t> byId;
    for (const EntityRow& entity : rows.entities)
    {
        // Trims the spaces: " Device 7 " has its first other character at 1 and its last at 8,
        // which leaves 8 characters. The caption must hold at least one character that is not a
        // space, as those of MakeRows do.
        const size_t first = entity.Caption.find_first_not_of(L' ');
        const size_t last = entity.Caption.find_last_not_of(L' ');
        // The index is taken before the device is pushed, so it is the place the device is about
        // to get. If an id came twice, emplace would keep the first index.
        byId.emplace(entity.DeviceId, devices.size());
        devices.push_back(
            {entity.Caption.substr(first, last - first + 1), L"", entity.DeviceId, L"", &entity.HardwareIds});
    }
    for (const SignedDriverRow& driver : rows.drivers)
    {
        // A driver row whose id matches no entity is dropped.
        const auto found = byId.find(driver.DeviceId);
        if (found == byId.end())
            continue;
        Device& device = devices[found->second];
        // Class and version are stored before the legacy test, so that a legacy row leaves its
        // class behind for the filter in the writing loop.
        device.deviceClass = driver.DeviceClass;
        device.version = driver.DriverVersion;
        if (device.deviceClass.find(L"LEGACY") != std::wstring::npos)
            continue;
        // The date rule looks at the day of the month in local time: from the 13th on the driver's
        // own date counts, before that the listed one. A driver of the 20th keeps its date, one of
        // the 5th gets 5 July 2016.
        std::tm local = {};
        const __time64_t value = driver.DriverDate;
        _localtime64_s(&local, &value);
        const int64_t date = local.tm_mday >= 13 ? driver.DriverDate : Day(2016, 7, 5);
        // Among several rows for one device the latest date wins, whereas class and version come
        // from the last row read.
        if (date > device.date)
            device.date = date;
    }
    // Spaces, tabs and line ends matter here and below: wmain compares the size of this file with
    // that of our cache, and a single character more fails the run.
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement time = \"" +
                        std::to_wstring(kNow) + L"\"  version = \"5\" >\n";
    size_t kept = 0;
    for (const Device& device : devices)
    {
        // Drops devices without a dated driver and those whose last row was a legacy one.
        if (device.date < 0 || device.deviceClass.find(L"LEGACY") != std::wstring::npos)
            continue;
        ++kept;
        text += L"\t<device>\n\t\t<cap>" + Escaped(device.name) + L"</cap>\n\t\t<class>" + device.deviceClass +
                L"</class>\n\t\t<id>" + Escaped(device.id) + L"</id>\n\t\t<ddate>" + std::to_wstring(device.date) +
                L"</ddate>\n\t\t<dver>" + device.version + L"</dver>\n\t\t<ndd>-1</ndd>\n\t\t<ids>\n";
        for (const std::wstring& id : *device.ids)
            text += L"\t\t\t<id>" + Escaped(id) + L"</id>\n";
        text += L"\t\t</ids>\n\t</device>\n";
    }
    text += L"</SimpleXMLElement>\n";
    // The text is built and converted whole, so the raw side pays for a single write.
    const std::string bytes = Utf8(text);
    // The folder must exist by now. In each round wmain runs our scan, which is given the same
    // folder, before this one.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
    return kept;
}

// Builds the answer our side reads. wmain fills the RawPackage list with the same names, dates and
// device ids for the raw side, so a change here needs the same change there.
std::wstring AnswerText()
{
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n";
    for (int p = 0; p < kPackages; ++p)
    {
        text += L"<Package><Id>" + std::to_wstring(p) + L"</Id><Name>Package " + std::to_wstring(p) +
                L"</Name><DownloadURL>https://dl.test/" + std::to_wstring(p) +
                L".exe</DownloadURL><Sha256>00ff</Sha256><Size>4096</Size><Date>2024-02-29</Date>"
                L"<Restarts>1</Restarts><CompatibleDevices>";
        // Package 1 lists 7, 20, 33 and so on up to 124. The remainder keeps every id below 4,000,
        // within the 4,900 devices the raw join keeps, and no id comes twice in one package.
        for (int c = 0; c < kCompatible; ++c)
            text += L"<Id>" + std::to_wstring((p * 7 + c * 13) % 4000) + L"</Id>";
        text += L"</CompatibleDevices></Package>\n";
    }
    return text + L"</DriverUpdate>\n";
}

// One package as plain fields. The date alone stays text, so that the raw side has to parse it
// too.
struct RawPackage
{
    int id;
    std::wstring name, url, hash, date;
    int64_t size;
    int restarts;
    std::vector<int> compatible;
};

// Joins each package with the devices its list ids name, a list id being an index into devices.
// The result counts the packages, including one that matched no device.
size_t RawAnswer(const std::vector<RawPackage>& answer, const std::vector<DriverDeviceRecord>& devices)
{
    std::vector<DriverPackageRecord> packages;
    for (const RawPackage& raw : answer)
    {
        // The date is cut at fixed places: in 2024-02-29 the year starts at 0, the month at 5 and
        // the day at 8.
        DriverPackageRecord package;
        package.Id = raw.id;
        package.Name = raw.name;
        package.DownloadUrl = raw.url;
        package.Sha256 = raw.hash;
        package.Size = raw.size;
        package.Restarts = raw.restarts;
        package.Date =
            Day(std::stoi(raw.date.substr(0, 4)), std::stoi(raw.date.substr(5, 2)), std::stoi(raw.date.substr(8, 2)));
        for (const int listId : raw.compatible)
        {
            // An id outside the list is passed over and the package keeps its other devices.
            if (listId < 0 || static_cast<size_t>(listId) >= devices.size())
                continue;
            // Each package needs its own copy of the record, because the new driver date differs
            // by package and the shared list must stay as it is.
            DriverDeviceRecord copy = devices[static_cast<size_t>(listId)];
            copy.NewDriverDate = package.Date;
            package.Devices.push_back(std::move(copy));
            // The package takes the class of the first listed device that has one.
            if (package.Class.empty())
                package.Class = devices[static_cast<size_t>(listId)].Class;
        }
        packages.push_back(std::move(package));
    }
    return packages.size();
}
} // namespace

// Runs three comparisons in turn: the scan, the answer and the ignore list. The answer is joined
// with the devices the scan left in the updater, so the scan has to come first. The exit code
// depends only on both sides agreeing in their counts and file sizes.
int wmain()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs at the same time from sharing a folder.
    const std::wstring folder =
        std::wstring(temp) + L"driver-inventory-bench-" + std::to_wstring(GetCurrentProcessId());
    const Rows rows = MakeRows();
    const std::wstring rawFile = folder + L"\\raw.log";
    size_t ours = 0;
    size_t raw = 0;
    bool same = true;
    {
        // This block ends the life of the updater before the folder is removed below.
        DriverUpdaterSeams seams;
        seams.folder = folder;
        // Every call makes a new source over the same rows, which are declared outside the block
        // and so outlive the updater.
        seams.deviceSource = [&rows] { return std::unique_ptr<IDeviceSource>(std::make_unique<BenchSource>(rows)); };
        seams.now = [] { return kNow; };
        seams.tickCount = [] { return 3600000ull; };
        CDriverUpdater updater(seams);

        bench::Comparison scan{"driver-inventory (scan)", {}, {}, kGoal, bench::Pick::kBest};
        for (int round = 0; round < kRounds; ++round)
        {
            // Deleted outside the timing, so that no round finds the cache of the one before.
            DeleteFileW(updater.GetDeviceCacheFile().c_str());
            scan.ours.push_back(bench::Timed([&] { updater.ScanDevices(); }));
            scan.raw.push_back(bench::Timed([&] { raw = RawScan(rows, rawFile); }));
        }
        ours = updater.GetDevices().size();
        std::printf("driver-inventory: the scan kept %zu devices, the raw join %zu\n", ours, raw);
        bench::Report(scan);

        const std::vector<DriverDeviceRecord> devices = updater.GetDevices();
        // Made once, before the timing starts, so the rounds below do not include the making of
        // this text and its element.
        SimpleXMLElement answer(SimpleXMLElement::kFromText, CString(AnswerText().c_str()));
        std::vector<RawPackage> plain;
        for (int p = 0; p < kPackages; ++p)
        {
            RawPackage package{p,
                               L"Package " + std::to_wstring(p),
                               L"https://dl.test/" + std::to_wstring(p) + L".exe",
                               L"00ff",
                               L"2024-02-29",
                               4096,
                               1,
                               {}};
            for (int c = 0; c < kCompatible; ++c)
                package.compatible.push_back((p * 7 + c * 13) % 4000);
            plain.push_back(std::move(package));
        }
        bench::Comparison read{"driver-inventory (answer)", {}, {}, kGoal, bench::Pick::kBest};
        size_t ourPackages = 0;
        size_t rawPackages = 0;
        // The side that goes first takes turns: the first walk of a round meets colder caches.
        bench::RunRounds(
            read, kRounds,
            [&] {
                // Both callbacks return a constant, so they add next to no work of their own to
                // our time.
                ourPackages = ReadPackagesAnswer(
                                  answer, devices, [](int) { return false; }, folder,
                                  [](const std::wstring&, const std::string&) { return true; })
                                  .packages.size();
            },
            [&] { rawPackages = RawAnswer(plain, devices); });
        std::printf("driver-inventory: the answer gave %zu packages, the raw join %zu\n", ourPackages, rawPackages);
        bench::Report(read);
        // The first check sets the flag; the later ones can only turn it to false.
        same = ourPackages == rawPackages;

        bench::Comparison ignore{"driver-inventory (ignore list)", {}, {}, kIgnoreGoal, bench::Pick::kBest};
        int ourIgnored = 0;
        int rawIgnored = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            // Each round gets a list without entries from the round before; removing the file and
            // making the updater are not timed.
            DeleteFileW(updater.GetStateFile().c_str());
            CDriverUpdater list(seams);
            ignore.ours.push_back(bench::Timed([&] {
                for (int id = 0; id < kIgnored; ++id)
                    list.AddToIgnoreList(id);
                // Takes back the even ids, so the odd ones remain: 16,000 of 32,000.
                for (int id = 0; id < kIgnored; id += 2)
                    list.RemoveFromIgnoreList(id);
                ourIgnored = 0;
                for (int id = 0; id < kIgnored; ++id)
                    ourIgnored += list.IsIgnored(id) ? 1 : 0;
            }));
            ignore.raw.push_back(bench::Timed([&] {
                std::vector<std::pair<std::wstring, std::wstring>> entries;
                std::unordered_map<std::wstring, size_t> byName;
                // Sets the value of an entry in place or appends a new one, with byName giving its
                // position. Taking an id back writes "0" instead of erasing the entry, which would
                // shift the later ones and make the stored positions wrong.
                const auto set = [&](int id, const wchar_t* value) {
                    const std::wstring name = std::to_wstring(id);
                    const auto found = byName.find(name);
                    if (found != byName.end())
                        entries[found->second].second = value;
                    else
                    {
                        byName.emplace(name, entries.size());
                        entries.emplace_back(name, value);
                    }
                };
                for (int id = 0; id < kIgnored; ++id)
                    set(id, L"1");
                for (int id = 0; id < kIgnored; id += 2)
                    set(id, L"0");
                rawIgnored = 0;
                for (int id = 0; id < kIgnored; ++id)
                {
                    const auto found = byName.find(std::to_wstring(id));
                    rawIgnored += found != byName.end() && entries[found->second].second == L"1" ? 1 : 0;
                }
            }));
        }
        std::printf("driver-inventory: the ignore list holds %d ignored packages, the raw list %d\n", ourIgnored,
                    rawIgnored);
        bench::Report(ignore);
        // Equal counts are not enough, since both sides could be wrong alike; the count must also
        // be the 16,000 odd ids.
        same = same && ourIgnored == rawIgnored && ourIgnored == kIgnored / 2;

        // Compares the lengths of the two files, not their contents. The raw file is the one from
        // the last scan round, as each round overwrites it.
        HANDLE a = CreateFileW(updater.GetDeviceCacheFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        HANDLE b = CreateFileW(rawFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        LARGE_INTEGER sizeA{}, sizeB{};
        GetFileSizeEx(a, &sizeA);
        GetFileSizeEx(b, &sizeB);
        CloseHandle(a);
        CloseHandle(b);
        if (sizeA.QuadPart != sizeB.QuadPart)
        {
            std::printf("driver-inventory: the cache has %lld bytes, the raw file %lld\n", sizeA.QuadPart,
                        sizeB.QuadPart);
            same = false;
        }
        // The files go first, because RemoveDirectoryW removes only an empty folder.
        DeleteFileW(updater.GetDeviceCacheFile().c_str());
        DeleteFileW(updater.GetStateFile().c_str());
    }
    DeleteFileW(rawFile.c_str());
    RemoveDirectoryW(folder.c_str());
    return same && ours == raw ? 0 : 1;
}
