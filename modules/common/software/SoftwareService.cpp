/*
 * Turns program records into the XML requests of the update, games and uninstall services, and
 * writes the answers back onto the same records. A record's position in the vector travels as its
 * ListId, and the answer is matched by that number alone, so the vector given to an Apply function
 * must hold the same records in the same order as the one its request was built from. The update,
 * games and uninstall answers share one walk over Softwares and differ only in the step run on
 * each record. Nothing is kept here between calls: results live in the records, where later
 * requests pick up the ids and names an earlier answer gave.
 */
#include "modules/common/software/SoftwareService.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace software
{
namespace
{
constexpr wchar_t kEnvelopeVersion[] = L"55";
// The KVProduct value that leaves a record out of the update request and stops an answer's Status
// from raising or withdrawing its update.
constexpr wchar_t kKeptOut[] = L"-1";
constexpr int kStatusUpdate = 2;
constexpr size_t kSha256Digits = 64;
constexpr wchar_t kSteamAppPrefix[] = L"Steam App";
// The length of kSteamAppPrefix, where the id part of a key name begins; the two must change
// together.
constexpr size_t kSteamAppIdStart = 9;

// True for a child that exists even when it is empty. A missing child leaves text as it was, so a
// caller that reuses one buffer must test the result before reading it.
bool Present(SimpleXMLElement& parent, const wchar_t* name, std::wstring& text)
{
    SimpleXMLElement* child = parent.FindChild(name);
    if (child == nullptr)
        return false;
    text = child->GetValue().GetString();
    return true;
}

// Missing and empty children both give an empty string; use Present where the difference matters.
std::wstring ChildText(SimpleXMLElement& parent, const wchar_t* name)
{
    std::wstring text;
    Present(parent, name, text);
    return text;
}

// An empty value leaves the element out altogether instead of sending an empty one.
void AddWhenSet(SimpleXMLElement& parent, const wchar_t* name, const std::wstring& value)
{
    if (!value.empty())
        parent.AddChild(name, value.c_str());
}

bool IsKeptOut(const SoftwareProductRecord& record)
{
    return _wcsicmp(record.KVProduct.c_str(), kKeptOut) == 0;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void ApplyNames(SimpleXMLElement& software, SoftwareProductRecord& record);
void ApplyId(SimpleXMLElement& software, SoftwareProductRecord& record);

// Values missing from the answer keep what the record had, except the offer itself: URL, Hash and,
// unless the record is kept out, UpdateAvailable are decided afresh. With Status 2, a URL and a
// 64-digit hash the update is offered; with a 63-digit hash, URL and Hash are emptied and the last
// check withdraws the offer.
void ApplySoftware(SimpleXMLElement& software, SoftwareProductRecord& record)
{
    // MakeUpdateRequest leaves out Known and VersionId while this flag is set.
    record.Changed = true;
    ApplyId(software, record);
    std::wstring text;
    if (Present(software, L"VersionId", text))
        record.VID = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    if (Present(software, L"LatestVersionId", text))
        record.LID = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
    if (!IsKeptOut(record))
    {
        // Cleared first, so an answer without a Status, or with another one, withdraws an earlier
        // offer.
        record.UpdateAvailable = false;
        if (Present(software, L"Status", text) && std::wcstol(text.c_str(), nullptr, 10) == kStatusUpdate)
        {
            record.UpdateAvailable = true;
            if (Present(software, L"LatestVersion", text))
                record.VLatest = text;
        }
    }
    ApplyNames(software, record);

    std::wstring url;
    std::wstring hash;
    // Hash is only read when the URL element exists, so the hash text means nothing unless
    // bothGiven is true.
    const bool bothGiven = Present(software, L"LatestVersionURL", url) && Present(software, L"Hash", hash);
    if (bothGiven && !url.empty() && !IsSha256Text(hash))
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Unusable hash for %s: the update is not offered",
                           record.DisplayName.c_str());
    if (bothGiven && IsSha256Text(hash))
    {
        // URL and hash are replaced or emptied as a pair, so a new address is never left beside
        // the hash of an older download.
        record.URL = url;
        record.Hash = Lower(hash);
    }
    else
    {
        record.URL.clear();
        record.Hash.clear();
    }
    // Has to come after both the Status and the pair: it also catches a valid hash that came with
    // an empty URL, and it applies to kept-out records too.
    if (record.URL.empty() || record.Hash.empty())
        record.UpdateAvailable = false;
}
// An empty name never overwrites a known one. The service's name replaces DisplayName, so later
// requests send that name while RegKey stays as it was.
void ApplyNames(SimpleXMLElement& software, SoftwareProductRecord& record)
{
    std::wstring text;
    if (Present(software, L"ManufacturerName", text) && !text.empty())
        record.Manufacturer = text;
    if (Present(software, L"Name", text) && !text.empty())
        record.DisplayName = text;
    CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### Server - Name: %s", record.DisplayName.c_str());
}

void ApplyId(SimpleXMLElement& software, SoftwareProductRecord& record)
{
    std::wstring text;
    if (Present(software, L"Id", text))
    {
        // Text without a number becomes 0, not the -1 that stands for no id;
        // MakeUninstallFeedbackRequest skips both.
        record.ID = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
        CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### Server - SoftwareID: %d", record.ID);
    }
}

// The Name of every SoftwareTypes child, joined and upper-cased.
std::wstring SoftwareTypes(SimpleXMLElement& software)
{
    // The names are joined without a separator: Game and Tool give GAMETOOL. No SoftwareTypes
    // element gives an empty string, in which no type is found.
    std::wstring types;
    if (SimpleXMLElement* list = software.FindChild(L"SoftwareTypes"))
        for (size_t index = 0; index < list->GetChildCount(); ++index)
            types += ChildText(*list->GetChild(index), L"Name");
    for (wchar_t& c : types)
        c = static_cast<wchar_t>(std::towupper(c));
    return types;
}

// A plain substring search, so GAME is also found in GAMES. The word must be in upper case, as the
// types are.
bool Holds(const std::wstring& types, const wchar_t* word)
{
    return types.find(word) != std::wstring::npos;
}

void ApplyGame(SimpleXMLElement& software, SoftwareProductRecord& record)
{
    record.Changed = true;
    ApplyId(software, record);
    ApplyNames(software, record);
    // A games answer carries no ratio, so the record goes back to -1, the value for none.
    record.UninstRatio = -1;
    // Only ever set here: an answer without the type does not clear a flag set earlier.
    if (Holds(SoftwareTypes(software), L"GAME"))
        record.Game = true;
}

// Sets the uninstall category by precedence: antivirus first, then bad, then important, else
// ordinary. A system program keeps its category against ordinary and important, but antivirus and
// bad replace it. The kept callback is asked only when the types hold BAD, and can spare the
// program from that category.
void ApplyUninstallInfo(SimpleXMLElement& software, SoftwareProductRecord& record,
                        const std::function<bool(const SoftwareProductRecord&)>& kept)
{
    record.Changed = true;
    ApplyId(software, record);
    ApplyNames(software, record);
    std::wstring ratio;
    record.UninstRatio = UninstallRatioFromService(Present(software, L"Ratio", ratio) ? &ratio : nullptr);
    // Drops the category of an earlier answer before the types are judged, so a program no longer
    // listed as bad does not stay so.
    if (record.UninstInfo != kUninstallCategorySystem)
        record.UninstInfo = kUninstallCategoryOrdinary;
    const std::wstring types = SoftwareTypes(software);
    record.AntiVir = Holds(types, L"ANTIVIRUS");
    if (record.AntiVir)
    {
        record.UninstInfo = kUninstallCategoryImportant;
        // Leaves before the other types are looked at, so an antivirus program is neither marked
        // as a game nor put in the bad category.
        return;
    }
    if (Holds(types, L"GAME"))
        record.Game = true;
    // With types BAD and IMPORTANT, a program that is not kept becomes bad; a kept one falls
    // through to the next test and becomes important, unless it is a system program.
    if (Holds(types, L"BAD") && !kept(record))
        record.UninstInfo = kUninstallCategoryBad;
    else if (Holds(types, L"IMPORTANT") && record.UninstInfo != kUninstallCategorySystem)
        record.UninstInfo = kUninstallCategoryImportant;
}

// The Softwares children with a valid ListId, each on its record.
template <typename Apply>
bool ApplyAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records, Apply apply)
{
    // False means there was no Softwares element and no record was touched. An empty Softwares
    // element is still an answer and gives true.
    SimpleXMLElement* softwares = answer.FindChild(L"Softwares");
    if (softwares == nullptr)
        return false;
    for (size_t index = 0; index < softwares->GetChildCount(); ++index)
    {
        SimpleXMLElement& software = *softwares->GetChild(index);
        // An element whose ListId is missing, malformed or out of range is skipped and the rest
        // still apply. If two carry the same ListId, both are applied in order, so the later one's
        // values win.
        const int position = ReadListId(ChildText(software, L"ListId"), records.size());
        if (position >= 0)
            apply(software, *records[static_cast<size_t>(position)]);
    }
    return true;
}
} // namespace

