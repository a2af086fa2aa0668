#pragma once
// The software update module's vidararid task, run in the tray program: it
// subscribes to the Windows "Application" log through the outside
// WindowsEventListener library. An event that names a program file of an
// installed product with a newer version gives one entry offering its update,
// and the task stays unsubscribed until the host runs it again; any other
// event subscribes again. Solving the entry downloads the update on the
// task's download thread, checks its hash and starts the installer.
//
// The offers are loaded once per task, by a temporary database; an event
// arrives on the library's thread, which that load blocks. A stopping task
// offers nothing and never subscribes again; its destructor waits for a
// handler in progress, for the download, ends the subscription and only then
// frees the library.
#include "framework/vidararid/EventListenerLibrary.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "modules/common/software/ProductPathLookup.h"
#include "modules/common/software/SoftwareProducts.h"
#include "outside/windowseventlistener/include/WindowsEventListener.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace softrefresh
{
struct SoftwareUpdateOffer
{
    int productId = -1;
    std::wstring url;
    std::wstring hash; // SHA-256, hexadecimal
    std::wstring name;
    std::wstring manufacturer;
};

// Downloads the offer's installer, checks it and starts it; true once it started.
using OfferInstaller = std::function<bool(const SoftwareUpdateOffer& offer, const std::atomic<bool>& stop)>;

// What the task reads from the machine; each member left empty is the real one.
struct UpdateVidaRaridSeams
{
    std::wstring listenerPath; // <host program folder>modules\common\WindowsEventListener.dll
    std::wstring storeFolder;  // the database's store folder
    DWORD pollMs = 100;        // the temporary database's workers
    std::function<bool()> vistaOrLater;
    std::function<std::wstring(const wchar_t* key)> text; // the module's section of Texts.ini
    // Tests: set up the temporary database before its update check.
    std::function<void(software::CSoftwareProducts&)> prepareDatabase;
    OfferInstaller installOffer; // the module object's download and start; none installs nothing
};

class CSoftwareUpdateVidaRarid final : public CVidaZuzevUdiruv, public IWindowsEventListener
{
  public:
    static constexpr wchar_t kLogName[] = L"Application";
    static constexpr int kEntryType = 1;
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 1;
    static constexpr const char* kDownloadWorkerName = "CSoftwareVidaRarid::DownloadThread";

    explicit CSoftwareUpdateVidaRarid(UpdateVidaRaridSeams seams = {});
    ~CSoftwareUpdateVidaRarid() override;

    // Also asks a running download to stop.
    bool Stop() override;
    void OnStart() override {}
    void Run() override { ListenForEvents(); }
    // Solve on an open entry: the offer of the entry's tag is downloaded and
    // installed; the entry comes back solved, without Solve, once the installer
    // started, else open with the failure texts. The offers are loaded once per
    // task, so a tag selects the offer its message named.
    bool OnEntry1(VidaRaridEntry entry) override;
    // The other two answers only release the entry.
    bool OnEntry2(VidaRaridEntry) override { return false; }
    bool OnEntry3(VidaRaridEntry) override { return false; }

    void __stdcall OnWindowsEvent(const wchar_t* eventXml) override;

    [[nodiscard]] size_t OfferCount() const;
    [[nodiscard]] bool IsDownloading() const;

  private:
    static DWORD __cdecl DownloadThreadProc(ThreadParam* parameter);
    void ListenForEvents();
    void EndSubscription();
    // The offer posted for the event, or false to subscribe again.
    [[nodiscard]] bool OfferForEvent(const wchar_t* eventXml);
    [[nodiscard]] int FindProductId(const std::wstring& path);
    void LoadOffers(int productId);
    void DownloadAndRun();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    UpdateVidaRaridSeams m_seams;
    software::ProductPathLookup m_lookup;

    CEventListenerLibrary m_listener;
    std::mutex m_lock; // the handle, the handler and closing marks
    std::condition_variable m_handlerEnded;
    DWORD m_handle = 0;
    bool m_handling = false;
    bool m_closing = false;

    mutable std::mutex m_offersLock;
    std::vector<SoftwareUpdateOffer> m_offers;
    bool m_offersLoaded = false;

    // The current offer and its entry; the download holds this lock throughout.
    std::mutex m_offerLock;
    SoftwareUpdateOffer m_currentOffer;
    VidaRaridEntry m_currentEntry;
    std::unique_ptr<WorkerThread> m_downloadWorker;
    std::atomic<bool> m_downloadStop{false};
    std::atomic<bool> m_downloading{false}; // from a solve that started the download to its end
};
} // namespace softrefresh
