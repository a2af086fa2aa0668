// Method calls of the WMI connection: the answer codes through stand-in
// services that count references, then what Wine's own WMI can run.
#include "foundation/identity/WmiConnection.h"
#include "tests/foundation/identity/FakeWbem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TestSupport::FakeClassObject;
using TestSupport::FakeServices;

// A class with a method of one in-parameter and out-parameters, all answering S_OK.
struct FakeWmi
{
    FakeWmi()
    {
        // Each fake points to the next object a method call asks for: the services give the class,
        // the class its signatures, and the in-signature the instance that receives the parameter.
        // A test breaks the chain at one link to provoke the code for that step.
        services.classObject = &classObject;
        classObject.inSignature = &inSignature;
        classObject.outSignature = &outSignature;
        inSignature.instance = &instance;
        services.outParameters = &outParameters;
        outParameters.properties = {{L"ReturnValue", 0.0}, {L"Speed", 2.5}};
    }

    // A connection on these services; reconnecting finds them again unless they are gone.
    CWmiConnection Connect()
    {
        // The lambda keeps a pointer to this fixture, so the fixture must outlive the connection.
        // It reads the flag on each call, which lets a test cut the services off after connecting.
        return CWmiConnection(
            [this]() -> IWbemServices* { return reachable ? TestSupport::HandOut(&services) : nullptr; });
    }

    // Every reference handed out has been given back.
    void ExpectAllReleased() const
    {
        // The remaining reference is the fake's own. Call this after the connection has gone out
        // of scope, since a live connection may still hold a reference; that is why the tests put
        // it in an inner block.
        EXPECT_EQ(services.References(), 1);
        for (const FakeClassObject* object : {&classObject, &inSignature, &outSignature, &instance, &outParameters})
            EXPECT_EQ(object->References(), 1);
    }

    bool reachable = true;
    FakeServices services;
    FakeClassObject classObject, inSignature, outSignature, instance, outParameters;
};

unsigned char CallText(CWmiConnection& wmi, WmiRow* out = nullptr)
{
    return wmi.ExecMethodText(L"Win32_Service", L"Win32_Service.Name=\"x\"", L"Change", L"DisplayName", L"New", out);
}
} // namespace

TEST(WmiMethodCodes, ASecondFailedClassLookupGivesTheCodeOfItsError)
{
    const struct
    {
        // Failure codes have the top bit set, so the table holds them unsigned and casts them to
        // HRESULT when the fake is set up.
        unsigned int error;
        unsigned char code;
    } cases[] = {
        {WBEM_E_TRANSPORT_FAILURE, 247},
        {WBEM_E_SHUTTING_DOWN, 248},
        {WBEM_E_OUT_OF_MEMORY, 249},
        {WBEM_E_NOT_FOUND, 250},
        {WBEM_E_INVALID_OBJECT_PATH, 251},
        {WBEM_E_INVALID_PARAMETER, 252},
        {WBEM_E_INVALID_CLASS, 253},
        {WBEM_E_FAILED, 254},
        {WBEM_E_ACCESS_DENIED, 255},
        {WBEM_E_INVALID_QUERY, 244},
        {static_cast<unsigned int>(E_OUTOFMEMORY), 244},
    };
    // The last two rows show the fallback: an error without a code of its own gives 244.
    // E_OUTOFMEMORY belongs there, although WBEM_E_OUT_OF_MEMORY has 249.
    for (const auto& c : cases)
    {
        FakeWmi fake;
        // This single result has to answer both lookups, the first and the one after the
        // reconnect, for the call to fail with its code.
        fake.services.getObjectResults = {static_cast<HRESULT>(c.error)};
        {
            CWmiConnection wmi = fake.Connect();
            EXPECT_EQ(CallText(wmi), c.code) << std::hex << c.error;
            EXPECT_EQ(fake.services.lookups, 2) << "looked up again after a reconnect";
            EXPECT_EQ(fake.services.executions, 0);
        }
        fake.ExpectAllReleased();
    }

    // A lookup that fails once is made again on the new connection.
    FakeWmi once;
    once.services.getObjectResults = {static_cast<HRESULT>(WBEM_E_TRANSPORT_FAILURE), S_OK};
    {
        CWmiConnection wmi = once.Connect();
        EXPECT_EQ(CallText(wmi), 0);
    }
    once.ExpectAllReleased();

    FakeWmi gone;
    gone.services.getObjectResults = {static_cast<HRESULT>(WBEM_E_TRANSPORT_FAILURE)};
    {
        CWmiConnection wmi = gone.Connect();
        // Switched off once the connection object exists, so the reconnect after the failed lookup
        // gets a null service. The call then gives 244, not the 247 that a second transport
        // failure would give.
        gone.reachable = false;
        EXPECT_EQ(CallText(wmi), 244) << "no connection after reconnecting";
        EXPECT_FALSE(wmi.IsConnected());
    }
    gone.ExpectAllReleased();
}

