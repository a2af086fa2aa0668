/*
 * Creates a log's section and mutex under an access list that grants everyone full access, and
 * keeps both handles open so that the names stay taken as long as the object lives.
 */
#include "tests/outside/ForeignLogNames.h"

#include "outside/crashhandler/SharedLogFile.h"

#include <windows.h>

#include <sddl.h>

namespace
{
constexpr DWORD kSectionBytes = 24;
} // namespace

ForeignLogNames::ForeignLogNames(const std::wstring& logPath)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // On failure both handles stay empty, so Taken() returns false.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    m_section.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, kSectionBytes,
                                       SharedLogFile::SectionName(logPath).c_str()));
    m_mutex.Reset(CreateMutexW(&attributes, FALSE, SharedLogFile::MutexName(logPath).c_str()));
    LocalFree(descriptor);
}
