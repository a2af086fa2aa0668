/*
 * Lists a program as an authorised application in the firewall profile through COM. The default
 * constructor fetches the profile, which the object then holds until its destructor.
 * AddAuthorizedApplication first asks IsApplicationAuthorized and leaves an enabled entry as it
 * is. initguid.h stands before the other headers because it makes DEFINE_GUID in them define the
 * GUIDs instead of only declaring them.
 */
#include <initguid.h>

#include "main/services/FirewallHelper.h"

#include "platform/Bstr.h"
#include "platform/ComPointer.h"

#include <oleauto.h>

CString FirewallEntryName(const CString& company, const CString& product)
{
    if (company.IsEmpty())
        return product;
    if (product.IsEmpty())
        return company;
    const int length = company.GetLength();
    // The length test comes first, so neither the comparison nor the index reads past the
    // product's text. With "Corvanti" (8 characters), "Corvanti Altivo" matches and has a blank at
    // index 8, so it stays alone; "Corvantix" has an x there and gets the company in front.
    const bool named =
        product.GetLength() >= length &&
        CompareStringOrdinal(product.GetString(), length, company.GetString(), length, TRUE) == CSTR_EQUAL &&
        (product.GetLength() == length || product.GetString()[length] == L' ');
    if (named)
        return product;
    CString name = company;
    name += L" ";
    name += product;
    return name;
}

CFirewallHelper::CFirewallHelper()
{
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The thread already runs in another apartment type. This call added no initialisation, so
    // none may be undone later; S_FALSE, by contrast, counts as success and must be balanced.
    if (initialized == RPC_E_CHANGED_MODE)
        return;
    m_uninitialize = SUCCEEDED(initialized);
    ComPointer<INetFwMgr> manager;
    if (FAILED(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                manager.ReceiveVoid())))
        return;
    ComPointer<INetFwPolicy> policy;
    if (FAILED(manager->get_LocalPolicy(policy.Receive())))
        return;
    if (FAILED(policy->get_CurrentProfile(&m_profile)))
        m_profile = nullptr;
}

CFirewallHelper::CFirewallHelper(INetFwProfile* profile) : m_profile(profile)
{
    // Balances the Release in the destructor, so the caller keeps its own reference.
    if (m_profile)
        m_profile->AddRef();
}

CFirewallHelper::~CFirewallHelper()
{
    // The profile has to go before COM is uninitialised, since Release is still a COM call.
    if (m_profile)
        m_profile->Release();
    if (m_uninitialize)
        CoUninitialize();
}

HRESULT CFirewallHelper::IsApplicationAuthorized(const wchar_t* imagePath, bool& enabled)
{
    enabled = false;
    if (!m_profile || !imagePath)
        return S_FALSE;
    ComPointer<INetFwAuthorizedApplications> applications;
    HRESULT result = m_profile->get_AuthorizedApplications(applications.Receive());
    if (FAILED(result))
        return result;
    const Bstr path(imagePath);
    ComPointer<INetFwAuthorizedApplication> application;
    // A failed lookup counts as not listed, whatever its error code was.
    if (FAILED(applications->Item(path.Get(), application.Receive())) || !application)
        return S_OK;
    VARIANT_BOOL state = VARIANT_FALSE;
    result = application->get_Enabled(&state);
    if (FAILED(result))
        return result;
    enabled = state != VARIANT_FALSE;
    return S_OK;
}

HRESULT CFirewallHelper::AddAuthorizedApplication(const wchar_t* imagePath, const wchar_t* name)
{
    if (!m_profile || !imagePath || !name)
        return S_FALSE;
    bool enabled = false;
    HRESULT result = IsApplicationAuthorized(imagePath, enabled);
    if (FAILED(result))
        return result;
    // A listed but disabled entry does not stop here; it goes on to Add like a new one.
    if (enabled)
        return S_OK;

    ComPointer<INetFwAuthorizedApplications> applications;
    result = m_profile->get_AuthorizedApplications(applications.Receive());
    if (FAILED(result))
        return result;
    ComPointer<INetFwAuthorizedApplication> application;
    result = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(INetFwAuthorizedApplication), application.ReceiveVoid());
    if (FAILED(result))
        return result;
    const Bstr path(imagePath);
    result = application->put_ProcessImageFileName(path.Get());
    if (FAILED(result))
        return result;
    // Tested only at this point, so an already enabled path gives S_OK even with an empty name.
    if (!*name)
        return E_OUTOFMEMORY;
    const Bstr title(name);
    result = application->put_Name(title.Get());
    if (FAILED(result))
        return result;
    return applications->Add(application.Get());
}