// Collects the machine, client and module details in one place, so the request builders work from
// their arguments alone.
ServiceIdentity CurrentServiceIdentity()
{
    ServiceIdentity identity;
    identity.language = ReadInstallCfgString(L"install", L"Language", GetUserLanguageCode()).GetString();
    identity.ident = GetClientIdent(CString()).GetString();
    identity.os = GetWindowsVersionText().GetString();
    identity.clientName = GetHostProductName().GetString();
    identity.clientType = ReadInstallCfgString(L"install", L"InstallType").GetString();
    identity.clientVersion = GetHostProductVersion().GetString();
    identity.moduleVersion = GetOwnModuleFileVersion().GetString();
    identity.phash = ReadInstallCfgString(L"install", L"phash").GetString();
    return identity;
}

// Builds the User, Client and Server parts; the caller appends Softwares. Empty identity values
// are still written as empty elements, while ModuleName is left out when moduleName is null.
std::unique_ptr<SimpleXMLElement> MakeServiceEnvelope(const ServiceIdentity& identity,
                                                      const std::wstring& serverVersion, const wchar_t* moduleName)
{
    auto request = std::make_unique<SimpleXMLElement>(CString(L"Global"), true);
    request->SetAttribute(L"Version", kEnvelopeVersion);
    SimpleXMLElement* user = request->AddChild(L"User", L"");
    user->AddChild(L"Lang", identity.language.c_str());
    user->AddChild(L"Ident", identity.ident.c_str());
    user->AddChild(L"OS", identity.os.c_str());
    SimpleXMLElement* client = request->AddChild(L"Client", L"");
    client->AddChild(L"Name", identity.clientName.c_str());
    client->AddChild(L"Type", identity.clientType.c_str());
    client->AddChild(L"Version", identity.clientVersion.c_str());
    client->AddChild(L"ModuleVersion", identity.moduleVersion.c_str());
    if (moduleName != nullptr)
        client->AddChild(L"ModuleName", moduleName);
    client->AddChild(L"Phash", identity.phash.c_str());
    request->AddChild(L"Server", L"")->AddChild(L"Version", serverVersion.c_str());
    return request;
}

