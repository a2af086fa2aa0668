/*
 * Copies a security descriptor into memory of its own: the source is brought into self-relative
 * form, then split into LocalAlloc blocks for the descriptor, its two access lists, its owner and
 * its group. The constructor runs the copy and falls back to no descriptor at all when it fails.
 * The split descriptor only points at the other blocks, so they have to live as long as it does;
 * Free releases them together.
 */
#include "modules/webscrub/ini/SecurityAttributes.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <vector>

namespace webscrub
{
CSecurityAttributes::CSecurityAttributes(const SECURITY_ATTRIBUTES* source)
{
    if (!source || !source->lpSecurityDescriptor)
        return;
    if (!CopyFrom(source->lpSecurityDescriptor))
    {
        // GetLastError is read before Free, whose LocalFree calls may change it.
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## security descriptor not copied (error %lu); none used",
                           GetLastError());
        Free();
    }
}

CSecurityAttributes::~CSecurityAttributes()
{
    Free();
}

SECURITY_ATTRIBUTES* CSecurityAttributes::Get()
{
    if (!m_descriptor)
        return nullptr;
    m_attributes.nLength = sizeof(m_attributes);
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
    return &m_attributes;
}

bool CSecurityAttributes::CopyFrom(PSECURITY_DESCRIPTOR source)
{
    if (!IsValidSecurityDescriptor(source))
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(source, &control, &revision))
        return false;
    // Only the self-relative form can be taken apart into absolute blocks.
    std::vector<BYTE> selfRelative;
    PSECURITY_DESCRIPTOR relative = source;
    if (!(control & SE_SELF_RELATIVE))
    {
        DWORD length = 0;
        // The sizing call is expected to fail and only fills in the length; a length still 0 means
        // a real failure.
        MakeSelfRelativeSD(source, nullptr, &length);
        if (length == 0)
            return false;
        selfRelative.resize(length);
        if (!MakeSelfRelativeSD(source, selfRelative.data(), &length))
            return false;
        relative = selfRelative.data();
    }
    DWORD descriptorSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    MakeAbsoluteSD(relative, nullptr, &descriptorSize, nullptr, &daclSize, nullptr, &saclSize, nullptr, &ownerSize,
                   nullptr, &groupSize);
    if (descriptorSize == 0)
        return false;
    // A part the descriptor lacks has size 0 and keeps a null pointer, so the test below takes
    // null as a failure only where a size was asked for.
    auto block = [](DWORD size) { return size ? LocalAlloc(LPTR, size) : nullptr; };
    m_descriptor = block(descriptorSize);
    m_dacl = static_cast<PACL>(block(daclSize));
    m_sacl = static_cast<PACL>(block(saclSize));
    m_owner = block(ownerSize);
    m_group = block(groupSize);
    if (!m_descriptor || (daclSize && !m_dacl) || (saclSize && !m_sacl) || (ownerSize && !m_owner) ||
        (groupSize && !m_group))
        return false;
    return MakeAbsoluteSD(relative, m_descriptor, &descriptorSize, m_dacl, &daclSize, m_sacl, &saclSize, m_owner,
                          &ownerSize, m_group, &groupSize) != FALSE;
}

void CSecurityAttributes::Free()
{
    for (HLOCAL block : {static_cast<HLOCAL>(m_descriptor), static_cast<HLOCAL>(m_dacl), static_cast<HLOCAL>(m_sacl),
                         static_cast<HLOCAL>(m_owner), static_cast<HLOCAL>(m_group)})
        if (block)
            LocalFree(block);
    // Nulling the pointers lets the destructor call Free again after a failed copy.
    m_descriptor = nullptr;
    m_dacl = m_sacl = nullptr;
    m_owner = m_group = nullptr;
}
} // namespace webscrub
