#pragma once
// CAltivoAutoUpdate: asks the update service once whether a newer program
// exists, downloads the offered patch program and starts it.
//
//   CAltivoAutoUpdate update;                 reads install.cfg
//   if (update.Check()                        one question per object
//       && update.Download(host)              private folder, SHA-256 and signature
//       && update.StartPatch())               checked again right before the start
//       ... the patch runs with " /nocheckforupdate" ...
//
// Only a file this object downloaded and verified is ever started: the patch
// lands in a folder the object makes for itself, and from the verification to
// the start the file stays open against writers. A patch whose hash or
// signature fails is deleted and its version is not offered again for seven
// days (PATCH_LASTTRY, PATCH_LASTVER in the settings key).
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"
#include "foundation/web/RequestCache.h"
#include "foundation/web/UrlPort.h"

#include "platform/Handles.h"
#include "platform/PlatformString.h"

#include <windows.h>

#include <wininet.h>

#include <atomic>
#include <functional>
#include <string>

// Told of the download by the thread that runs it.
class IDownloadHost
{
  public:
    virtual ~IDownloadHost() = default;
    virtual void OnDownloadProgress(double) {}
    virtual void OnDownloadStart() {}
    virtual void OnDownloadEnd() {}
};

// What the update reads from install.cfg.
struct AutoUpdateConfig
{
    KvString programId;
    KvString serviceUrl;
    KvString language;
};

using IniLookup = std::function<KvString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)>;
AutoUpdateConfig ReadAutoUpdateConfig(const IniLookup& lookup);

// The service's request: "%s?program=%s&program_version=%s&program_language=%s",
// with "&" for every "?" of the format when the service URL has a query already.
CString BuildUpdateRequestUrl(const CString& serviceUrl, const CString& programId, const CString& version,
                              const CString& language);

using UpdateEventSink = std::function<void(const wchar_t* category, const wchar_t* action, const CString& label)>;

// What the update takes from the machine; the running program's values by default.
struct AutoUpdateEnvironment
{
    AutoUpdateConfig config;
    CString programVersion;   // the product version with dots
    KvString regKey;          // selects the settings key of the seven-day rule
    KvOSAL::KvPath tempRoot;  // the private download folder is made below it
    UnixClock clock;          // seconds since 1970
    UpdateEventSink track;    // usage events
    bool bindTracker = false; // the object binds the usage tracker for its life
};
AutoUpdateEnvironment GetAutoUpdateEnvironment();

class CAltivoAutoUpdate
{
  public:
    static constexpr wchar_t kPatchFileName[] = L"Update_Corvanti_Altivo_Auto.exe";
    static constexpr wchar_t kPatchParameters[] = L" /nocheckforupdate";
    static constexpr wchar_t kLastTryValue[] = L"PATCH_LASTTRY";
    static constexpr wchar_t kLastVersionValue[] = L"PATCH_LASTVER";
    static constexpr LONGLONG kSecondsPerDay = 86400;
    static constexpr LONGLONG kRetryDays = 7;

    CAltivoAutoUpdate();
    explicit CAltivoAutoUpdate(AutoUpdateEnvironment environment);
    virtual ~CAltivoAutoUpdate();
    CAltivoAutoUpdate(const CAltivoAutoUpdate&) = delete;
    CAltivoAutoUpdate& operator=(const CAltivoAutoUpdate&) = delete;

    // True when a patch is offered; the service is asked by the first call only.
    virtual bool Check();
    // True when the patch was downloaded and both checks passed.
    virtual bool Download(IDownloadHost* host);
    virtual void Cancel() { m_cancel = true; }
    // True when the verified patch program was started.
    virtual bool StartPatch();

    const CString& GetPatchUrl() const { return m_patchUrl; }
    const CString& GetPatchVersion() const { return m_patchVersion; }
    // Empty until Download made the private folder.
    const KvOSAL::KvPath& GetDownloadPath() const { return m_downloadPath; }
    // The last request URL, as sent.
    const CString& GetRequestUrl() const { return m_requestUrl; }

  private:
    static void OnProgress(double progress, void* self);
    [[nodiscard]] bool MakeDownloadFolder();
    // Opens the patch against writers and checks hash and signature; false
    // (and the handle closed) when either fails.
    [[nodiscard]] bool HoldAndVerify();
    [[nodiscard]] bool VerifyHeld();
    void RejectPatch(const wchar_t* what);
    void DeletePatch();
    void ArmRetryRule();

    std::atomic<bool> m_cancel{false};
    bool m_asked = false;
    bool m_offered = false;
    bool m_verified = false;
    bool m_started = false;
    AutoUpdateEnvironment m_environment;
    CString m_requestUrl;
    KvOSAL::KvPath m_folder;
    KvOSAL::KvPath m_downloadPath;
    CString m_patchUrl;
    std::string m_expectedHash;
    CString m_patchVersion;
    IDownloadHost* m_host = nullptr;
    UniqueFileHandle m_held;
};

// The update of a program that could not start: check, download without a
// host and, when both succeed, start the patch; true when it runs.
bool RunSilentUpdate(CAltivoAutoUpdate& update);
