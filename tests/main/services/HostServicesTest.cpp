/*
 * Checks the virtual machine and tablet tests, the UTF-8 repair of text and the firewall helper.
 * The helper first runs against fake COM objects: the profile hands out its list, the list hands
 * out applications by path, and one template supplies reference counting to them all. As the fakes
 * live on the stack, the counts can be read once the helper has ended, and each must be back at 1.
 * One further case runs the helper on the system's own firewall, so those tests need COM started
 * on the thread.
 */
#include "main/services/FirewallHelper.h"
#include "main/services/SystemTests.h"

#include "foundation/text/TextConversion.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
TEST(SystemTests, VirtualMachineModelsTabletAndUtf8Repair)
{
    // The model text is matched without regard to case and anywhere in the string, so "Microsoft
    // VIRTUAL machine 7.0" counts. An empty model is an ordinary computer, not an error.
    const std::pair<const wchar_t*, bool> models[] = {
        {L"Virtual Machine", true},   {L"Microsoft VIRTUAL machine 7.0", true},
        {L"virtualbox", true},        {L"VMware Virtual Platform", true},
        {L"Standard PC (KVM)", true}, {L"Wine", false},
        {L"ThinkPad X1", false},      {L"", false}};
    for (const auto& [model, virtualMachine] : models)
        EXPECT_EQ(IsVirtualMachineModel(model), virtualMachine) << model;
    // Wine's computer model is "Wine"; the answer is kept.
    EXPECT_FALSE(IsVirtualMachine());
    EXPECT_FALSE(IsVirtualMachine());
    EXPECT_FALSE(IsTabletPC());

    // The two non-ASCII letters take two bytes each in UTF-8, so the round trip fails if bytes are
    // taken for characters. Plain ASCII is the same in both forms and must come back unchanged.
    const CString text(L"Gr\u00fc\u00dfe");
    EXPECT_STREQ(RedecodeAsUtf8(TextToUtf8Chars(text)).GetString(), text.GetString());
    EXPECT_STREQ(RedecodeAsUtf8(L"plain").GetString(), L"plain");
}

// Stand-ins of the firewall objects: Wine's own answer S_OK for any path and store nothing.
#define NOT_USED(name, ...)                                                                                            \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override                                                               \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

