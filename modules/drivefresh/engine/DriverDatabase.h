#pragma once
// The driver database's formats: the inventory request, the feedback on a
// judged installation, the answer's packages and usage events, and the
// Base64 text of a package icon. The web calls themselves are the updater's.
#include "modules/drivefresh/engine/DriverRecords.h"

#include "foundation/xml/SimpleXMLElement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drivefresh
{
constexpr wchar_t kRequestVersion[] = L"5";

// What a request says about the user, the system and the client.
struct RequestIdentity
{
    std::wstring language;
    std::wstring ident;
    std::wstring bits;
    std::wstring osVersion;
    std::wstring osName;
    std::wstring clientName;
    std::wstring clientType;
    std::wstring clientVersion;
    std::wstring moduleVersion;
    std::wstring phash;
    std::wstring manufacturer;
    std::wstring model;
};

// The running system's identity, install.cfg's words included.
RequestIdentity CurrentRequestIdentity();

std::unique_ptr<SimpleXMLElement> MakePackagesRequest(const RequestIdentity& identity,
                                                      const std::vector<DriverDeviceRecord>& devices);
// Null for a record whose status is neither installed nor failed.
std::unique_ptr<SimpleXMLElement> MakeFeedbackRequest(const std::wstring& ident, const PendingInstallRecord& record);

// A usage event of an answer's Vars.
struct AnswerEvent
{
    std::wstring category;
    std::wstring action;
    std::wstring label;
    std::wstring value;
};

// Writes a package icon; false when it could not be written.
using IconWriter = std::function<bool(const std::wstring& path, const std::string& bytes)>;

struct PackagesAnswer
{
    std::vector<DriverPackageRecord> packages;
    std::vector<AnswerEvent> events; // only those with a category
};

// The valid packages of an answer, tied to the request's devices (by their
// position in it), and its events. Packages without an id or ignored, without
// a device, a 10-character date, a download URL or a hash are left out; a
// date out of range drops its package with a log line. Icons are written as
// "<id>.png" in the folder.
PackagesAnswer ReadPackagesAnswer(SimpleXMLElement& answer, const std::vector<DriverDeviceRecord>& devices,
                                  const std::function<bool(int)>& isIgnored, const std::wstring& folder,
                                  const IconWriter& writeIcon);

// The 10-character answer date "YYYY-MM-DD" as that day's start in local
// standard time; false for another length. Throws std::range_error for a date
// of 10 characters out of range.
bool ParsePackageDate(const std::wstring& text, int64_t& date);

// RFC 4648 Base64, read up to the first "=" or character outside the
// alphabet; a final group of two or three characters gives one or two bytes.
std::string DecodeBase64(const std::string& text);
} // namespace drivefresh
