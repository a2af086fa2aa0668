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
// Class methods run with one text parameter, one integer parameter or none;
// the answer is 0 or one of the codes of WmiMethodResult:
//   WmiRow out;
//   wmi.ExecMethodText(L"StdRegProv", L"StdRegProv", L"EnumKey", L"sSubKeyName", L"SOFTWARE", &out);
//
// A connection belongs to the thread that made it (COM apartment-threaded).
#include "platform/PlatformString.h"

#include <windows.h>

#include <oaidl.h>

#include <cstdint>
#include <functional>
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
    // Only a real-valued property; value stays as it was otherwise.
    [[nodiscard]] bool GetValueReal(const CString& name, double* value) const;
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

// The answers of a method call besides 0 (executed). Callers compare the
// numbers, so they never change.
namespace WmiMethodResult
{
constexpr unsigned char kExecuted = 0;
constexpr unsigned char kParameterNotPut = 243;
// No connection after reconnecting, a parameter of the wrong type, or a class
// lookup error not listed below.
constexpr unsigned char kNoConnection = 244;
constexpr unsigned char kHasInParameters = 245;
// No such method, or the call failed.
constexpr unsigned char kCallFailed = 246;
// The class lookup after a reconnect failed with one of these.
constexpr unsigned char kTransportFailure = 247;
constexpr unsigned char kShuttingDown = 248;
constexpr unsigned char kOutOfMemory = 249;
constexpr unsigned char kNotFound = 250;
constexpr unsigned char kInvalidObjectPath = 251;
constexpr unsigned char kInvalidParameter = 252;
constexpr unsigned char kInvalidClass = 253;
constexpr unsigned char kFailed = 254;
constexpr unsigned char kAccessDenied = 255;
} // namespace WmiMethodResult

class CWmiConnection
{
  public:
    // A new reference to the services of ROOT\CIMV2, or null.
    using ServicesSource = std::function<IWbemServices*()>;

    CWmiConnection();
    // Services from source in place of the system's WMI, also on a reconnect.
    explicit CWmiConnection(ServicesSource source);
    ~CWmiConnection();
    CWmiConnection(const CWmiConnection&) = delete;
    CWmiConnection& operator=(const CWmiConnection&) = delete;

    bool IsConnected() const { return m_connected; }
    // True when the query ran; rows then holds one row per result object.
    [[nodiscard]] bool Query(const CString& wql, std::vector<WmiRow>* rows);

    // The method of the class run on the object path. The out row, when
    // given, receives the method's out-parameters when it returned any.
    [[nodiscard]] unsigned char ExecMethodText(const CString& classPath, const CString& objectPath,
                                               const CString& method, const CString& parameterName,
                                               const CString& value, WmiRow* out);
    [[nodiscard]] unsigned char ExecMethodInt(const CString& classPath, const CString& objectPath,
                                              const CString& method, const CString& parameterName, int value,
                                              WmiRow* out);
    // Only a method without in-parameters; any other is refused (245) and not run.
    [[nodiscard]] unsigned char ExecMethod(const CString& classPath, const CString& objectPath, const CString& method,
                                           WmiRow* out);

  private:
    void Connect();
    void Disconnect();
    bool RunQuery(const CString& wql, std::vector<WmiRow>& rows);
    static WmiRow MakeRow(IWbemClassObject* object);
    // value null: the method takes no in-parameters.
    unsigned char RunMethod(const CString& classPath, const CString& objectPath, const CString& method,
                            const CString& parameterName, VARIANT* value, long type, WmiRow* out);

    ServicesSource m_source;
    IWbemServices* m_services = nullptr;
    IWbemLocator* m_locator = nullptr;
    bool m_initializedCom = false;
    bool m_connected = false;
};
