/*
 * Reads the process token once to build an access list and a list of accepted SIDs, then makes or
 * opens named sections and mutexes with them. Section and Mutex pass the handle and the creation
 * error to Checked, which lets a new object through and asks IsOwn about one that already existed.
 * When the token or the user's SID cannot be read, the access list stays empty and both return
 * null.
 */
#include "outside/crashhandler/AccountObjects.h"

#include "platform/Handles.h"

#include <aclapi.h>
#include <sddl.h>

namespace
{
// A token's SID of one kind (TokenUser, TokenOwner), as bytes; empty when it cannot be read.
std::vector<BYTE> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    // This call is expected to fail; it only reports the size the buffer needs.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
        return {};
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    const auto* start = static_cast<const BYTE*>(sid);
    // The SID lies inside buffer, so its bytes are copied out before buffer is released.
    return std::vector<BYTE>(start, start + GetLengthSid(sid));
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    // The call sets size to the length used: 12 bytes for the local system, 16 for the
    // administrators' group.
    sid.resize(size);
    return sid;
}

std::wstring SidText(std::vector<BYTE>& sid)
{
    LPWSTR text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// A security descriptor made from SDDL, released with LocalFree.
class Descriptor
{
  public:
    explicit Descriptor(const std::wstring& sddl)
    {
        if (!sddl.empty())
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr);
    }
    ~Descriptor()
    {
        if (m_descriptor)
            LocalFree(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Null when the descriptor could not be made: no object is then made with default security.
    SECURITY_ATTRIBUTES* Attributes()
    {
        // The result points into this object, so the Descriptor must outlive the create call that
        // uses it. FALSE keeps child processes from inheriting the handle.
        m_attributes = {sizeof(m_attributes), m_descriptor, FALSE};
        return m_descriptor ? &m_attributes : nullptr;
    }

  private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// What GetSecurityInfo hands out, released with LocalFree.
struct SecurityInfo
{
    // The owner and both lists point into the one descriptor block, so only that block is
    // released.
    ~SecurityInfo()
    {
        if (descriptor)
            LocalFree(descriptor);
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PACL sacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

// A label below medium: the object was made by a sandboxed (low or untrusted) process.
bool LabelledBelowMedium(const ACL& sacl)
{
    for (DWORD index = 0; index < sacl.AceCount; ++index)
    {
        void* ace = nullptr;
        // An entry that cannot be read counts as a low label, so the object is refused.
        if (!GetAce(const_cast<ACL*>(&sacl), index, &ace))
            return true;
        if (static_cast<ACE_HEADER*>(ace)->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE)
            continue;
        const PSID sid = &static_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart;
        const UCHAR count = *GetSidSubAuthorityCount(sid);
        // The last sub-authority of a label's SID is the integrity level: low is 0x1000, which is
        // less than medium at 0x2000, so a low label returns true.
        if (count == 0 || *GetSidSubAuthority(sid, count - 1u) < SECURITY_MANDATORY_MEDIUM_RID)
            return true;
    }
    return false;
}
} // namespace

AccountObjects::AccountObjects()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return;
    const UniqueHandle token(raw);
    std::vector<BYTE> user = TokenSid(token.Get(), TokenUser);
    const std::wstring userText = SidText(user);
    if (userText.empty())
        return;
    // The owner an object of this process gets by default: the user, or the
    // administrators' group for an elevated one.
    for (std::vector<BYTE> sid : {user, TokenSid(token.Get(), TokenOwner), WellKnownSid(WinLocalSystemSid),
                                  WellKnownSid(WinBuiltinAdministratorsSid)})
    {
        if (!sid.empty())
            m_trusted.push_back(std::move(sid));
    }
    // Protected: nothing inherited from the namespace adds anyone.
    m_dacl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + userText + L")";
}

HANDLE AccountObjects::Section(const std::wstring& name, DWORD bytes) const
{
    Descriptor descriptor(m_dacl);
    SECURITY_ATTRIBUTES* attributes = descriptor.Attributes();
    if (!attributes)
        return nullptr;
    // When the name exists already, the call opens that object and ignores the access list given
    // here, which is why the result has to go through Checked.
    const HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, bytes, name.c_str());
    // The error code matters on success too, since it tells a new object from an opened one; it
    // must be read before another system call changes it.
    return Checked(section, GetLastError());
}

HANDLE AccountObjects::Mutex(const std::wstring& name) const
{
    Descriptor descriptor(m_dacl);
    SECURITY_ATTRIBUTES* attributes = descriptor.Attributes();
    if (!attributes)
        return nullptr;
    // FALSE leaves the mutex unowned, so whoever needs it waits for it whether it was just made or
    // opened.
    const HANDLE mutex = CreateMutexW(attributes, FALSE, name.c_str());
    return Checked(mutex, GetLastError());
}

HANDLE AccountObjects::Checked(HANDLE object, DWORD createError) const
{
    if (object == nullptr || createError != ERROR_ALREADY_EXISTS || IsOwn(object))
        return object;
    CloseHandle(object);
    // Set after CloseHandle, so that the refusal is the error the caller reads.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

bool AccountObjects::IsTrusted(PSID sid) const
{
    if (sid == nullptr || !IsValidSid(sid))
        return false;
    for (const std::vector<BYTE>& trusted : m_trusted)
    {
        if (EqualSid(sid, const_cast<BYTE*>(trusted.data())))
            return true;
    }
    return false;
}

// Works in three steps, each of which can refuse: the owner, then every entry of the access list,
// then the integrity label. A query that fails refuses as well.
bool AccountObjects::IsOwn(HANDLE object) const
{
    SecurityInfo access;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &access.owner,
                        nullptr, &access.dacl, nullptr, &access.descriptor) != ERROR_SUCCESS ||
        !IsTrusted(access.owner) || access.dacl == nullptr) // no access list lets everyone in
        return false;
    for (DWORD index = 0; index < access.dacl->AceCount; ++index)
    {
        void* ace = nullptr;
        if (!GetAce(access.dacl, index, &ace))
            return false;
        const BYTE type = static_cast<ACE_HEADER*>(ace)->AceType;
        // A denying entry only takes access away, so it may name anyone.
        if (type == ACCESS_DENIED_ACE_TYPE)
            continue;
        // One allowed entry for another SID, such as Everyone, is enough to refuse, and so is an
        // entry of a type not handled here.
        if (type != ACCESS_ALLOWED_ACE_TYPE || !IsTrusted(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart))
            return false;
    }
    // A second holder, because each query hands out a descriptor of its own to release.
    SecurityInfo label;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &label.sacl,
                        &label.descriptor) != ERROR_SUCCESS)
        return false;
    return label.sacl == nullptr || !LabelledBelowMedium(*label.sacl);
}
