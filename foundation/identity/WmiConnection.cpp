/*
 * Connects to WMI, runs queries and turns the returned objects into plain values. The constructors
 * call Connect; Query guards RunQuery, which fetches the result objects one at a time and hands
 * each to MakeRow, where ConvertWmiVariant makes a tagged record of each non-system property. The
 * WmiRow getters then find a record by its upper-cased name and convert it according to its tag.
 * Connect sets the interface pointers and flags and Disconnect undoes them, so a reconnect has to
 * run Disconnect first to keep references and COM initialisation paired.
 */
#include "foundation/identity/WmiConnection.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Bstr.h"
#include "platform/ComPointer.h"

#include <oleauto.h>
#include <wbemidl.h>

#include <ctime>
#include <cwchar>

namespace
{
constexpr wchar_t kNamespace[] = L"ROOT\\CIMV2";
constexpr size_t kWmiDateDigits = 14;

CString Upper(const CString& text)
{
    // MakeUpper changes the string in place, so it works on a copy.
    CString upper = text;
    return upper.MakeUpper();
}

// Writes time only on success. The tm fields count years from 1900 and months from 0, so March
// 2024 goes in as 124 and 2. _mktime64 carries excess days over, so 31 February 2023 becomes 3
// March, and it answers -1 for dates before 1970.
bool LocalFieldsToTime(int year, int month, int day, int hour, int minute, int second, int64_t* time)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1; // the platform decides daylight saving
    const __time64_t made = _mktime64(&fields);
    if (made == -1)
        return false;
    *time = made;
    return true;
}

// Goes through the DOS date format, which starts in 1980 and counts seconds in steps of two:
// earlier dates fail and an odd second is not kept. None of the three conversions applies a time
// zone, so the fields remain the wall-clock time that LocalFieldsToTime expects.
bool VariantDateToTime(DATE date, int64_t* time)
{
    WORD dosDate = 0, dosTime = 0;
    FILETIME fileTime{};
    SYSTEMTIME local{};
    if (!VariantTimeToDosDateTime(date, &dosDate, &dosTime) || !DosDateTimeToFileTime(dosDate, dosTime, &fileTime) ||
        !FileTimeToSystemTime(&fileTime, &local))
        return false;
    return LocalFieldsToTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, time);
}

void ConvertStringArray(SAFEARRAY* array, WmiPropertyRecord& record)
{
    // The bounds are inclusive and need not start at 0; an empty array has its upper bound one
    // below the lower, so the loop does not run.
    LONG lower = 0, upper = -1;
    if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return;
    for (LONG i = lower; i <= upper; ++i)
    {
        BSTR element = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(array, &i, &element)))
        {
            record.strings.emplace_back(element ? element : L"");
            // SafeArrayGetElement hands out a copy of the string, which belongs to this function
            // and is freed once stored.
            SysFreeString(element);
        }
    }
    // An array that yields no strings keeps the kind Unsupported.
    if (!record.strings.empty())
        record.kind = WmiKind::StringList;
}

// Both characters must be digits already; nothing is checked here. "07" gives 0 * 10 + 7 = 7.
int TwoDigits(const wchar_t* text)
{
    return (text[0] - L'0') * 10 + (text[1] - L'0');
}
} // namespace

// Fills the one field that matches the variant's type and sets the kind to say which. The variant
// stays the caller's to clear, since texts are copied out of it.
WmiPropertyRecord ConvertWmiVariant(const CString& name, const VARIANT& value)
{
    WmiPropertyRecord record;
    record.name = Upper(name);
    switch (V_VT(&value))
    {
    case VT_I2:
        record.integer = V_I2(&value);
        record.kind = WmiKind::Integer;
        break;
    case VT_I4:
    case VT_INT:
        record.integer = V_I4(&value);
        record.kind = WmiKind::Integer;
        break;
    case VT_UI2:
        record.integer = V_UI2(&value);
        record.kind = WmiKind::Integer;
        break;
    case VT_UI4:
    case VT_UINT:
        record.integer = V_UI4(&value);
        record.kind = WmiKind::Integer;
        break;
    case VT_I8:
        record.integer = V_I8(&value);
        record.kind = WmiKind::Integer;
        break;
    case VT_UI8:
        record.integer = static_cast<int64_t>(V_UI8(&value));
        record.kind = WmiKind::Integer;
        break;
    case VT_R4:
        record.real = V_R4(&value);
        record.kind = WmiKind::Real;
        break;
    case VT_R8:
        record.real = V_R8(&value);
        record.kind = WmiKind::Real;
        break;
    case VT_BSTR:
        record.text = V_BSTR(&value) ? V_BSTR(&value) : L"";
        record.kind = WmiKind::Text;
        break;
    case VT_BOOL:
        // VARIANT_TRUE is -1, so the value is brought to 1 or 0 instead of being copied.
        record.boolean = V_BOOL(&value) != VARIANT_FALSE ? 1 : 0;
        record.kind = WmiKind::Boolean;
        break;
    case VT_DATE:
        // A date that cannot be converted leaves the record Unsupported, but the property still
        // appears in the row under its name.
        if (VariantDateToTime(V_DATE(&value), &record.time))
            record.kind = WmiKind::Time;
        break;
    case VT_ARRAY | VT_BSTR:
        ConvertStringArray(V_ARRAY(&value), record);
        break;
    // Null values and types not listed end as Unsupported. Find still returns such a record, so a
    // found property does not imply a usable value.
    default:
        break;
    }
    return record;
}

