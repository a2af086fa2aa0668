/*
 * Turns a Windows event that names a program into an update offer, and installs that offer when
 * its entry is solved. A subscription delivers an event to OnWindowsEvent, which unsubscribes,
 * maps the event's path to a product id, loads the offers if that has not happened yet, and posts
 * an entry whose tag is the offer's index; without a match it subscribes again. OnEntry1 turns the
 * tag back into an offer and hands it to the download worker, which posts the outcome as the same
 * entry, changed. m_lock guards the subscription and handler marks, m_offersLock the list,
 * m_offerLock the offer being installed.
 */
#include "modules/softrefresh/vidararid/SoftwareUpdateVidaRarid.h"

#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/vidararid/UpdateOfferRules.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/Elevation.h"
#include "framework/vidararid/EntryText.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace softrefresh
{
// The initializers read m_seams, so it must stay declared before m_lookup and m_listener: members
// are built in declaration order, whatever the order written here.
CSoftwareUpdateVidaRarid::CSoftwareUpdateVidaRarid(UpdateVidaRaridSeams seams)
    : m_seams(std::move(seams)),
      m_lookup((m_seams.storeFolder.empty() ? software::CSoftwareProducts::DefaultStoreFolder()
                                            : m_seams.storeFolder + L"\\") +
               software::kStoreFileName),
      m_listener(m_seams.listenerPath, L"SU")
{
    // The two seams filled in here are called later without a check, and calling an empty
    // std::function throws. installOffer and prepareDatabase stay empty when not given and are
    // tested before each call.
    if (!m_seams.vistaOrLater)
        m_seams.vistaOrLater = IsWindowsVistaOrLater;
    if (!m_seams.text)
        m_seams.text = [](const wchar_t* key) {
            return std::wstring(LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString());
        };
    m_descriptor.id = L"SoftwareUpdateVidaRarid";
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    m_descriptor.checkModuleName = kIdentifier;
    m_descriptor.automode = false;
    m_descriptor.forbidden = !m_seams.vistaOrLater();
}

CSoftwareUpdateVidaRarid::~CSoftwareUpdateVidaRarid()
{
    try
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Set before the stop: ListenForEvents reads the mark under the same lock, so a
            // handler still running cannot subscribe again, and an event that arrives from now on
            // returns at once.
            m_closing = true;
        }
        // The stop ends a handler's wait for the offers and the download's transfer.
        Stop();
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The handler uses the members, so destruction must not go on until it has cleared
            // m_handling.
            m_handlerEnded.wait(lock, [this] { return !m_handling; });
        }
        if (m_downloadWorker)
            m_downloadWorker->StopAndWait();
        // The library is freed after this, with the member.
        EndSubscription();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR the vidararid did not end cleanly");
    }
}

bool CSoftwareUpdateVidaRarid::Stop()
{
    // installOffer holds a reference to this flag, so a running download can see the request while
    // it works.
    m_downloadStop = true;
    return CVidaZuzevUdiruv::Stop();
}

std::wstring CSoftwareUpdateVidaRarid::Text(const wchar_t* key) const
{
    return m_seams.text(key);
}

size_t CSoftwareUpdateVidaRarid::OfferCount() const
{
    std::lock_guard<std::mutex> lock(m_offersLock);
    return m_offers.size();
}

bool CSoftwareUpdateVidaRarid::IsDownloading() const
{
    return m_downloading;
}

void CSoftwareUpdateVidaRarid::ListenForEvents()
{
    if (!m_seams.vistaOrLater())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closing || IsStopping())
        return;
    // A handle other than 0 means the subscription exists, so running the task twice does not
    // subscribe twice.
    if (m_handle == 0)
        m_handle = m_listener.Listen(kLogName, WindowsEventListener::kModeFutureEventsWithData,
                                     WindowsEventListener::kAnyEvent, this);
}

void CSoftwareUpdateVidaRarid::EndSubscription()
{
    DWORD handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Taking the handle and leaving 0 in one locked step means two callers, such as the
        // handler and the destructor, cannot both end the same subscription.
        std::swap(handle, m_handle);
    }
    // Outside the lock: the library may wait for a running callback, which takes it.
    m_listener.Unlisten(handle);
}

