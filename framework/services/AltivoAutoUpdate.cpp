/*
 * Asks an update service for a patch, downloads it into a folder of its own, checks its hash and
 * signature, and starts it. The environment carries configuration, clock, tracking and temp
 * folder, so the class can run with others than the machine's. The service is asked once per
 * object and the answer is shared by the later steps; StartPatch needs a successful Download on
 * the same object. A failed download or check is noted in the registry, and Check then holds back
 * that same version for a number of days.
 */
#include "framework/services/AltivoAutoUpdate.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/net/UrlEncode.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/TrustedLibrary.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/DownloadedFile.h"
#include "foundation/web/NorviCrypt.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <shellapi.h>

#include <cwctype>
#include <exception>
#include <utility>

namespace
{
constexpr wchar_t kDefaultLanguage[] = L"en_II";
// The associated company's support service, and the makers' own for the
// editions whose installation key names the edition word.
constexpr wchar_t kSupportUpdateService[] = L"https://support.quendra.com/autoupdate/autoupdate.php";
constexpr wchar_t kMakersUpdateService[] = L"https://service.corvanti.com/zosvc/autoupdate/api";
// Must stay lower case, because it is searched for in a key that Lower has already converted.
constexpr wchar_t kEditionWord[] = L"tirelle";
constexpr wchar_t kRequestFormat[] = L"%s?program=%s&program_version=%s&program_language=%s";
constexpr wchar_t kFolderPrefix[] = L"AltivoUpdate-";

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void TrackWithTracker(const wchar_t* category, const wchar_t* action, const CString& label)
{
    (void)TrackEvent(category, action, label.GetString(), L"", L"", 0);
}
} // namespace

// Each setting has a fallback. An empty patch id is replaced by the registry key name, and without
// a configured address the edition word in that key picks the service. A configured address wins
// over the edition word.
AutoUpdateConfig ReadAutoUpdateConfig(const IniLookup& lookup)
{
    AutoUpdateConfig config;
    const KvString regKey = lookup(L"install", L"RegKey", L"");
    config.programId = lookup(L"install", L"patchid", L"");
    if (config.programId.IsEmpty())
        config.programId = regKey;
    config.serviceUrl = lookup(L"WEB", L"UpdateURL", L"");
    if (config.serviceUrl.IsEmpty())
        config.serviceUrl = Lower(regKey.GetString()).find(kEditionWord) != std::wstring::npos ? kMakersUpdateService
                                                                                               : kSupportUpdateService;
    config.language = lookup(L"install", L"Language", kDefaultLanguage);
    return config;
}

CString BuildUpdateRequestUrl(const CString& serviceUrl, const CString& programId, const CString& version,
                              const CString& language)
{
    std::wstring format = kRequestFormat;
    // An address that already has a query must not get a second "?". For one ending in
    // "update?x=1" the result goes on with "&program=", while a plain address gets "?program=".
    // Only the format is changed, not the address.
    if (std::wstring(serviceUrl.GetString()).find(L'?') != std::wstring::npos)
        for (wchar_t& c : format)
            if (c == L'?')
                c = L'&';
    // The format's "%s" are filled in one after the other; the values are never read as a format.
    // The service's address goes in as configured; each value is encoded, so
    // that a blank, "&" or "#" in it neither breaks the URL nor adds a parameter.
    const KvString values[] = {KvString(serviceUrl.GetString()),
                               KvString(UrlEncodeComponent(programId.GetString()).c_str()),
                               KvString(UrlEncodeComponent(version.GetString()).c_str()),
                               KvString(UrlEncodeComponent(language.GetString()).c_str())};
    std::wstring url;
    size_t value = 0;
    for (size_t i = 0; i < format.size(); ++i)
    {
        // The limit of 4 is the number of values, so a further "%s" in the format would be copied
        // as text and not read past the array. The extra step of i skips the "s".
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's' && value < 4)
        {
            url += values[value++].GetString();
            ++i;
        }
        else
            url += format[i];
    }
    return CString(url.c_str());
}