std::unique_ptr<SimpleXMLElement> MakeUpdateRequest(const ServiceIdentity& identity, const std::wstring& serverVersion,
                                                    const std::vector<const SoftwareProductRecord*>& records)
{
    std::unique_ptr<SimpleXMLElement> request = MakeServiceEnvelope(identity, serverVersion);
    SimpleXMLElement* softwares = request->AddChild(L"Softwares", L"");
    for (size_t position = 0; position < records.size(); ++position)
    {
        const SoftwareProductRecord& record = *records[position];
        if (IsKeptOut(record))
            continue;
        CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### AddChild: %s", record.DisplayName.c_str());
        SimpleXMLElement* software = softwares->AddChild(L"Software", L"");
        software->AddChild(L"Name", record.DisplayName.c_str());
        AddWhenSet(*software, L"HelpLink", record.URLHelp);
        AddWhenSet(*software, L"URLInfoAbout", record.URLInfo);
        AddWhenSet(*software, L"URLUpdateInfo", record.URLUpdate);
        AddWhenSet(*software, L"ManufacturerName", record.Manufacturer);
        software->AddChild(L"RegKey", record.RegKey.c_str());
        software->AddChild(L"Bit", static_cast<LONGLONG>(record.Bit));
        software->AddChild(L"InstalledVersion", record.VInstalled.c_str());
        AddWhenSet(*software, L"Lang", record.Language);
        // The position in the whole vector, not among the elements sent: with three records and
        // the second kept out, the ListIds are 0 and 2. Counting the sent elements instead would
        // put answers on the wrong records.
        software->AddChild(L"ListId", static_cast<LONGLONG>(position));
        if (record.ID != -1)
        {
            software->AddChild(L"Id", static_cast<LONGLONG>(record.ID));
            // Known goes only with an id on a record that has not changed; a changed record sends
            // its id alone.
            if (!record.Changed)
                software->AddChild(L"Known", 1);
            else
                CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### Not known: %s", record.DisplayName.c_str());
        }
        if (record.VID != -1 && !record.Changed)
            software->AddChild(L"VersionId", static_cast<LONGLONG>(record.VID));
        // KVLanguage is sent only together with a KVRegKey, never by itself.
        if (!record.KVRegKey.empty())
        {
            AddWhenSet(*software, L"LangString", record.KVLanguage);
            AddWhenSet(*software, L"Shortname", record.KVRegKey);
        }
    }
    return request;
}