const WmiPropertyRecord* WmiRow::Find(const CString& name) const
{
    const CString upper = Upper(name);
    for (const WmiPropertyRecord& property : properties)
        if (property.name == upper)
            return &property;
    return nullptr;
}

CString WmiRow::GetValueText(const CString& name) const
{
    const WmiPropertyRecord* property = Find(name);
    if (!property)
        return CString();
    wchar_t number[64] = {};
    switch (property->kind)
    {
    case WmiKind::Text:
        return property->text;
    case WmiKind::Integer:
        swprintf(number, 64, L"%lld", static_cast<long long>(property->integer));
        return CString(number);
    case WmiKind::Real:
        swprintf(number, 64, L"%f", property->real);
        return CString(number);
    case WmiKind::Boolean:
        return CString(property->boolean ? L"true" : L"false");
    default:
        return CString();
    }
}

// Accepts text as well as integers, because WMI delivers 64-bit integers as strings. The output is
// written only when the answer is true.
bool WmiRow::GetValueInt64(const CString& name, int64_t* value) const
{
    const WmiPropertyRecord* property = Find(name);
    if (!value || !property)
        return false;
    if (property->kind == WmiKind::Integer)
    {
        *value = property->integer;
        return true;
    }
    if (property->kind != WmiKind::Text)
        return false;
    // _wtoi64 also returns 0 for text that is no number, so a zero counts only when the text is
    // exactly "0". "abc" and "00" are refused, while "12 MB" gives 12.
    const long long number = _wtoi64(property->text.GetString());
    if (number == 0 && property->text != CString(L"0"))
        return false;
    *value = number;
    return true;
}

bool WmiRow::GetValueReal(const CString& name, double* value) const
{
    const WmiPropertyRecord* property = Find(name);
    if (!value || !property || property->kind != WmiKind::Real)
        return false;
    *value = property->real;
    return true;
}

bool WmiRow::GetValueTime(const CString& name, int64_t* time) const
{
    const WmiPropertyRecord* property = Find(name);
    if (!time || !property)
        return false;
    if (property->kind == WmiKind::Time)
    {
        *time = property->time;
        return true;
    }
    // WMI delivers its datetime properties as text, so this is the usual path for them; VT_DATE
    // values have been converted already.
    return property->kind == WmiKind::Text && ParseWmiDateTime(property->text, time);
}

bool WmiRow::GetValueStrings(const CString& name, std::vector<CString>* strings) const
{
    const WmiPropertyRecord* property = Find(name);
    if (!strings || !property)
        return false;
    // Only string lists have entries here, so for a property of another kind nothing is appended
    // and the answer is still true.
    strings->insert(strings->end(), property->strings.begin(), property->strings.end());
    return true;
}

bool ParseWmiDateTime(const CString& text, int64_t* time)
{
    // The length has to be checked before the loop below reads 14 characters by index.
    if (!time || static_cast<size_t>(text.GetLength()) < kWmiDateDigits)
        return false;
    const wchar_t* digits = text.GetString();
    for (size_t i = 0; i < kWmiDateDigits; ++i)
        if (digits[i] < L'0' || digits[i] > L'9')
            return false;
    // "20240315103000.000000+060" gives 20 * 100 + 24 = 2024, then month 3, day 15, hour 10,
    // minute 30 and second 0. Everything from the dot on is ignored.
    const int year = TwoDigits(digits) * 100 + TwoDigits(digits + 2);
    const int month = TwoDigits(digits + 4);
    const int day = TwoDigits(digits + 6);
    const int hour = TwoDigits(digits + 8);
    const int minute = TwoDigits(digits + 10);
    const int second = TwoDigits(digits + 12);
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 60 || second > 60)
        return false;
    return LocalFieldsToTime(year, month, day, hour, minute, second, time);
}

CWmiConnection::CWmiConnection()
{
    Connect();
}

// The source is stored before Connect runs, because Connect chooses its path by whether one is
// set.
CWmiConnection::CWmiConnection(ServicesSource source) : m_source(std::move(source))
{
    Connect();
}

CWmiConnection::~CWmiConnection()
{
    Disconnect();
}

