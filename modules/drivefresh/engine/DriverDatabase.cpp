/*
 * Builds the XML requests to the driver service and reads its answer into records.
 * MakePackagesRequest numbers the devices by their position in the list, and ReadPackagesAnswer
 * turns those numbers back into devices, so both must be given the same list in the same order.
 * Each package of the answer is read through PackageFields, dated by ParsePackageDate, given its
 * icon through DecodeBase64 and joined with its devices by AddDevice; unusable packages are left
 * out while the rest go on. MakeFeedbackRequest reports how an installation ended. The functions
 * share no state beyond what is passed to them.
 */
#include "modules/drivefresh/engine/DriverDatabase.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/HardwareInfo.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <array>
#include <ctime>
#include <stdexcept>

namespace drivefresh
{
namespace
{
constexpr size_t kDateLength = 10;
constexpr int kFirstYear = 1900;
// Negative, so it can never be a position in the device list; it stands for a package without a
// ListId element.
constexpr int kNoListId = -1;

bool NameIs(const SimpleXMLElement& element, const wchar_t* name)
{
    return element.NameIs(name);
}

// A missing child and an empty one both give an empty text, so callers cannot tell them apart.
std::wstring ChildText(SimpleXMLElement& parent, const wchar_t* name)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? std::wstring(child->GetValue().GetString()) : std::wstring();
}

// Gives the day in the machine's time zone. A time that cannot be converted, such as a negative
// one, gives an empty text.
std::wstring LocalDateText(int64_t time)
{
    std::tm local = {};
    const __time64_t value = time;
    wchar_t text[32] = {};
    if (_localtime64_s(&local, &value) != 0 || wcsftime(text, std::size(text), L"%Y-%m-%d", &local) == 0)
        return {};
    return text;
}

// The separator is added only once there is some text: "a", "b" gives "a;b", and empty parts at
// the start leave no separator behind.
std::wstring Joined(const std::vector<std::wstring>& parts, wchar_t separator)
{
    std::wstring joined;
    for (const std::wstring& part : parts)
    {
        if (!joined.empty())
            joined += separator;
        joined += part;
    }
    return joined;
}

// The caller must make sure that the text reaches first + count, as no length is checked here. One
// character that is not a digit makes the whole result -1, which the callers' range checks then
// refuse.
int DigitsValue(const std::wstring& text, size_t first, size_t count)
{
    int value = 0;
    for (size_t i = first; i < first + count; ++i)
    {
        if (text[i] < L'0' || text[i] > L'9')
            return -1;
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

// The values index both kFieldNames and PackageFields' array, so a new field goes before Count and
// its name at the same place in kFieldNames. The static_assert catches a differing count, but not
// a differing order.
enum class Field : size_t
{
    Id,
    DownloadUrl,
    Sha256,
    Name,
    Size,
    Date,
    Restarts,
    Icon,
    ListId,
    CompatibleDevices,
    Count,
};

constexpr const wchar_t* kFieldNames[] = {L"Id",   L"DownloadURL", L"Sha256", L"Name",   L"Size",
                                          L"Date", L"Restarts",    L"Icon",   L"ListId", L"CompatibleDevices"};
static_assert(std::size(kFieldNames) == static_cast<size_t>(Field::Count));

// The first child of each name of a package, found in one pass: thousands of
// packages each asked for ten names would search their children ten times.
class PackageFields
{
  public:
    // Keeps pointers to the package's children, so the object must not outlive the package
    // element. Of several children with one name the first wins, because a filled place is not
    // written again.
    explicit PackageFields(const SimpleXMLElement& package)
    {
        for (size_t index = 0; index < package.GetChildCount(); ++index)
        {
            SimpleXMLElement* child = package.GetChild(index);
            for (size_t field = 0; field < m_children.size(); ++field)
                if (m_children[field] == nullptr && child->NameIs(kFieldNames[field]))
                {
                    m_children[field] = child;
                    break;
                }
        }
    }
    SimpleXMLElement* operator[](Field field) const { return m_children[static_cast<size_t>(field)]; }
    std::wstring Text(Field field) const
    {
        const SimpleXMLElement* child = (*this)[field];
        return child ? child->GetValueText() : std::wstring();
    }

  private:
    std::array<SimpleXMLElement*, static_cast<size_t>(Field::Count)> m_children{};
};

// The package's date must be set before this call, as it is copied into the device as the new
// driver's date. A package without a name takes that of the first added device that has one.
void AddDevice(DriverPackageRecord& package, const DriverDeviceRecord& device)
{
    DriverDeviceRecord copy = device;
    copy.NewDriverDate = package.Date;
    package.Devices.push_back(std::move(copy));
    if (package.Name.empty())
        package.Name = device.Name;
}

// The value 0 to 63 of a Base64 character, or -1 for any other, including the padding sign, at
// which DecodeBase64 stops.
int SixBits(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string NarrowAscii(const std::wstring& text)
{
    // The alphabet is ASCII: any other character ends the decode, so it becomes one that does.
    std::string narrow(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        narrow[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '\x80';
    return narrow;
}
} // namespace

RequestIdentity CurrentRequestIdentity()
{
    RequestIdentity identity;
    // The language in install.cfg goes before the user's own, which is only the fallback.
    identity.language = ReadInstallCfgString(L"install", L"Language", GetUserLanguageCode()).GetString();
    identity.ident = GetClientIdent(CString()).GetString();
    identity.bits = IsWindows64Bit() ? L"64" : L"32";
    identity.osVersion = GetWindowsVersionText().GetString();
    identity.osName = GetWindowsName().GetString();
    identity.clientName = GetHostProductName().GetString();
    identity.clientType = ReadInstallCfgString(L"install", L"InstallType").GetString();
    identity.clientVersion = GetHostProductVersion().GetString();
    identity.moduleVersion = GetOwnModuleFileVersion().GetString();
    identity.phash = ReadInstallCfgString(L"install", L"phash").GetString();
    const HardwareInfoRecord hardware = GetHardwareInfo();
    identity.manufacturer = hardware.manufacturer.GetString();
    identity.model = hardware.systemModel.GetString();
    return identity;
}

std::unique_ptr<SimpleXMLElement> MakePackagesRequest(const RequestIdentity& identity,
                                                      const std::vector<DriverDeviceRecord>& devices)
{
    auto request = std::make_unique<SimpleXMLElement>(CString(L"Global"), L"");
    request->SetAttribute(L"Version", kRequestVersion);
    SimpleXMLElement* user = request->AddChild(L"User", L"");
    user->AddChild(L"Lang", identity.language.c_str());
    user->AddChild(L"Ident", identity.ident.c_str());
    SimpleXMLElement* os = request->AddChild(L"OS", L"");
    os->AddChild(L"Bit", identity.bits.c_str());
    os->AddChild(L"Version", identity.osVersion.c_str());
    os->AddChild(L"Name", identity.osName.c_str());
    SimpleXMLElement* client = request->AddChild(L"Client", L"");
    client->AddChild(L"Name", identity.clientName.c_str());
    client->AddChild(L"Type", identity.clientType.c_str());
    client->AddChild(L"Version", identity.clientVersion.c_str());
    client->AddChild(L"ModuleVersion", identity.moduleVersion.c_str());
    client->AddChild(L"Phash", identity.phash.c_str());
    SimpleXMLElement* system = request->AddChild(L"System", L"");
    system->AddChild(L"Manufacturer", identity.manufacturer.c_str());
    system->AddChild(L"Model", identity.model.c_str());
    SimpleXMLElement* list = request->AddChild(L"DeviceList", L"");
    for (size_t position = 0; position < devices.size(); ++position)
    {
        const DriverDeviceRecord& device = devices[position];
        SimpleXMLElement* entry = list->AddChild(L"Device", L"");
        entry->AddChild(L"Class", device.Class.c_str());
        // The position is the device's only key in the answer. Sorting or filtering the list
        // between request and answer would tie packages to the wrong devices.
        entry->AddChild(L"ListId", static_cast<UINT>(position));
        entry->AddChild(L"HardwareID", Joined(device.HardwareIds, L';').c_str());
        entry->AddChild(L"DriverDate", LocalDateText(device.DriverDate).c_str());
        entry->AddChild(L"DriverVersion", device.DriverVersion.c_str());
    }
    return request;
}

// Only a finished installation is reported: any status other than Installed or Failed gives null,
// which the caller must expect.
std::unique_ptr<SimpleXMLElement> MakeFeedbackRequest(const std::wstring& ident, const PendingInstallRecord& record)
{
    const bool installed = record.Status == PendingInstallStatus::Installed;
    if (!installed && record.Status != PendingInstallStatus::Failed)
        return nullptr;
    auto request = std::make_unique<SimpleXMLElement>(CString(L"Global"), L"");
    request->SetAttribute(L"Version", kRequestVersion);
    request->AddChild(L"User", L"")->AddChild(L"Ident", ident.c_str());
    SimpleXMLElement* package = request->AddChild(L"PackageList", L"")->AddChild(L"Package", L"");
    package->AddChild(L"Id", record.Id);
    CrashHandlerTraceW(TraceLevel::kDetail,
                       installed ? L"DU ### Install Success Package %d" : L"DU ### Install NO Success Package %d",
                       record.Id);
    package->AddChild(L"InstallSuccess", installed ? L"1" : L"0");
    SimpleXMLElement* devices = package->AddChild(L"CompatibleDevices", L"");
    for (const std::wstring& id : record.DeviceIds)
        devices->AddChild(L"HardwareId", id.c_str());
    return request;
}

// Three outcomes: true with the date set, false with the date untouched when the text is not 10
// characters long, and a range_error for impossible numbers. In "2021-03-15" the year is read at
// 0, the month at 5 and the day at 8.
bool ParsePackageDate(const std::wstring& text, int64_t& date)
{
    if (text.size() != kDateLength)
        return false;
    const int year = DigitsValue(text, 0, 4);
    const int month = DigitsValue(text, 5, 2);
    const int day = DigitsValue(text, 8, 2);
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 || day > 31)
        throw std::range_error("package date out of range");
    std::tm tm = {};
    tm.tm_year = year - kFirstYear;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Reads the date as midnight in standard time. Where clocks run an hour ahead in summer, a
    // July date becomes 01:00 of the same day, so LocalDateText still prints that day.
    tm.tm_isdst = 0;
    // _mktime64 gives -1 for times before 1970, so 1969-05-01 passes the range check above and
    // throws here.
    const __time64_t value = _mktime64(&tm);
    if (value == -1)
        throw std::range_error("package date not representable");
    date = value;
    return true;
}

PackagesAnswer ReadPackagesAnswer(SimpleXMLElement& answer, const std::vector<DriverDeviceRecord>& devices,
                                  const std::function<bool(int)>& isIgnored, const std::wstring& folder,
                                  const IconWriter& writeIcon)
{
    PackagesAnswer result;
    // Guards against numbers the request never gave out: with 3 devices, 0 to 2 give a device,
    // while -1 and 3 give null. The result points into the caller's list.
    const auto deviceAt = [&devices](int listId) -> const DriverDeviceRecord* {
        return listId >= 0 && static_cast<size_t>(listId) < devices.size() ? &devices[static_cast<size_t>(listId)]
                                                                           : nullptr;
    };
    for (size_t index = 0; index < answer.GetChildCount(); ++index)
    {
        SimpleXMLElement& entry = *answer.GetChild(index);
        if (!NameIs(entry, L"Package"))
            continue;
        const PackageFields fields(entry);
        SimpleXMLElement* id = fields[Field::Id];
        // Tested before anything else is read, so an ignored package has no icon written. It also
        // keeps the number that names the icon file from being negative.
        if (id == nullptr || id->GetValueInt() < 0 || isIgnored(id->GetValueInt()))
            continue;
        DriverPackageRecord package;
        package.Id = id->GetValueInt();
        package.DownloadUrl = fields.Text(Field::DownloadUrl);
        package.Sha256 = fields.Text(Field::Sha256);
        package.Name = fields.Text(Field::Name);
        if (SimpleXMLElement* size = fields[Field::Size])
            package.Size = size->GetValueInt64();
        const std::wstring date = fields.Text(Field::Date);
        try
        {
            // The false result needs no branch here: package.Date keeps its default, and the last
            // check drops the package if that is negative.
            ParsePackageDate(date, package.Date);
        }
        catch (const std::range_error&)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DU ### Package %d dropped, its date is out of range: %ls",
                               package.Id, date.c_str());
            continue;
        }
        if (SimpleXMLElement* restarts = fields[Field::Restarts])
            package.Restarts = restarts->GetValueInt();
        const std::string icon = DecodeBase64(NarrowAscii(fields.Text(Field::Icon)));
        // An icon that is missing or decodes to nothing leaves IconPath unset, and a failed write
        // is only logged; neither costs the package its place.
        if (!icon.empty())
        {
            // The name comes from the number alone: nothing of the answer's text reaches the path.
            package.IconPath = folder + L"\\" + std::to_wstring(package.Id) + L".png";
            if (!writeIcon(package.IconPath, icon))
                CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### icon not written: %ls", package.IconPath.c_str());
        }
        int listId = kNoListId;
        // Comes before the compatible devices so that the package's own device is first in Devices
        // and gives the class, and the name if the package has none.
        if (SimpleXMLElement* listElement = fields[Field::ListId])
        {
            listId = listElement->GetValueInt();
            if (const DriverDeviceRecord* device = deviceAt(listId))
            {
                AddDevice(package, *device);
                package.Class = device->Class;
            }
        }
        if (SimpleXMLElement* compatible = fields[Field::CompatibleDevices])
        {
            package.Devices.reserve(package.Devices.size() + compatible->GetChildCount());
            for (size_t other = 0; other < compatible->GetChildCount(); ++other)
            {
                const int value = compatible->GetChild(other)->GetValueInt();
                // The package's own device may be listed again here and must not be added twice.
                // With 5 devices, ListId 2 and compatible devices 2, 0 and 9, the 2 is passed
                // over, 0 is added and 9 has no device, so Devices holds 2 and 0.
                const DriverDeviceRecord* device = value == listId ? nullptr : deviceAt(value);
                if (device == nullptr)
                    continue;
                AddDevice(package, *device);
                // Reached with an empty class when the ListId gave no device, or one without a
                // class; the first compatible device that has a class then supplies it.
                if (package.Class.empty())
                    package.Class = device->Class;
            }
        }
        // A package is of use only with a device of this machine, a known date, an address to
        // fetch from and a hash to check the download against.
        if (package.Devices.empty() || package.Date < 0 || package.DownloadUrl.empty() || package.Sha256.empty())
            continue;
        result.packages.push_back(std::move(package));
    }
    // Read apart from the packages, so the events are returned even when no package was kept. One
    // without a category is dropped.
    if (SimpleXMLElement* vars = answer.FindChild(L"Vars"))
    {
        for (size_t index = 0; index < vars->GetChildCount(); ++index)
        {
            SimpleXMLElement& var = *vars->GetChild(index);
            AnswerEvent event{ChildText(var, L"Category"), ChildText(var, L"Action"), ChildText(var, L"label"),
                              ChildText(var, L"value")};
            if (!event.category.empty())
                result.events.push_back(std::move(event));
        }
    }
    return result;
}

// Collects six bits per character and writes three bytes for every four: "TWFu" gives 19, 22, 5
// and 46, together 0x4D616E, which is "Man". The first character outside the alphabet, a line
// break too, ends the decode, and the bytes up to there are kept.
std::string DecodeBase64(const std::string& text)
{
    std::string bytes;
    // Enough for any input: 7 characters give 3 bytes for the full group and 2 for the other
    // three, which is 7 / 4 * 3 + 2 = 5.
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned int group = 0;
    int count = 0;
    for (const char c : text)
    {
        const int bits = SixBits(c);
        if (bits < 0)
            break;
        group = (group << 6) | static_cast<unsigned int>(bits);
        if (++count == 4)
        {
            bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
            bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // Two characters left over hold 12 bits, one byte and 4 spare bits; three hold 18, two bytes
    // and 2 spare bits. The shifts drop the spare bits: "TQ" gives 1232, and 1232 >> 4 is 77, "M".
    // A single character left over holds too few bits for a byte and adds nothing.
    if (count == 2)
        bytes.push_back(static_cast<char>((group >> 4) & 0xFF));
    else if (count == 3)
    {
        bytes.push_back(static_cast<char>((group >> 10) & 0xFF));
        bytes.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
    return bytes;
}
} // namespace drivefresh