AutoUpdateEnvironment GetAutoUpdateEnvironment()
{
    AutoUpdateEnvironment environment;
    environment.config = ReadAutoUpdateConfig([](const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
        return ReadInstallCfgString(section, key, fallback);
    });
    environment.programVersion = GetFileProductVersion(GetProgramFilePath().GetString());
    // Kept apart from the configuration, which uses the key only for fallbacks; here it names the
    // place where the failed version and its time are stored.
    environment.regKey = ReadInstallCfgString(L"install", L"RegKey", L"");
    environment.tempRoot = KvOSAL::KvPath(KvOSAL::KvFolderId::Temp);
    environment.clock = SystemUnixTime;
    environment.track = TrackWithTracker;
    environment.bindTracker = true;
    return environment;
}

CAltivoAutoUpdate::CAltivoAutoUpdate() : CAltivoAutoUpdate(GetAutoUpdateEnvironment()) {}

CAltivoAutoUpdate::CAltivoAutoUpdate(AutoUpdateEnvironment environment) : m_environment(std::move(environment))
{
    // Later code calls the clock and the tracking function without testing them, so missing ones
    // are filled in here.
    if (!m_environment.clock)
        m_environment.clock = SystemUnixTime;
    if (!m_environment.track)
        m_environment.track = [](const wchar_t*, const wchar_t*, const CString&) {};
    if (m_environment.bindTracker)
        (void)BindTracker(L"", 0, GetProgramFilePath(), 0);
}

// The order matters: RemoveDirectoryW removes only an empty folder, so the patch file has to go
// first. After a start both file and folder stay behind for the running patch.
CAltivoAutoUpdate::~CAltivoAutoUpdate()
{
    // A started patch runs from its file: only a patch that never ran is removed.
    if (!m_started)
        DeletePatch();
    m_held.Reset();
    if (!m_started && !m_folder.GetPathString().IsEmpty())
        RemoveDirectoryW(m_folder.GetPath());
    if (m_environment.bindTracker)
        (void)UnbindTracker();
}

bool CAltivoAutoUpdate::Check()
{
    if (m_asked)
        return m_offered;
    // Set before the request, so a failed one also counts as asked: further calls answer no offer
    // without going to the network again.
    m_asked = true;
    try
    {
        m_requestUrl = BuildUpdateRequestUrl(m_environment.config.serviceUrl.GetString(),
                                             m_environment.config.programId.GetString(), m_environment.programVersion,
                                             m_environment.config.language.GetString());
        CrashHandlerTraceW(TraceLevel::kInfo2, L"AutoUpdate: Check URL: %s", m_requestUrl.GetString());

        INTERNET_PORT port = 0;
        const CString url = SplitUrlPort(m_requestUrl, port);
        CZoHTTPComunicator http;
        const CString answerText = http.PostText(url, L"", 0, port, true);
        SimpleXMLElement answer(SimpleXMLElement::kFromText, answerText);
        CrashHandlerTraceW(TraceLevel::kInfo2, L"AutoUpdate: Answer %s", answer.ToXML(L"", false).GetString());

        SimpleXMLElement* patch = answerText.IsEmpty() ? nullptr : answer.FindChild(L"patch");
        if (patch)
        {
            m_patchUrl = patch->GetAttribute(L"url");
            m_patchVersion = patch->GetAttribute(L"version");
            m_expectedHash = TextToUtf8(patch->GetAttribute(L"sha256hash"));
        }

        CRegistrySettings settings(m_environment.regKey);
        const LONGLONG lastTry = settings.ReadInt64(kLastTryValue, 0);
        const KvString lastVersion = settings.ReadString(kLastVersionValue, KvString());
        // The offer is dropped only when it is the version that failed last and too few full days
        // have passed; the integer division discards a begun day. Another version is offered at
        // once. With nothing stored the last try reads as 0, which lies decades back, so the offer
        // stands.
        if (!m_patchUrl.IsEmpty() && m_patchVersion == CString(lastVersion.GetString()) &&
            (m_environment.clock() - lastTry) / kSecondsPerDay < kRetryDays)
        {
            m_patchUrl.Empty();
            m_patchVersion.Empty();
            m_expectedHash.clear();
        }
    }
    catch (const std::exception&)
    {
        // Clearing the address is enough to withdraw the offer, since m_offered depends on it
        // alone.
        m_patchUrl.Empty();
    }
    m_offered = !m_patchUrl.IsEmpty();
    return m_offered;
}