int CSoftwareUpdateVidaRarid::FindProductId(const std::wstring& path)
{
    std::wstring icon;
    std::wstring name;
    return m_lookup.Find(path, icon, name);
}

void CSoftwareUpdateVidaRarid::LoadOffers(int productId)
{
    auto products = std::make_unique<software::CSoftwareProducts>(
        m_seams.storeFolder.empty() ? nullptr : m_seams.storeFolder.c_str());
    // Only a lookup that found no store may let the temporary database write one.
    if (productId >= 0)
        products->SetReadOnly(true);
    if (m_seams.prepareDatabase)
        m_seams.prepareDatabase(*products);
    // The early returns here and in the wait below leave m_offersLoaded false, so a later event
    // tries the load again.
    if (!products->StartSoftwareUpdate())
        return;
    while (!products->AreWorkersIdle())
        if (!Pause(m_seams.pollMs))
            return;
    std::vector<SoftwareUpdateOffer> offers;
    const int count = products->GetUpdateCount();
    for (int i = 0; i < count; ++i)
    {
        software::SoftwareUpdateEntry entry;
        // An entry that cannot be read is left out, so an offer's index in the list may be lower
        // than its index in the database. Tags count in the list.
        if (products->GetUpdateEntry(i, entry))
            offers.push_back({entry.Id, entry.DownloadUrl, entry.Hash, entry.DisplayName, entry.Manufacturer});
    }
    // The slow update check ran without this lock. The finished list and its mark change together,
    // so no reader sees one without the other.
    std::lock_guard<std::mutex> lock(m_offersLock);
    m_offers = std::move(offers);
    m_offersLoaded = true;
}

bool CSoftwareUpdateVidaRarid::OfferForEvent(const wchar_t* eventXml)
{
    const std::wstring path = ProgramPathFromEvent(eventXml != nullptr ? eventXml : L"", [](const std::wstring& file) {
        return FileExists(CString(file.c_str()));
    });
    if (path.empty())
        return false;
    int id = FindProductId(path);
    bool loaded = false;
    {
        std::lock_guard<std::mutex> lock(m_offersLock);
        loaded = m_offersLoaded;
    }
    // A positive id is a product to look up among the offers. Without a store the first load is
    // still worth doing, because it may write the store; once the offers are loaded, that reason
    // is gone and the event is dropped.
    if (!(id > 0 || (id == software::kNoStoreToSearch && !loaded)))
        return false;
    if (!loaded)
        LoadOffers(id);
    // LoadOffers also returns when its wait was cut short, so a stopping task leaves here without
    // posting anything.
    if (IsStopping())
        return false;
    // The temporary database may have written the store file meanwhile.
    if (id == software::kNoStoreToSearch)
        id = FindProductId(path);
    if (id < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_offersLock);
    // The first offer for the product wins, and its index becomes the tag: a match at index 2
    // gives "2", which OnEntry1 reads back as 2. That holds because the list is not replaced once
    // it has been loaded.
    for (size_t i = 0; i < m_offers.size(); ++i)
    {
        if (m_offers[i].productId != id)
            continue;
        VidaRaridEntry entry;
        entry.type = kEntryType;
        entry.state = kStateOpen;
        entry.name = Text(L"IDS_VIDARARID_EVENT_OPEN_NAME");
        entry.tag = std::to_wstring(i);
        entry.description = FillEntryText(Text(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION"), m_offers[i].name);
        entry.buttons.solve = Text(L"IDS_VIDARARID_BTN_SOLVE");
        entry.buttons.finalize = Text(L"IDS_VIDARARID_BTN_FINALIZE");
        entry.buttons.disableCheck = Text(L"IDS_VIDARARID_DISABLECHECK");
        entry.buttons.enableCheck = Text(L"IDS_VIDARARID_ENABLECHECK");
        InformHost(entry);
        return true;
    }
    return false;
}

void __stdcall CSoftwareUpdateVidaRarid::OnWindowsEvent(const wchar_t* eventXml)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // One event at a time: the first ends the subscription, so one meanwhile is dropped.
        if (m_handling || m_closing)
            return;
        // From here until the mark is cleared below, the destructor waits and further events are
        // dropped.
        m_handling = true;
    }
    try
    {
        EndSubscription();
        // After a posted offer the task stays unsubscribed. An exception skips ListenForEvents as
        // well, so then too it takes another Run to subscribe.
        if (!IsStopping() && !OfferForEvent(eventXml))
            ListenForEvents();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR in the vidararid's event handler");
    }
    {
        // Reached after an exception too; otherwise the destructor would wait forever.
        std::lock_guard<std::mutex> lock(m_lock);
        m_handling = false;
    }
    m_handlerEnded.notify_all();
}