// Expects no open connection: it overwrites the members without releasing them, so a reconnect
// calls Disconnect first. Success is reported through m_connected alone.
void CWmiConnection::Connect()
{
    // S_FALSE (already initialised on this thread) also needs its own uninitialise.
    m_initializedCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The process may have set its security already: the result does not matter.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);

    if (m_source)
    {
        // The reference that the source returns is owned from here on and released by Disconnect.
        // A null result leaves COM initialised until then.
        m_services = m_source();
        m_connected = m_services != nullptr;
        return;
    }
    HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                      reinterpret_cast<void**>(&m_locator));
    if (SUCCEEDED(result))
    {
        const Bstr space(kNamespace);
        result = m_locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &m_services);
    }
    // The services pointer is a proxy to another process. Its calls need the impersonation level
    // set here so that WMI can act with the caller's identity.
    if (SUCCEEDED(result))
        result = CoSetProxyBlanket(m_services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kDetail, L"WMI: no connection to %s (0x%08lX)", kNamespace,
                           static_cast<unsigned long>(result));
        // Each step may have left something behind, such as a locator without services, and
        // Disconnect releases whatever is there.
        Disconnect();
        return;
    }
    m_connected = true;
}

// May run repeatedly: pointers and flags are reset, so a second call does nothing. The interfaces
// must be released before CoUninitialize, after which they may no longer be used.
void CWmiConnection::Disconnect()
{
    if (m_services)
        m_services->Release();
    if (m_locator)
        m_locator->Release();
    m_services = nullptr;
    m_locator = nullptr;
    m_connected = false;
    if (m_initializedCom)
        CoUninitialize();
    m_initializedCom = false;
}

// Enumerates the object twice, first for the ordinary properties and then for the system ones, of
// which only __PATH is kept. An enumeration that cannot start just leaves its part of the row
// empty.
WmiRow CWmiConnection::MakeRow(IWbemClassObject* object)
{
    WmiRow row;
    if (SUCCEEDED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY)))
    {
        BSTR name = nullptr;
        VARIANT value;
        VariantInit(&value);
        while (object->Next(0, &name, &value, nullptr, nullptr) == WBEM_S_NO_ERROR)
        {
            row.properties.push_back(ConvertWmiVariant(name ? name : L"", value));
            // Next hands over the name and the value on each round, so both are freed before the
            // next call overwrites them.
            SysFreeString(name);
            VariantClear(&value);
            name = nullptr;
        }
        object->EndEnumeration();
    }
    if (SUCCEEDED(object->BeginEnumeration(WBEM_FLAG_SYSTEM_ONLY)))
    {
        BSTR name = nullptr;
        VARIANT value;
        VariantInit(&value);
        while (object->Next(0, &name, &value, nullptr, nullptr) == WBEM_S_NO_ERROR)
        {
            // Worked out before the name is freed, because the test that ends the loop comes after
            // that.
            const bool isPath = name && _wcsicmp(name, L"__PATH") == 0;
            if (isPath && V_VT(&value) == VT_BSTR && V_BSTR(&value))
                row.path = V_BSTR(&value);
            SysFreeString(name);
            VariantClear(&value);
            name = nullptr;
            if (isPath)
                break;
        }
        object->EndEnumeration();
    }
    return row;
}

// Expects a connection, which Query checks. Any failure of ExecQuery leads to one reconnect and
// one more attempt, whatever the error was.
bool CWmiConnection::RunQuery(const CString& wql, std::vector<WmiRow>& rows)
{
    const Bstr language(L"WQL");
    const Bstr text(wql.GetString());
    ComPointer<IEnumWbemClassObject> results;
    // ExecQuery returns before the results are ready, and the enumerator can be walked only once.
    // In exchange WMI need not keep objects that have been passed.
    const long flags = WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY;
    HRESULT result = m_services->ExecQuery(language.Get(), text.Get(), flags, nullptr, results.Receive());
    if (FAILED(result))
    {
        // A broken connection (a restarted service) is made once more.
        Disconnect();
        Connect();
        if (!m_connected)
            return false;
        result = m_services->ExecQuery(language.Get(), text.Get(), flags, nullptr, results.Receive());
        if (FAILED(result))
            return false;
    }
    // Cleared only once a query has been accepted, so when both attempts fail the caller's rows
    // stay as they were.
    rows.clear();
    for (;;)
    {
        ComPointer<IWbemClassObject> object;
        ULONG returned = 0;
        // Waits without a time limit for one object. The end of the results shows as a returned
        // count of 0.
        if (FAILED(results->Next(static_cast<long>(WBEM_INFINITE), 1, object.Receive(), &returned)) || returned == 0 ||
            !object)
            break;
        rows.push_back(MakeRow(object.Get()));
    }
    return true;
}

bool CWmiConnection::Query(const CString& wql, std::vector<WmiRow>* rows)
{
    // After a failed reconnect m_connected stays false, so later queries stop here; only RunMethod
    // tries to connect again.
    if (!rows || !m_connected)
        return false;
    // Building rows allocates memory and may throw. The exception ends here as a plain false, and
    // rows may then hold only part of the result.
    try
    {
        return RunQuery(wql, *rows);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"WMI: query failed: %s", wql.GetString());
        return false;
    }
}