bool CAltivoAutoUpdate::MakeDownloadFolder()
{
    // The folder is made once per object, and a repeated download uses it again.
    if (!m_folder.GetPathString().IsEmpty())
        return true;
    std::wstring root = m_environment.tempRoot.GetPath();
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    // A name nobody holds yet, so the folder (and every file in it) is this object's own.
    const std::wstring folder = ::MakeDownloadFolder(root, kFolderPrefix);
    if (!folder.empty())
    {
        m_folder = KvOSAL::KvPath(folder.c_str());
        m_downloadPath = KvOSAL::KvPath((folder + kPatchFileName).c_str());
        return true;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR no download folder in %s (%lu)", root.c_str(),
                       GetLastError());
    return false;
}

void CAltivoAutoUpdate::DeletePatch()
{
    // The held handle shuts out deleters, so it has to be released before DeleteFileW can succeed.
    // Clearing m_verified keeps StartPatch from running until a new download has passed.
    m_held.Reset();
    m_verified = false;
    if (!m_downloadPath.GetPathString().IsEmpty())
        DeleteFileW(m_downloadPath.GetPath());
}

// Static because it serves as a plain callback; self is the object that Download registered. The
// host is null in a silent update, and progress is then dropped.
void CAltivoAutoUpdate::OnProgress(double progress, void* self)
{
    auto* update = static_cast<CAltivoAutoUpdate*>(self);
    if (update->m_host)
        update->m_host->OnDownloadProgress(progress);
}

// Runs twice, after the download and again right before the start. Either failure goes through
// RejectPatch, which deletes the file, so the caller has nothing left to clean up.
bool CAltivoAutoUpdate::VerifyHeld()
{
    CNorviCrypt crypt;
    if (!crypt.CheckFileHashSHA256(m_downloadPath.GetPath(), m_expectedHash))
    {
        RejectPatch(L"FileHash");
        return false;
    }
    if (!HasTrustedSignature(m_downloadPath.GetPath(), m_held.Get()))
    {
        RejectPatch(L"FileSignature");
        return false;
    }
    return true;
}

bool CAltivoAutoUpdate::HoldAndVerify()
{
    // No writer, renamer or deleter may share the file from here to the start.
    m_held = HoldFileForReading(m_downloadPath.GetPath());
    // A file that cannot be held is rejected under the same label as a wrong hash.
    if (!m_held)
    {
        RejectPatch(L"FileHash");
        return false;
    }
    return VerifyHeld();
}

// Hash and signature failures share one tracking event; only the trace line tells them apart
// through what.
void CAltivoAutoUpdate::RejectPatch(const wchar_t* what)
{
    m_environment.track(L"CRASH", L"PATCH_DOWNLOADERROR_HASHINVALID", m_patchVersion);
    DeletePatch();
    CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR in %s %s", what, m_patchVersion.GetString());
}

// Stores the time and version that Check compares. The current object keeps its cached answer, so
// the rule takes effect with the next object that asks. If the time cannot be written, the version
// is not tried.
void CAltivoAutoUpdate::ArmRetryRule()
{
    CRegistrySettings settings(m_environment.regKey);
    if (!settings.WriteInt64(kLastTryValue, m_environment.clock()) ||
        !settings.WriteString(kLastVersionValue, m_patchVersion.GetString()))
        CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR the failed version %s is not noted",
                           m_patchVersion.GetString());
}

