#pragma once
// The software database service's formats: the request envelope, the update
// request for the records, the answer taken into the records, and the
// feedback on an installed update. The web calls themselves are the database's.
#include "modules/common/software/SoftwareProductRecord.h"

#include "foundation/xml/SimpleXMLElement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace software
{
// What every request says about the user and the client.
struct ServiceIdentity
{
    std::wstring language;
    std::wstring ident;
    std::wstring os;
    std::wstring clientName;
    std::wstring clientType;
    std::wstring clientVersion;
    std::wstring moduleVersion;
    std::wstring phash;
};

// The running system's identity, install.cfg's words included.
ServiceIdentity CurrentServiceIdentity();

// Global (Version "55") with User, Client and Server/Version; the caller adds
// Softwares. A module name goes into Client after ModuleVersion.
std::unique_ptr<SimpleXMLElement> MakeServiceEnvelope(const ServiceIdentity& identity,
                                                      const std::wstring& serverVersion,
                                                      const wchar_t* moduleName = nullptr);

// The envelope with one Software per record not kept out by KVProduct "-1";
// ListId is the record's position in records.
std::unique_ptr<SimpleXMLElement> MakeUpdateRequest(const ServiceIdentity& identity, const std::wstring& serverVersion,
                                                    const std::vector<const SoftwareProductRecord*>& records);

// The feedback on an installed update: InstallSuccess only on success.
std::unique_ptr<SimpleXMLElement> MakeFeedbackRequest(const std::wstring& ident, const SoftwareProductRecord& record,
                                                      bool success);

// A usage event of an answer's Vars.
struct ServiceEvent
{
    std::wstring category;
    std::wstring action;
    std::wstring label;
    std::wstring value;
};

// The events of an answer's Vars that have a category.
std::vector<ServiceEvent> ReadServiceEvents(SimpleXMLElement& answer);

// The answer's Softwares taken into the records they name by ListId (the
// positions of the request's records); children without a valid ListId are
// skipped. False when the answer has no Softwares.
bool ApplyUpdateAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records);

// The games request: every record, with its name, key, bitness, language and service id.
std::unique_ptr<SimpleXMLElement> MakeGamesRequest(const ServiceIdentity& identity, const std::wstring& serverVersion,
                                                   const std::vector<const SoftwareProductRecord*>& records);

// The games answer taken into the records it names by ListId: service id and
// names, no uninstall ratio, and Game when a software type's name holds "GAME".
// False when the answer has no Softwares.
bool ApplyGamesAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records);

// The uninstall information request: every record, with the same facts as the games request.
std::unique_ptr<SimpleXMLElement> MakeUninstallInfoRequest(const ServiceIdentity& identity,
                                                           const std::wstring& serverVersion,
                                                           const std::vector<const SoftwareProductRecord*>& records);

// The service's share of users who remove a program (0 to 1) as the record
// keeps it: percent, rounded up, then down to a multiple of ten, at most 100;
// -1 when the answer gives none.
double UninstallRatioFromService(const std::wstring* ratio);

// The uninstall information answer taken into the records it names by
// ListId: ids, names, ratio, antivirus and game marks, and the category from
// the software types. kept tells whether the user keeps a program the
// service calls bad. False when the answer has no Softwares.
bool ApplyUninstallAnswer(SimpleXMLElement& answer, const std::vector<SoftwareProductRecord*>& records,
                          const std::function<bool(const SoftwareProductRecord&)>& kept);

// The feedback on removed programs: the envelope with ModuleName "Uninstall"
// and one Software/Id per id above 0.
std::unique_ptr<SimpleXMLElement> MakeUninstallFeedbackRequest(const ServiceIdentity& identity,
                                                               const std::wstring& serverVersion,
                                                               const std::vector<int>& ids);

// True for an Uninstall key the game store's client writes ("Steam App <id>").
bool IsSteamAppKey(const std::wstring& keyName);
// The application id of such a key name; -1 when it has none above 0.
int64_t SteamAppId(const std::wstring& keyName);
// The key name from the id's place on, trimmed.
std::wstring SteamAppIdText(const std::wstring& keyName);

// True for 64 hexadecimal digits: anything else cannot be checked against a download.
bool IsSha256Text(const std::wstring& text);

// The ListId text as a position below count; -1 for anything else.
int ReadListId(const std::wstring& text, size_t count);
} // namespace software
