#pragma once
// CFirewallHelper: the program as an allowed application of the Windows
// firewall's current profile. Without a profile every call returns S_FALSE and
// changes nothing.
//
//   CFirewallHelper firewall;
//   const HRESULT result = firewall.AddAuthorizedApplication(path, FirewallEntryName(company, product));
#include "platform/PlatformString.h"

#include <windows.h>

#include <netfw.h>

// The entry's name: the company, a blank and the product; the product alone
// when its name already begins with the company's word ("Corvanti Altivo"
// stays as it is), or when there is no company; the company alone without a product.
CString FirewallEntryName(const CString& company, const CString& product);

class CFirewallHelper
{
  public:
    // The current profile of the local policy; COM is initialised apartment-threaded.
    CFirewallHelper();
    // A profile given by the caller (a reference is taken); COM is left alone.
    explicit CFirewallHelper(INetFwProfile* profile);
    virtual ~CFirewallHelper();
    CFirewallHelper(const CFirewallHelper&) = delete;
    CFirewallHelper& operator=(const CFirewallHelper&) = delete;

    bool HasProfile() const { return m_profile != nullptr; }
    // 0 and nothing added when the path is listed and enabled; an empty name gives E_OUTOFMEMORY.
    HRESULT AddAuthorizedApplication(const wchar_t* imagePath, const wchar_t* name);
    // A path that is not listed is no error: 0 with enabled false.
    HRESULT IsApplicationAuthorized(const wchar_t* imagePath, bool& enabled);

  private:
    INetFwProfile* m_profile = nullptr;
    bool m_uninitialize = false;
};