bool CAltivoAutoUpdate::Download(IDownloadHost* host)
{
    // An earlier patch is dropped before anything else, so after a failed download StartPatch
    // cannot run the previous file.
    DeletePatch();
    if (!Check())
        return false;
    m_host = host;
    if (m_host)
        m_host->OnDownloadStart();

    bool result = false;
    bool downloaded = false;
    if (MakeDownloadFolder())
    {
        INTERNET_PORT port = 0;
        const CString url = SplitUrlPort(m_patchUrl, port);
        CString target = m_downloadPath.GetPath();
        CZoHTTPComunicator http;
        http.SetProgressCallback(OnProgress, this);
        downloaded = http.DownloadToFile(url, target, &m_cancel, port);
    }
    // This branch needs no cleanup on failure, because RejectPatch has already deleted and tracked
    // the patch. The other branch covers a failed transfer as well as a folder that could not be
    // made.
    if (downloaded)
    {
        result = HoldAndVerify();
        if (result)
        {
            m_verified = true;
            m_environment.track(L"PROGRAM", L"PATCH_DOWNLOAD", m_patchVersion);
        }
    }
    else
    {
        DeletePatch();
        m_environment.track(L"CRASH", L"PATCH_DOWNLOADERROR", m_patchVersion);
        CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR downloading %s", m_patchVersion.GetString());
    }

    // Reached on success and failure alike, so each OnDownloadStart is followed by an end. The
    // pointer is then cleared, as the host is only borrowed for this call.
    if (m_host)
        m_host->OnDownloadEnd();
    m_host = nullptr;
    if (!result)
        ArmRetryRule();
    return result;
}

bool CAltivoAutoUpdate::StartPatch()
{
    // Only the file this object downloaded and verified; an older one at the same place never runs.
    if (!m_verified || !m_held || GetFileAttributesW(m_downloadPath.GetPath()) == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!Check())
        return false;
    // Time may have passed since the download, so the held file is checked again immediately
    // before it runs.
    if (!VerifyHeld())
    {
        ArmRetryRule();
        m_environment.track(L"CRASH", L"PATCH_INSTALLERROR", m_patchVersion);
        return false;
    }

    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // SEE_MASK_NOASYNC makes the call finish launching before it returns, which matters because
    // the hold on the file is released right afterwards. SEE_MASK_NOCLOSEPROCESS hands back a
    // process handle, which UniqueHandle then owns, and SEE_MASK_FLAG_NO_UI suppresses the shell's
    // error boxes.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    start.lpVerb = L"open";
    start.lpFile = m_downloadPath.GetPath();
    start.lpParameters = kPatchParameters;
    start.lpDirectory = m_folder.GetPath();
    start.nShow = SW_SHOWNORMAL;
    const BOOL shellResult = ShellExecuteExW(&start);
    const UniqueHandle process(start.hProcess);
    // The process exists now; the file may be shared again.
    m_held.Reset();
    // Values of hInstApp up to 32 are shell error codes.
    if (shellResult && reinterpret_cast<INT_PTR>(start.hInstApp) > 32)
    {
        // From here on the destructor leaves the patch file and its folder alone.
        m_started = true;
        m_environment.track(L"PROGRAM", L"PATCH_INSTALL", m_patchVersion);
        return true;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR starting %s (%lu)", m_patchVersion.GetString(),
                       GetLastError());
    m_environment.track(L"CRASH", L"PATCH_INSTALLERROR", m_patchVersion);
    return false;
}

bool RunSilentUpdate(CAltivoAutoUpdate& update)
{
    // Stops at the first step that fails, so true means the patch was started. The null host means
    // no progress is shown.
    return update.Check() && update.Download(nullptr) && update.StartPatch();
}