// Supplies the IUnknown and IDispatch part of a fake, so that a derived class writes only the
// methods of its own interface. The count is kept for inspection alone: reaching zero deletes
// nothing.
template <typename Interface> class FakeDispatch : public Interface
{
  public:
    virtual ~FakeDispatch() = default;
    // The three ids share one pointer because the interface derives singly from IDispatch and
    // IUnknown. Success hands out a reference that the caller must release; failure sets the
    // result to null, as COM demands.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(Interface))
        {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A plain increment, not an interlocked one, so a fake must stay on one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; } // owned by the test
    // A method listed this way answers E_NOTIMPL and leaves its out parameters alone, so code that
    // starts to depend on it sees a failure instead of an invented value.
    NOT_USED(GetTypeInfoCount, UINT*)
    NOT_USED(GetTypeInfo, UINT, LCID, ITypeInfo**)
    NOT_USED(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
    NOT_USED(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
    ULONG References() const { return m_references; }

  private:
    // The 1 stands for the test's own hold on the object. A helper that takes and releases in
    // pairs brings the count back to exactly 1.
    ULONG m_references = 1;
};

class FakeApplication : public FakeDispatch<INetFwAuthorizedApplication>
{
  public:
    explicit FakeApplication(bool enabled) : m_enabled(enabled) {}
    // VARIANT_TRUE is -1, so the bool is mapped to the COM constants and not cast.
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = m_enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    NOT_USED(get_Name, BSTR*)
    NOT_USED(put_Name, BSTR)
    NOT_USED(get_ProcessImageFileName, BSTR*)
    NOT_USED(put_ProcessImageFileName, BSTR)
    NOT_USED(get_IpVersion, NET_FW_IP_VERSION*)
    NOT_USED(put_IpVersion, NET_FW_IP_VERSION)
    NOT_USED(get_Scope, NET_FW_SCOPE*)
    NOT_USED(put_Scope, NET_FW_SCOPE)
    NOT_USED(get_RemoteAddresses, BSTR*)
    NOT_USED(put_RemoteAddresses, BSTR)
    NOT_USED(put_Enabled, VARIANT_BOOL)

  private:
    bool m_enabled;
};

class FakeApplications : public FakeDispatch<INetFwAuthorizedApplications>
{
  public:
    // Holds plain pointers without counting them. The keys are compared exactly, so a path that
    // differs only in case is not found.
    std::map<std::wstring, FakeApplication*> listed;
    int adds = 0;

    // Answers a miss with the Win32 "file not found" code as an HRESULT, 0x80070002. The helper
    // has to read that as "not listed" and not as a failure.
    HRESULT STDMETHODCALLTYPE Item(BSTR path, INetFwAuthorizedApplication** application) override
    {
        const auto found = listed.find(path);
        if (found == listed.end())
        {
            *application = nullptr;
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        // The caller owns the returned reference. Without this step its Release would take the
        // count below the test's own 1.
        found->second->AddRef();
        *application = found->second;
        return S_OK;
    }
    // Wine's application object does not give its path back: only the calls are counted.
    HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* application) override
    {
        // Checked before counting, so adds holds only the calls that brought an application
        // object.
        if (!application)
            return E_POINTER;
        // The object is not entered in listed, so a later Item call for the same path still
        // misses.
        ++adds;
        return S_OK;
    }
    NOT_USED(get_Count, LONG*)
    NOT_USED(Remove, BSTR)
    NOT_USED(get__NewEnum, IUnknown**)
};

class FakeProfile : public FakeDispatch<INetFwProfile>
{
  public:
    // A member, so it lives as long as the profile. It has its own count, and a reference to the
    // list does not show in the profile's count.
    FakeApplications applications;
    HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(INetFwAuthorizedApplications** list) override
    {
        applications.AddRef();
        *list = &applications;
        return S_OK;
    }
    NOT_USED(get_Type, NET_FW_PROFILE_TYPE*)
    NOT_USED(get_FirewallEnabled, VARIANT_BOOL*)
    NOT_USED(put_FirewallEnabled, VARIANT_BOOL)
    NOT_USED(get_ExceptionsNotAllowed, VARIANT_BOOL*)
    NOT_USED(put_ExceptionsNotAllowed, VARIANT_BOOL)
    NOT_USED(get_NotificationsDisabled, VARIANT_BOOL*)
    NOT_USED(put_NotificationsDisabled, VARIANT_BOOL)
    NOT_USED(get_UnicastResponsesToMulticastBroadcastDisabled, VARIANT_BOOL*)
    NOT_USED(put_UnicastResponsesToMulticastBroadcastDisabled, VARIANT_BOOL)
    NOT_USED(get_RemoteAdminSettings, INetFwRemoteAdminSettings**)
    NOT_USED(get_IcmpSettings, INetFwIcmpSettings**)
    NOT_USED(get_GloballyOpenPorts, INetFwOpenPorts**)
    NOT_USED(get_Services, INetFwServices**)
};

class FirewallHelperTest : public testing::Test
{
  protected:
    // COM must be started on this thread before a helper can create the system's firewall objects.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    // Runs after the test body, whose local helpers have by then released their COM pointers.
    void TearDown() override { CoUninitialize(); }
};

TEST_F(FirewallHelperTest, AddsOnlyWhatIsNotAllowedYet)
{
    FakeProfile profile;
    FakeApplication enabled(true);
    FakeApplication disabled(false);
    profile.applications.listed[L"C:\\allowed.exe"] = &enabled;
    profile.applications.listed[L"C:\\disabled.exe"] = &disabled;
    {
        // The inner block ends the helper before the counts are read; references it still held
        // would otherwise show as leaks.
        CFirewallHelper firewall(&profile);
        // Starts as true, so the false expected below proves that the helper writes the answer
        // itself.
        bool allowed = true;
        EXPECT_EQ(firewall.IsApplicationAuthorized(L"C:\\unknown.exe", allowed), S_OK);
        EXPECT_FALSE(allowed);
        EXPECT_EQ(firewall.IsApplicationAuthorized(L"C:\\allowed.exe", allowed), S_OK);
        EXPECT_TRUE(allowed);

        // The first path is listed and enabled, so no Add follows. The second is listed but
        // disabled and the third is missing, and each causes one Add: two in all.
        EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\allowed.exe", L"Maker Product"), S_OK);
        EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\disabled.exe", L"Maker Product"), S_OK);
        EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\new.exe", L"Maker Product"), S_OK);
        // An empty name fails and a null name gives S_FALSE. Neither reaches Add, or the count
        // below would be more than 2.
        EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\unnamed.exe", L""), E_OUTOFMEMORY);
        EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\new.exe", nullptr), S_FALSE);
    }
    // The disabled entry and the new one; the allowed one is left alone.
    EXPECT_EQ(profile.applications.adds, 2);
    // Every reference the helper took is given back.
    EXPECT_EQ(profile.References(), 1u);
    EXPECT_EQ(profile.applications.References(), 1u);
    EXPECT_EQ(enabled.References(), 1u);

    // With no profile both calls answer S_FALSE, which is a success code to SUCCEEDED(), so
    // callers must compare with S_OK.
    CFirewallHelper none(nullptr);
    bool allowed = true;
    EXPECT_EQ(none.AddAuthorizedApplication(L"C:\\new.exe", L"Maker Product"), S_FALSE);
    EXPECT_EQ(none.IsApplicationAuthorized(L"C:\\new.exe", allowed), S_FALSE);
}

TEST(FirewallEntryName, TheCompanyIsNamedOnce)
{
    // The company is left out when the product already begins with it as a whole word, whatever
    // the case, and the product's spelling is then kept. A later mention does not count, so
    // "Altivo by Corvanti" still gets the prefix. If either part is empty, the other stands alone
    // without a stray space.
    const struct
    {
        const wchar_t* company;
        const wchar_t* product;
        const wchar_t* name;
    } cases[] = {
        {L"Corvanti", L"Altivo", L"Corvanti Altivo"},
        {L"Corvanti", L"Corvanti Altivo", L"Corvanti Altivo"},
        {L"corvanti", L"Corvanti Altivo", L"Corvanti Altivo"},
        {L"Corvanti", L"Corvanti", L"Corvanti"},
        // A product whose name only begins with the same letters is another word.
        {L"Corvanti", L"CorvantiSoft Altivo", L"Corvanti CorvantiSoft Altivo"},
        {L"Corvanti", L"Altivo by Corvanti", L"Corvanti Altivo by Corvanti"},
        {L"", L"Altivo", L"Altivo"},
        {L"Corvanti", L"", L"Corvanti"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FirewallEntryName(c.company, c.product).GetString(), c.name) << Ascii(c.product);
}

TEST_F(FirewallHelperTest, WinesFirewallAcceptsTheEntry)
{
    CFirewallHelper firewall;
    // Asserted first, because without a profile the next call would answer S_FALSE and hide the
    // real cause.
    ASSERT_TRUE(firewall.HasProfile());
    EXPECT_EQ(firewall.AddAuthorizedApplication(L"C:\\windows\\notepad.exe", L"Maker Product"), S_OK);
}
} // namespace