TEST(WmiMethodCodes, TheSignatureThePutAndTheCallEachHaveTheirCode)
{
    // Every row changes one link of a working call. Code 246 covers a failed method lookup, a
    // missing in-signature and a failed execution alike, while 244 is kept for a type mismatch and
    // 243 for the other failures around the put.
    const struct
    {
        const char* what;
        unsigned int getMethod;
        bool inSignature;
        bool instance;
        unsigned int put;
        unsigned int exec;
        unsigned char code;
    } cases[] = {
        {"executed", S_OK, true, true, S_OK, S_OK, 0},
        {"no such method", WBEM_E_NOT_FOUND, true, true, S_OK, S_OK, 246},
        {"no in-signature", S_OK, false, true, S_OK, S_OK, 246},
        {"type mismatch", S_OK, true, true, WBEM_E_TYPE_MISMATCH, S_OK, 244},
        {"other put error", S_OK, true, true, WBEM_E_NOT_FOUND, S_OK, 243},
        {"no instance", S_OK, true, false, S_OK, S_OK, 243},
        {"call failed", S_OK, true, true, S_OK, WBEM_E_ACCESS_DENIED, 246},
    };
    for (const auto& c : cases)
    {
        FakeWmi fake;
        // The overrides must come after the fixture's constructor, which wires a complete chain,
        // and before the call that walks it.
        fake.classObject.getMethodResult = static_cast<HRESULT>(c.getMethod);
        fake.classObject.inSignature = c.inSignature ? &fake.inSignature : nullptr;
        fake.inSignature.instance = c.instance ? &fake.instance : nullptr;
        fake.instance.putResult = static_cast<HRESULT>(c.put);
        fake.services.execResult = static_cast<HRESULT>(c.exec);
        {
            CWmiConnection wmi = fake.Connect();
            WmiRow out;
            EXPECT_EQ(CallText(wmi, &out), c.code) << c.what;
            // The out row is filled exactly when the code is 0; a failed call leaves it empty.
            EXPECT_EQ(out.properties.empty(), c.code != 0) << c.what;
            // A reconnect follows a failed class lookup. Failures in the later steps are reported
            // at once, so the class is looked up a single time.
            EXPECT_EQ(fake.services.lookups, 1) << c.what;
        }
        fake.ExpectAllReleased();
    }
}

TEST(WmiMethodCodes, ParametersArePutByKindAndOutParametersFillTheRowWhenAsked)
{
    FakeWmi fake;
    {
        CWmiConnection wmi = fake.Connect();
        WmiRow out;
        EXPECT_EQ(CallText(wmi, &out), 0);
        EXPECT_EQ(fake.instance.putName, L"DisplayName");
        EXPECT_EQ(fake.instance.putVariantType, VT_BSTR);
        // Text is put with an explicit CIM_STRING, whereas the integer below passes type 0 and
        // leaves the type to the property.
        EXPECT_EQ(fake.instance.putType, CIM_STRING);
        EXPECT_EQ(fake.instance.putText, L"New");
        // The method must run with the spawned instance that holds the parameter, not with the
        // signature it came from.
        EXPECT_EQ(fake.services.executedWith, &fake.instance);
        double speed = 0;
        // The fake names this property Speed, so the lookup has to ignore case.
        EXPECT_TRUE(out.GetValueReal(L"speed", &speed));
        EXPECT_EQ(speed, 2.5);

        // A null row is allowed when the caller does not need the out-parameters.
        EXPECT_EQ(wmi.ExecMethodInt(L"Win32_Service", L"x", L"Change", L"ErrorControl", -7, nullptr), 0);
        EXPECT_EQ(fake.instance.putName, L"ErrorControl");
        EXPECT_EQ(fake.instance.putVariantType, VT_I4);
        EXPECT_EQ(fake.instance.putType, 0) << "the property's own type";
        EXPECT_EQ(fake.instance.putInteger, -7);

        // Without out-parameters the row is left as it was.
        fake.services.outParameters = nullptr;
        WmiRow untouched;
        untouched.path = L"before";
        EXPECT_EQ(CallText(wmi, &untouched), 0);
        EXPECT_EQ(untouched.path, CString(L"before"));
    }
    fake.ExpectAllReleased();
}

