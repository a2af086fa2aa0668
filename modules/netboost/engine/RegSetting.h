#pragma once
// CRegSetting: a registry value that Netboost checks against an optimal value
// (a string or a DWORD). Before it writes, it keeps the value it replaces
// byte for byte (type and raw data beside the text), so a reset puts back
// exactly what was there, or deletes a value the module created.
#include "modules/netboost/engine/InternetSetting.h"

#include <windows.h>

#include <vector>

namespace netboost
{
// What a DWORD read gives when it cannot be read as one.
constexpr DWORD kDwordSentinel = 2147483647;
// What a string read gives when it cannot be read as one (the spelling is the data files').
constexpr wchar_t kStringSentinel[] = L"#emtpy#";

class CRegSetting : public CInternetSetting
{
  public:
    enum ValueKind : int
    {
        kDword = 0,
        kString = 1,
    };

    explicit CRegSetting(SimpleXMLElement* element);

    bool Check() override;
    KvString GetOptimalValue() override { return m_optimalValue; }
    int ReadCurrentValue(KvString& out, bool read) override;
    bool Optimize() override;
    bool Reset() override;
    bool HasOriginalValue() override;
    void LoadOriginal(SimpleXMLElement* entry) override;
    std::unique_ptr<SimpleXMLElement> SaveOriginal() const override;

    HKEY GetRootKey() const { return m_rootKey; }
    bool WasAbsent() const { return m_wasAbsent; }

  private:
    // The value as it stands: its status and text, and its raw form when it exists.
    struct Reading
    {
        int status = kNotRead;
        KvString text;
        DWORD type = REG_NONE;
        std::vector<BYTE> bytes;
        bool exists = false;
        bool rawRead = false;
    };
    Reading ReadValue() const;
    bool WriteText(const KvString& text) const;

    HKEY m_rootKey = HKEY_LOCAL_MACHINE;
    KvString m_key;
    KvString m_valueName;
    KvString m_optimalValue;
    KvString m_previousValue;
    int m_valueKind = kDword;
    bool m_wasAbsent = false;
    // Kept for the reset: the module created the value, or the raw form of the one it replaced.
    bool m_createdByModule = false;
    bool m_hasPreviousBytes = false;
    DWORD m_previousType = REG_NONE;
    std::vector<BYTE> m_previousBytes;
};
} // namespace netboost
