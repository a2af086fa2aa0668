/*
 * Loads libraries only after their Authenticode signature has been verified and the signer's name
 * matched against a fixed word list. The public loaders differ in how they form the path and treat
 * a missing file, then meet in LoadTrustedLibraryAt, which opens the file, calls
 * HasTrustedSignature on that handle and maps the library while the handle is still open.
 * TrustVerification wraps one WinVerifyTrust session and yields the signer's name while that
 * session lives. VerifyFileSignature and GetFileSignerName each answer half of the question and do
 * not decide about loading. SetSafeDllSearchPath is separate and changes the search rules for the
 * whole process.
 */
#include "foundation/system/TrustedLibrary.h"

#include "foundation/paths/ModulePaths.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cwctype>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
// The maker's and its partners' names, as words of a signer's display name.
constexpr const wchar_t* kTrustedSignerWords[] = {L"corvanti", L"quendra", L"pallor",
                                                  L"dunmore",  L"tessaly", L"veltrano"};
constexpr DWORD kLongPathChars = 32780;
constexpr DWORD kCertificateEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

std::wstring FullPathOf(const wchar_t* path)
{
    std::vector<wchar_t> buffer(kLongPathChars);
    const DWORD n = GetFullPathNameW(path, kLongPathChars, buffer.data(), nullptr);
    // On success the count excludes the terminator. A count of the buffer size or more is the size
    // that would have been needed, so nothing usable was written.
    if (n == 0 || n >= kLongPathChars)
        return {};
    return std::wstring(buffer.data(), n);
}

std::wstring DisplayNameOf(PCCERT_CONTEXT certificate)
{
    const DWORD n = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    // The count includes the terminator, so 1 means an empty name.
    if (n <= 1)
        return {};
    std::vector<wchar_t> name(n);
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), n);
    return std::wstring(name.data());
}