// Does not use the common envelope: the only identity sent is the Ident. The three ids go out as
// the record holds them, -1 included.
std::unique_ptr<SimpleXMLElement> MakeFeedbackRequest(const std::wstring& ident, const SoftwareProductRecord& record,
                                                      bool success)
{
    auto request = std::make_unique<SimpleXMLElement>(CString(L"Global"), true);
    request->AddChild(L"User", L"")->AddChild(L"Ident", ident.c_str());
    SimpleXMLElement* software = request->AddChild(L"Softwares", L"")->AddChild(L"Software", L"");
    software->AddChild(L"Id", record.ID);
    software->AddChild(L"VersionId", record.VID);
    software->AddChild(L"LatestVersionId", record.LID);
    // Failure has no element of its own; it is told by InstallSuccess being absent.
    if (success)
        software->AddChild(L"InstallSuccess", 1);
    return request;
}

// An event needs a category to be returned; its other three texts may be empty. Without a Vars
// element the list is empty.
std::vector<ServiceEvent> ReadServiceEvents(SimpleXMLElement& answer)
{
    std::vector<ServiceEvent> events;
    SimpleXMLElement* vars = answer.FindChild(L"Vars");
    if (vars == nullptr)
        return events;
    for (size_t index = 0; index < vars->GetChildCount(); ++index)
    {
        SimpleXMLElement& var = *vars->GetChild(index);
        ServiceEvent event{ChildText(var, L"Category"), ChildText(var, L"Action"), ChildText(var, L"label"),
                           ChildText(var, L"value")};
        if (!event.category.empty())
            events.push_back(std::move(event));
    }
    return events;
}

// Gives a position below count, or -1. With a count of 12, "11" gives 11, while "12", "-1" and "
// 3" all give -1.
int ReadListId(const std::wstring& text, size_t count)
{
    // Nine digits reach at most 999999999, which fits both size_t and int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return -1;
    size_t value = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + static_cast<size_t>(c - L'0');
    }
    return value < count ? static_cast<int>(value) : -1;
}

bool ApplyUpdateAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records)
{
    return ApplyAnswer(answer, records, ApplySoftware);
}

bool ApplyGamesAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records)
{
    return ApplyAnswer(answer, records, ApplyGame);
}

bool ApplyUninstallAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records,
                          const std::function<bool(const SoftwareProductRecord&)>& kept)
{
    // Capturing kept by reference is enough, because ApplyAnswer runs the lambda before it returns
    // and does not store it.
    return ApplyAnswer(answer, records, [&](SimpleXMLElement& software, SoftwareProductRecord& record) {
        ApplyUninstallInfo(software, record, kept);
    });
}

// Turns a share from 0 to 1 into a percentage in steps of ten, rounded up to a whole percent and
// then down to the step: 0.37 gives 37, then 30; 0.695 gives 70. A null pointer, meaning no Ratio
// element, gives -1.
double UninstallRatioFromService(const std::wstring* ratio)
{
    constexpr double kPercent = 100.0;
    constexpr int kStep = 10;
    if (ratio == nullptr)
        return -1;
    const double percent = std::wcstod(ratio->c_str(), nullptr) * kPercent;
    // A share outside 0 to 1 (or no number at all) must not read as "none" (-1).
    if (!(percent > 0))
        return 0;
    // The cap comes before the cast, since a huge number such as 1e300 would not fit an int. Any
    // share above 1 ends as 100.
    const int rounded = static_cast<int>(std::ceil(std::min(percent, kPercent)));
    return static_cast<double>(rounded / kStep * kStep);
}