TEST(WmiMethodCodes, AParameterlessCallRefusesAMethodWithInParameters)
{
    FakeWmi fake;
    {
        CWmiConnection wmi = fake.Connect();
        // The fixture's class has an in-signature, so a call without parameters stops at 245
        // before anything is executed.
        EXPECT_EQ(wmi.ExecMethod(L"Win32_Service", L"x", L"Change", nullptr), 245);
        EXPECT_EQ(fake.services.executions, 0) << "nothing runs";

        // Without an in-signature the parameterless call goes through, while the same gap makes a
        // call with a parameter fail with 246.
        fake.classObject.inSignature = nullptr;
        WmiRow out;
        EXPECT_EQ(wmi.ExecMethod(L"Win32_Service", L"x", L"StopService", &out), 0);
        EXPECT_EQ(fake.services.executedWith, nullptr);
        // Both out-parameters of the fixture, ReturnValue and Speed, arrive in the row.
        EXPECT_EQ(out.properties.size(), 2u);
        EXPECT_EQ(fake.classObject.outSignature->References(), 1) << "the out-signature is not asked for";

        fake.classObject.getMethodResult = static_cast<HRESULT>(WBEM_E_NOT_FOUND);
        EXPECT_EQ(wmi.ExecMethod(L"Win32_Service", L"x", L"Nothing", nullptr), 246);
    }
    fake.ExpectAllReleased();
}

TEST(WmiRow, ARealIsReadOnlyFromARealProperty)
{
    WmiRow row;
    row.properties.resize(4);
    // Names are entered in upper case because converted rows store them so; the getter is then
    // asked in other cases.
    row.properties[0].name = L"LOAD";
    row.properties[0].kind = WmiKind::Real;
    row.properties[0].real = 0.25;
    row.properties[1].name = L"COUNT";
    row.properties[1].kind = WmiKind::Integer;
    row.properties[1].integer = 3;
    row.properties[2].name = L"LOAD"; // only the first of a name counts
    row.properties[2].kind = WmiKind::Real;
    row.properties[2].real = 9.0;
    row.properties[3].name = L"NAME";
    row.properties[3].kind = WmiKind::Text;
    row.properties[3].text = L"1.5";

    const struct
    {
        const wchar_t* name;
        bool found;
        double value;
    } cases[] = {
        {L"load", true, 0.25},  {L"Load", true, 0.25},     {L"COUNT", false, -1.0},
        {L"NAME", false, -1.0}, {L"missing", false, -1.0},
    };
    for (const auto& c : cases)
    {
        // The marker -1.0 must survive a failed read: the getter may not touch the output when the
        // property is absent or of another kind.
        double value = -1.0;
        EXPECT_EQ(row.GetValueReal(c.name, &value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    double value = -1.0;
    EXPECT_FALSE(WmiRow().GetValueReal(L"LOAD", &value));
}

// Wine's own WMI: an unknown class, and a method with in-parameters called
// without them.
TEST(WmiMethodsOnWine, AnUnknownClassAndARefusedCall)
{
    CWmiConnection wmi;
    if (!wmi.IsConnected())
        GTEST_SKIP() << "no WMI connection in this prefix";
    // The unknown class gives 250, the code that the table above pairs with WBEM_E_NOT_FOUND.
    EXPECT_EQ(wmi.ExecMethod(L"Altivo_NoSuchClass", L"Altivo_NoSuchClass", L"Run", nullptr), 250);
    EXPECT_EQ(wmi.ExecMethod(L"StdRegProv", L"StdRegProv", L"EnumKey", nullptr), 245);
}

// One-parameter calls that only read the prefix's registry. A text parameter
// reaches the method (without its key it answers ERROR_INVALID_HANDLE); an
// integer one is taken as the method's own integer type, which lists HKLM.
TEST(WmiMethodsOnWine, OneParameterCallsRunAndAnswerInTheOutRow)
{
    CWmiConnection wmi;
    if (!wmi.IsConnected())
        GTEST_SKIP() << "no WMI connection in this prefix";
    WmiRow out;
    ASSERT_EQ(wmi.ExecMethodText(L"StdRegProv", L"StdRegProv", L"EnumKey", L"sSubKeyName", L"SOFTWARE", &out), 0);
    int64_t returned = -1;
    EXPECT_TRUE(out.GetValueInt64(L"ReturnValue", &returned));
    // Two results are kept apart here: the call itself returns 0 because the method ran, and the
    // method's own failure is found in ReturnValue.
    EXPECT_EQ(returned, ERROR_INVALID_HANDLE);

    WmiRow listed;
    // 0x80000002 is the value of HKEY_LOCAL_MACHINE. As an int it is -2147483646, so the bits must
    // reach the method's parameter unchanged.
    ASSERT_EQ(
        wmi.ExecMethodInt(L"StdRegProv", L"StdRegProv", L"EnumKey", L"hDefKey", static_cast<int>(0x80000002u), &listed),
        0);
    // The variable still holds ERROR_INVALID_HANDLE from the first call, so the 0 expected next
    // has to come from this row.
    EXPECT_TRUE(listed.GetValueInt64(L"ReturnValue", &returned));
    EXPECT_EQ(returned, 0);
    std::vector<CString> names;
    EXPECT_TRUE(listed.GetValueStrings(L"sNames", &names));
    bool software = false;
    for (const CString& name : names)
        software = software || _wcsicmp(name.GetString(), L"SOFTWARE") == 0;
    // The order and the case of the key names are up to the registry, so the loop looks through
    // the whole list.
    EXPECT_TRUE(software);
}