// One WinVerifyTrust verification, its state released when the object ends.
class TrustVerification
{
  public:
    // file may be null; when given, the verification reads that open handle.
    TrustVerification(const wchar_t* path, HANDLE file)
    {
        m_file.cbStruct = sizeof m_file;
        m_file.pcwszFilePath = path;
        m_file.hFile = file;
        m_data.cbStruct = sizeof m_data;
        m_data.dwUIChoice = WTD_UI_NONE;
        m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        // Points into this same object, which is why copying is deleted: a copy would refer to the
        // file record of the original.
        m_data.pFile = &m_file;
        m_data.dwStateAction = WTD_STATEACTION_VERIFY;
        // The invalid handle in place of a window tells WinVerifyTrust that no user is there to
        // ask. The call also stores its state handle in m_data, which SignerName reads and the
        // destructor gives back.
        m_result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    ~TrustVerification()
    {
        // The close has to use the same action and data as the verification, because the state to
        // free is found through m_data. It runs whether or not the file was trusted.
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    bool Trusted() const { return m_result == ERROR_SUCCESS; }

    // The signer of the signature this verification accepted; empty unless trusted.
    std::wstring SignerName() const
    {
        if (!Trusted())
            return {};
        // These pointers belong to the verification state and die with it, so the name is returned
        // as a copy. Index 0 takes the first signer and then the first certificate of its chain,
        // which is the signer's own. A null at any step gives an empty name.
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(m_data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        return certificate && certificate->pCert ? DisplayNameOf(certificate->pCert) : std::wstring();
    }

  private:
    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO m_file{};
    WINTRUST_DATA m_data{};
    LONG m_result = TRUST_E_NOSIGNATURE;
};

bool FileExistsAt(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only chooses the trace text and returns null, so that callers can refuse in a single return
// statement.
HMODULE RefuseLibrary(const wchar_t* shownPath, bool exists)
{
    if (exists)
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: FATAL - Not trusted %ls", shownPath);
    else
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Not found %ls", shownPath);
    return nullptr;
}

HMODULE LoadTrustedLibraryAt(const wchar_t* requested)
{
    const std::wstring path = FullPathOf(requested);
    if (path.empty())
        return RefuseLibrary(requested, false);

    // Held open without write or delete sharing from the check until the
    // loader has mapped it, so the file that was verified is the file that loads.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // The open also fails for a file that exists, for example while another process has it open
    // for writing. The existence test keeps that case from being traced as a missing file.
    if (!file)
        return RefuseLibrary(path.c_str(), FileExistsAt(path));

    if (!HasTrustedSignature(path.c_str(), file.Get()))
        return RefuseLibrary(path.c_str(), true);
    // The handle is closed only after this call has returned, because locals are destroyed after
    // the return value is computed. A null from the loader itself is passed on without a trace
    // line.
    return LoadLibraryW(path.c_str());
}

std::wstring ProgramFolder()
{
    const std::wstring program = GetProgramFilePath().GetString();
    const size_t slash = program.find_last_of(L'\\');
    // Keeps the trailing backslash so that a relative path can be appended directly:
    // "C:\App\main.exe" gives "C:\App\".
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

// A path that stays inside the folder it is joined to: relative, without a
// drive, a root or a ".." step.
bool IsContainedRelativePath(const std::wstring& path)
{
    if (path.empty() || path[0] == L'\\' || path[0] == L'/' || path.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    // Compares whole steps, so "a\..\b.dll" is refused while "a..b.dll" passes. The bound includes
    // size() itself: a path ending in a separator gets one last empty step, and then start moves
    // past the end and stops the loop.
    while (start <= path.size())
    {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        if (path.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

bool IsTrustedSignerName(const wchar_t* signerName)
{
    if (!signerName)
        return false;
    std::wstring word;
    // The loop has no end condition because the terminator must be handled like a separator, or
    // the last word would never be compared. "Foo-Bar 2" is read as "foo", "bar" and "2". Adjacent
    // separators produce an empty word, which matches nothing. Words must match whole, so a listed
    // word with further letters or digits attached does not count.
    for (const wchar_t* c = signerName;; ++c)
    {
        if (*c && std::iswalnum(*c))
        {
            word += static_cast<wchar_t>(std::towlower(*c));
            continue;
        }
        for (const wchar_t* trusted : kTrustedSignerWords)
            if (word == trusted)
                return true;
        word.clear();
        if (!*c)
            return false;
    }
}

bool HasTrustedSignature(const wchar_t* fullPath, HANDLE openFile)
{
    // Declared outside the block so that the name outlives the verification, which is closed
    // before the name is judged. An empty name covers a rejected signature as well as an
    // unreadable certificate, and both are refused.
    std::wstring signer;
    {
        const TrustVerification verification(fullPath, openFile);
        signer = verification.SignerName();
    }
    return !signer.empty() && IsTrustedSignerName(signer.c_str());
}

HMODULE LoadTrustedLibrary(const KvOSAL::KvPath& path)
{
    return LoadTrustedLibraryAt(path.GetPath());
}

HMODULE LoadOptionalTrustedLibrary(const KvOSAL::KvPath& path)
{
    const std::wstring full = FullPathOf(path.GetPath());
    // Only a path that resolves and has no file takes the quiet way out. A path that cannot be
    // resolved goes on to LoadTrustedLibraryAt and is traced there as an error.
    if (!full.empty() && !FileExistsAt(full))
    {
        static std::mutex notedLock;
        static std::set<std::wstring> noted;
        std::wstring key = full;
        // Lower case makes spellings of one path that differ only in case share a key, so the
        // absence is noted once. The trace still shows the path as it was resolved.
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
        const std::lock_guard<std::mutex> lock(notedLock);
        if (noted.insert(key).second)
            CrashHandlerTraceW(TraceLevel::kInfo, L"LOAD DLL: optional library %ls not installed", full.c_str());
        return nullptr;
    }
    return LoadTrustedLibraryAt(path.GetPath());
}

HMODULE LoadTrustedProgramLibrary(const KvString& relativePath)
{
    const std::wstring relative = relativePath.GetString();
    // Checked before joining, since the joined path is made absolute later and a ".." step would
    // by then have been resolved out of sight.
    if (!IsContainedRelativePath(relative))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: FATAL - Not trusted %ls", relativePath.GetString());
        return nullptr;
    }
    // The joined string is a temporary that lives until the call returns, so its pointer stays
    // valid throughout the load.
    return LoadTrustedLibraryAt((ProgramFolder() + relative).c_str());
}

// Says nothing about who signed; HasTrustedSignature adds that test.
bool VerifyFileSignature(const KvOSAL::KvPath& path)
{
    const TrustVerification verification(path.GetPath(), nullptr);
    return verification.Trusted();
}

// Reads the name from the signature data without verifying it, so a name returned here does not
// mean that the signature is valid.
KvString GetFileSignerName(const KvOSAL::KvPath& path)
{
    DWORD encoding = 0, contentType = 0, formatType = 0;
    UniqueCertStore store;
    UniqueCryptMsg message;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.GetPath(), CERT_QUERY_CONTENT_FLAG_ALL,
                          CERT_QUERY_FORMAT_FLAG_ALL, 0, &encoding, &contentType, &formatType, store.Receive(),
                          message.Receive(), nullptr))
        return KvString();

    DWORD size = 0;
    if (!CryptMsgGetParam(message.Get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0)
        return KvString();
    std::vector<BYTE> infoBytes(size);
    if (!CryptMsgGetParam(message.Get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, infoBytes.data(), &size))
        return KvString();
    const auto* signerInfo = reinterpret_cast<const CERT_INFO*>(infoBytes.data());
    // The search by CERT_FIND_SUBJECT_CERT goes by issuer and serial number, so only these two are
    // filled in. Both still point into infoBytes, which must stay alive until the certificate has
    // been found.
    CERT_INFO wanted{};
    wanted.Issuer = signerInfo->Issuer;
    wanted.SerialNumber = signerInfo->SerialNumber;

    PCCERT_CONTEXT certificate =
        CertFindCertificateInStore(store.Get(), kCertificateEncoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    if (!certificate)
        return KvString();
    // The name is copied out before the certificate context is freed.
    const std::wstring name = DisplayNameOf(certificate);
    CertFreeCertificateContext(certificate);
    return KvString(name.c_str());
}

// False means only that the default search folders could not be set, because the function is
// missing or the call failed. The SetDllDirectoryW call has been made either way.
bool SetSafeDllSearchPath()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    static constinit LazyFunction<SetDefaultDllDirectoriesFunction> s_setDefaultDirectories{L"kernel32.dll",
                                                                                            "SetDefaultDllDirectories"};
    // Removes the current folder from the search even where the call below is missing.
    SetDllDirectoryW(L"");
    const auto setDefaultDirectories = s_setDefaultDirectories.Get();
    // The program folder, System32 and folders added on purpose: never the
    // current folder nor PATH, for every later load by name, a system DLL's too.
    if (setDefaultDirectories && setDefaultDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: could not limit the library search path (%lu)", GetLastError());
    return false;
}