bool CSoftwareUpdateVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // An answer (the installer started) is no second offer of the same update.
    if (!entry.IsOpen())
        return false;
    SoftwareUpdateOffer offer;
    {
        std::lock_guard<std::mutex> lock(m_offersLock);
        const std::optional<size_t> index = OfferIndexFromTag(entry.tag, m_offers.size());
        if (!index)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"SU ### vidararid solve with the tag \"%s\" selects no offer",
                               entry.tag.c_str());
            return false;
        }
        // Copied, so the list's lock is free again before the worker is set up.
        offer = m_offers[*index];
    }
    bool idle = false;
    // The exchange succeeds for one caller, which turns false into true. A solve during a download
    // finds true and leaves the current offer and the worker alone.
    if (!m_downloading.compare_exchange_strong(idle, true))
        return false; // one download at a time
    // Created by the first solve and started again by later ones. Having won m_downloading, this
    // call is the only one touching the pointer here.
    if (!m_downloadWorker)
        m_downloadWorker = std::make_unique<WorkerThread>(&CSoftwareUpdateVidaRarid::DownloadThreadProc, this,
                                                          CrashHandlerThreadFilter, kDownloadWorkerName);
    {
        // The previous download gave up this lock before it cleared m_downloading, so there is no
        // waiting for a transfer here.
        std::lock_guard<std::mutex> lock(m_offerLock);
        m_currentOffer = offer;
        m_currentEntry = entry;
    }
    m_downloadStop = false;
    if (!m_downloadWorker->Start())
    {
        // No thread will clear the mark after a failed start, and left set it would turn away
        // every later solve.
        m_downloading = false;
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### the vidararid's download did not start");
    }
    return false;
}

// Runs the download on the worker thread and keeps exceptions from leaving the thread procedure.
// m_downloading is cleared after the catch, so a download that failed with an exception does not
// block the next solve.
DWORD __cdecl CSoftwareUpdateVidaRarid::DownloadThreadProc(ThreadParam* parameter)
{
    try
    {
        static_cast<CSoftwareUpdateVidaRarid*>(parameter)->DownloadAndRun();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR in the vidararid's download");
    }
    static_cast<CSoftwareUpdateVidaRarid*>(parameter)->m_downloading = false;
    return 0;
}

void CSoftwareUpdateVidaRarid::DownloadAndRun()
{
    std::lock_guard<std::mutex> lock(m_offerLock);
    // Without an installer function this is false, and the entry is reported as failed rather than
    // solved.
    const bool started = m_seams.installOffer && m_seams.installOffer(m_currentOffer, m_downloadStop);
    // A stopped download reports nothing, even if the installer had already started.
    if (m_downloadStop)
        return;
    VidaRaridEntry entry = m_currentEntry;
    if (started)
    {
        entry.SetAnswerState(kStateSolved);
        entry.resetable = false;
        entry.name = Text(L"IDS_VIDARARID_EVENT_SOLVED_NAME");
        entry.description = FillEntryText(Text(L"IDS_VIDARARID_EVENT_SOLVED_DESCRIPTION"), m_currentOffer.name);
    }
    else
    {
        // Nothing was installed: the entry stays open, saying so.
        entry.SetAnswerState(kStateOpen);
        entry.name = Text(L"IDS_VIDARARID_EVENT_FAILED_NAME");
        entry.description = FillEntryText(Text(L"IDS_VIDARARID_EVENT_FAILED_DESCRIPTION"), m_currentOffer.name);
    }
    InformHost(entry);
}
} // namespace softrefresh