std::unique_ptr<SimpleXMLElement> MakeUninstallFeedbackRequest(const ServiceIdentity& identity,
                                                               const std::wstring& serverVersion,
                                                               const std::vector<int>& ids)
{
    std::unique_ptr<SimpleXMLElement> request = MakeServiceEnvelope(identity, serverVersion, L"Uninstall");
    SimpleXMLElement* softwares = request->AddChild(L"Softwares", L"");
    // Ids of 0 and below name no program of the service and are skipped, so Softwares can end up
    // empty.
    for (const int id : ids)
        if (id > 0)
            softwares->AddChild(L"Software", L"")->AddChild(L"Id", id);
    return request;
}

// The same body as the games request, so a change to MakeGamesRequest changes both.
std::unique_ptr<SimpleXMLElement> MakeUninstallInfoRequest(const ServiceIdentity& identity,
                                                           const std::wstring& serverVersion,
                                                           const std::vector<const SoftwareProductRecord*>& records)
{
    return MakeGamesRequest(identity, serverVersion, records);
}

// Unlike the update request, this one lists every record, kept-out ones included, and sends
// neither versions nor Known.
std::unique_ptr<SimpleXMLElement> MakeGamesRequest(const ServiceIdentity& identity, const std::wstring& serverVersion,
                                                   const std::vector<const SoftwareProductRecord*>& records)
{
    std::unique_ptr<SimpleXMLElement> request = MakeServiceEnvelope(identity, serverVersion);
    SimpleXMLElement* softwares = request->AddChild(L"Softwares", L"");
    for (size_t position = 0; position < records.size(); ++position)
    {
        const SoftwareProductRecord& record = *records[position];
        CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### AddChild: %s", record.DisplayName.c_str());
        SimpleXMLElement* software = softwares->AddChild(L"Software", L"");
        software->AddChild(L"Name", record.DisplayName.c_str());
        software->AddChild(L"RegKey", record.RegKey.c_str());
        software->AddChild(L"Bit", static_cast<LONGLONG>(record.Bit));
        AddWhenSet(*software, L"Lang", record.Language);
        software->AddChild(L"ListId", static_cast<LONGLONG>(position));
        if (record.ID != -1)
            software->AddChild(L"Id", static_cast<LONGLONG>(record.ID));
    }
    return request;
}

bool IsSteamAppKey(const std::wstring& keyName)
{
    // Case matters, and the 1 taken off is the terminating null of the array. A name shorter than
    // the prefix does not match.
    return keyName.compare(0, std::size(kSteamAppPrefix) - 1, kSteamAppPrefix) == 0;
}

// Cuts by position without checking the prefix, so call IsSteamAppKey first. "Steam App 440 "
// gives "440"; a name that ends at the prefix or has only blanks after it gives an empty string.
std::wstring SteamAppIdText(const std::wstring& keyName)
{
    if (keyName.size() <= kSteamAppIdStart)
        return {};
    const size_t first = keyName.find_first_not_of(L" \t", kSteamAppIdStart);
    const size_t last = keyName.find_last_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : keyName.substr(first, last - first + 1);
}

int64_t SteamAppId(const std::wstring& keyName)
{
    // _wtoi64 gives 0 for text that does not start with a number, which becomes -1 like any other
    // value that is not positive.
    const int64_t id = _wtoi64(SteamAppIdText(keyName).c_str());
    return id > 0 ? id : -1;
}

// Checks the form only: 64 hexadecimal digits in either case. The 0x7f limit is needed because
// iswxdigit may also accept digits outside ASCII, such as full-width ones.
bool IsSha256Text(const std::wstring& text)
{
    if (text.size() != kSha256Digits)
        return false;
    for (const wchar_t c : text)
        if (!std::iswxdigit(c) || c > 0x7f)
            return false;
    return true;
}
} // namespace software
