#pragma once
// WQL queries against the local ROOT\CIMV2 namespace. Each result object
// becomes a WmiRow of already converted property values, so callers never
// handle variants or COM interfaces.
//
//   CWmiConnection wmi;                       // connects on construction
//   std::vector<WmiRow> rows;
//   if (wmi.Query(L"SELECT * FROM Win32_Processor", &rows) && !rows.empty())
//       CString name = rows[0].GetValueText(L"Name");   // names ignore case
//
// A connection belongs to the thread that made it (COM apartment-threaded).
#include "platform/PlatformString.h"

#include <windows.h>

#include <oaidl.h>

#include <cstdint>
#include <vector>

struct IWbemServices;
struct IWbemLocator;
struct IWbemClassObject;

enum class WmiKind : int
{
    Unsupported = -1,
    Boolean = 0,
    Integer = 1,
    Text = 2,
    Time = 3,
    Real = 4,
    StringList = 5,
};

struct WmiPropertyRecord
{
    CString name; // upper-cased
    CString text;
    int64_t integer = 0;
    double real = 0.0;
    unsigned char boolean = 0;
    std::vector<CString> strings;
    int64_t time = 0; // seconds since 1970, local time
    WmiKind kind = WmiKind::Unsupported;
};

class WmiRow
{
  public:
    CString path; // __PATH, empty when it is not a string
    std::vector<WmiPropertyRecord> properties;

    // Text of any scalar kind ("true"/"false", integers in decimal, reals
    // with "%f"); empty for other kinds and for a missing property.
    CString GetValueText(const CString& name) const;
    [[nodiscard]] bool GetValueInt64(const CString& name, int64_t* value) const;
    [[nodiscard]] bool GetValueTime(const CString& name, int64_t* time) const;
    // Appends the strings of a string list; true whenever the property exists.
    [[nodiscard]] bool GetValueStrings(const CString& name, std::vector<CString>* strings) const;

    // The first property of that name (compared upper-cased), or null.
    const WmiPropertyRecord* Find(const CString& name) const;
};

// "yyyymmddHHMMSS.ffffff+UUU" as local time (the offset is not applied).
[[nodiscard]] bool ParseWmiDateTime(const CString& text, int64_t* time);

// One converted property value from its variant.
WmiPropertyRecord ConvertWmiVariant(const CString& name, const VARIANT& value);

class CWmiConnection
{
  public:
    CWmiConnection();
    ~CWmiConnection();
    CWmiConnection(const CWmiConnection&) = delete;
    CWmiConnection& operator=(const CWmiConnection&) = delete;

    bool IsConnected() const { return m_connected; }
    // True when the query ran; rows then holds one row per result object.
    [[nodiscard]] bool Query(const CString& wql, std::vector<WmiRow>* rows);

  private:
    void Connect();
    void Disconnect();
    bool RunQuery(const CString& wql, std::vector<WmiRow>& rows);
    static WmiRow MakeRow(IWbemClassObject* object);

    IWbemServices* m_services = nullptr;
    IWbemLocator* m_locator = nullptr;
    bool m_initializedCom = false;
    bool m_connected = false;
};
