#pragma once
// A private copy of a caller's security attributes, so that a cached INI
// content can use them after the caller's own descriptor is gone.
//
//   CSecurityAttributes copy(callerAttributes);   // null or no descriptor: none
//   CreateFileW(..., copy.Get(), ...);            // null when there is none
#include <windows.h>

namespace webscrub
{
class CSecurityAttributes
{
  public:
    explicit CSecurityAttributes(const SECURITY_ATTRIBUTES* source = nullptr);
    ~CSecurityAttributes();
    CSecurityAttributes(const CSecurityAttributes&) = delete;
    CSecurityAttributes& operator=(const CSecurityAttributes&) = delete;

    // Not inheritable, with the copied descriptor; null when no descriptor was
    // given or the copy failed.
    [[nodiscard]] SECURITY_ATTRIBUTES* Get();
    [[nodiscard]] PSECURITY_DESCRIPTOR GetDescriptor() const { return m_descriptor; }

  private:
    bool CopyFrom(PSECURITY_DESCRIPTOR source);
    void Free();

    SECURITY_ATTRIBUTES m_attributes{};
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    PACL m_dacl = nullptr;
    PACL m_sacl = nullptr;
    PSID m_owner = nullptr;
    PSID m_group = nullptr;
};
} // namespace webscrub
