/*
 * Loads cpuidsdk.dll, picks one temperature sensor through it and feeds the averaged readings to
 * the base class's monitoring loop. The constructor presents the stored average; StartMonitoring
 * loads the library and starts the init thread, which searches for the sensor and then starts the
 * loop and the update thread. The loop reads through ReadCelsiusCallback while the update thread
 * refreshes the library's data. m_moduleLock guards the module's state and m_sdkMutex is taken
 * around work with the library; code that needs both takes m_moduleLock first. A stop ends the
 * threads before it writes the statistics.
 */
#include "modules/heatwatch/module/HeatwatchCheckModule.h"

#include "platform/DataFolderDoor.h"

#include "modules/heatwatch/engine/TemperatureText.h"
#include "modules/heatwatch/files/HeatwatchStatistics.h"
#include "modules/heatwatch/sdk/SdkSensorSearch.h"
#include "modules/heatwatch/sdk/SensorInventory.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

#include <cwchar>

namespace heatwatch
{
namespace
{
constexpr wchar_t kLibraryName[] = L"cpuidsdk.dll";
constexpr char kLibraryNameA[] = "cpuidsdk.dll";
constexpr wchar_t kSdkMutexName[] = L"Global\\CpuIdSdkReadoutMutex";
constexpr DWORD kInventoryFlags = 0xFFFFFFFF;
constexpr uint32_t kSearchFlags = 0x7FFFFFFF;
constexpr DWORD kSearchBackOffMs = 1000;
constexpr DWORD kSearchAgainMs = 35 * 60 * 1000;
constexpr DWORD kReloadAfterMs = 7 * 60 * 1000;
constexpr int kInstanceMutexTries = 75;
constexpr DWORD kInitMutexWaitMs = 10000;
constexpr DWORD kReadMutexWaitMs = 100;
constexpr DWORD kRefreshMutexWaitMs = 50;
constexpr DWORD kUnloadMutexWaitMs = 2000;
constexpr ULONGLONG kStopInitWaitMs = 2000;
constexpr DWORD kStopInitPollMs = 10;
constexpr int kRefreshPauses = 35;
constexpr DWORD kRefreshPauseMs = 100;
constexpr DWORD kLogBuffer = 4 * 1024 * 1024;
// 0xC800000 is 200 * 1024 * 1024.
constexpr DWORD kLogSizeLimit = 0xC800000;

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// Keeps the trailing backslash, so a file name can be appended directly: "C:\a\b.dll" gives
// "C:\a\". A path without a backslash gives an empty string.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool IsAbsoluteFolder(const std::wstring& path)
{
    // Takes "C:\..." and anything that starts with two backslashes. "C:x" is refused, because
    // Windows resolves it against the current directory of that drive.
    return (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\') ||
           path.rfind(L"\\\\", 0) == 0;
}

// <UserContentPath>\Heatwatch\, created when missing; empty without a usable setting:
// never a folder beside whatever the current directory happens to be.
std::wstring DataFolderFromInstallCfg()
{
    std::wstring userContent =
        ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath"), KvString(L"NULL")).GetString();
    while (!userContent.empty() && userContent.back() == L'\\')
        userContent.pop_back();
    // The default "NULL" becomes "NULL\" here, which has neither a drive nor two leading
    // backslashes, so a missing setting ends in an empty folder. An empty setting becomes "\" and
    // fails the same way.
    if (!IsAbsoluteFolder(userContent + L"\\"))
        return {};
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameW(userContent.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small; in
    // both cases full holds no usable path.
    if (length == 0 || length >= std::size(full))
        return {};
    const std::wstring folder = std::wstring(full) + L"\\" + kIdentifier + L"\\";
    if (folder.size() > 1024)
        return {};
    // Made and held through the door: one that is a link, or lies behind one, is never written into.
    HeldChain made;
    if (!made.Hold(folder, HeldChain::kMake))
        return {};
    return folder;
}
} // namespace

// Fills in only the data folder. The constructor supplies the defaults for the clock, the library
// folder and the language code when those are left empty.
HeatwatchSeams HeatwatchSeams::Shipped()
{
    HeatwatchSeams seams;
    seams.dataFolder = DataFolderFromInstallCfg();
    return seams;
}

// m_display is built from m_seams, so m_seams must be declared before it in the class: members are
// initialised in the order of declaration. The constructor only creates the init thread;
// StartMonitoring starts it.
CHeatwatchCheckModule::CHeatwatchCheckModule(HeatwatchSeams seams)
    : m_seams(std::move(seams)), m_sdkMutex(kSdkMutexName, false),
      m_display(!UsesFahrenheit(m_seams.languageCode ? m_seams.languageCode()
                                                     : std::wstring(GetUserLanguageCode().GetString())))
{
    CSingleLock hold(m_moduleLock);
    if (!m_seams.tickCount)
        m_seams.tickCount = [] { return GetTickCount(); };
    if (m_seams.libraryFolder.empty())
        m_seams.libraryFolder = FolderOf(GetOwnModulePath().GetString());

    // Another process's copy holds the machine for a while at most; after that we go on without it.
    const std::wstring instanceName = std::wstring(L"Global\\") + kIdentifier + L" Multiple Instance Lockout";
    // 75 tries with 100 ms between them, so construction waits about 7.5 seconds at most.
    for (int tries = 0; tries < kInstanceMutexTries && NamedMutexExists(instanceName); ++tries)
        Sleep(100);
    if (!NamedMutexExists(instanceName))
        m_instanceMutex = std::make_unique<MachineMutex>(instanceName, true);

    InitSharedLibrary();
    if (!m_seams.dataFolder.empty())
    {
        const std::wstring log = m_seams.dataFolder + kIdentifier + L".log";
        if (m_log.Open(log.c_str(), kLogBuffer, regtools::MyLogfile::kCloseAfterWrite, kLogSizeLimit))
            m_log.SetMaxLevel(_wtoi(
                ReadInstallCfgString(KvString(L"TraceLog"), KvString(L"DebugLevel"), KvString(L"12")).GetString()));
        // Without a data folder this path stays empty: the stored average is then the default of
        // 28000, and a stop writes no statistics.
        m_statisticsFile = m_seams.dataFolder + kIdentifier + L".cfg";
    }
    m_log.Print(TraceLevel::kError, "Start: %ls", kIdentifier);

    m_title = kIdentifier;
    m_identifier = kIdentifier;
    m_description = L"Checks the system of high temperature";
    // Must come before PresentAverage: with no samples yet, the stored average is what it shows.
    m_samples.SetStoredAverage(ReadStoredAverage(m_statisticsFile));
    (void)PresentAverage();
    m_initThread = std::make_unique<WorkerThread>(InitModuleThreadProc, this, CrashHandlerThreadFilter, kInitName);
}

CHeatwatchCheckModule::~CHeatwatchCheckModule()
{
    // The threads end before anything they use goes away. The module lock is tried only
    // afterwards, since the init thread holds it for as long as it works.
    StopThreads();
    CMonitoringModule::StopMonitoring();
    m_initThread.reset();
    m_updateThread.reset();
    const bool tookLock = TryLock(333);
    if (m_sdkMutex.Wait(kUnloadMutexWaitMs))
    {
        UnloadClient();
        m_sdkMutex.Release();
    }
    else
    {
        m_log.Print(TraceLevel::kError, "Error WaitCpuIdSdkMutex(2000) in ~CHeatwatchCheckModule");
        m_log.Flush();
        UnloadClient();
    }
    ShutdownSharedLibrary();
    m_log.Print(TraceLevel::kError, "Stop: %ls", kIdentifier);
    m_log.Close();
    if (m_instanceMutex)
        m_instanceMutex->Release();
    if (tookLock)
        m_moduleLock.Unlock();
}

int CHeatwatchCheckModule::GetModuleType()
{
    return CMonitoringModule::GetModuleType();
}

// Counts tries, not milliseconds: each failed one sleeps for at least a scheduler tick, so 100
// tries can take well over 100 ms. A true result leaves the lock held, and the caller must unlock
// it on every path.
bool CHeatwatchCheckModule::TryLock(int tries)
{
    for (int i = 0; i < tries; ++i)
    {
        if (m_moduleLock.TryLock())
            return true;
        Sleep(1);
    }
    return false;
}

bool CHeatwatchCheckModule::StartMonitoring(const wchar_t*, int)
{
    if (!TryLock(1000))
        return false;
    // A stop keeps the library loaded, so a later start skips this step.
    if (m_library == nullptr)
    {
        // Only from this DLL's own folder, and only when signed by us or a partner:
        // a library planted in a folder above would run in every host of this module.
        m_library = LoadOptionalTrustedLibrary(KvOSAL::KvPath((m_seams.libraryFolder + kLibraryName).c_str()));
        if (m_library == nullptr)
        {
            m_log.Print(TraceLevel::kError, "Error Dll Init");
            m_log.Flush();
            m_moduleLock.Unlock();
            return false;
        }
    }
    // Released before the thread starts, because InitModuleThreadProc takes this lock first of
    // all.
    m_moduleLock.Unlock();
    // Setting up the library may take seconds: the host hears of it through the readings.
    (void)m_initThread->Start();
    return true;
}

DWORD __cdecl CHeatwatchCheckModule::InitModuleThreadProc(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CHeatwatchCheckModule*>(parameter);
    if (self == nullptr)
        return 0;
    CSingleLock hold(self->m_moduleLock);
    // Giving up here leaves monitoring stopped; a later ExecuteCheckInternal finds it not running
    // and starts it again.
    if (!self->m_sdkMutex.Wait(kInitMutexWaitMs))
        return 0;
    bool found = false;
    if (!self->LoadClient())
        ++self->m_reinitFailures;
    else
    {
        found = self->SearchBestSensor();
        self->m_log.Flush();
        if (!found)
            ++self->m_reinitFailures;
    }
    self->m_sdkMutex.Release();
    // The stop request is checked again because the setup above may have taken long, and a stop
    // may have come meanwhile. Monitoring starts even when no sensor was found: the stored average
    // is shown and ReadSensor repeats the search later.
    if (!IsCurrentThreadStopRequested() && !self->IsMonitoringRunning())
    {
        // Makes the first reading write text and level even if it equals the value shown before.
        self->m_display.Forget();
        self->SetMonitoringInterval(static_cast<int>(kReadingIntervalMs));
        // The base class's StartMonitoring is named in full on purpose: a plain call would reach
        // this class's own, which only starts this thread again.
        self->SetMonitoringCallback(self, ReadCelsiusCallback);
        (void)self->CMonitoringModule::StartMonitoring(nullptr, 0);
        if (!self->m_updateThread)
            self->m_updateThread =
                std::make_unique<WorkerThread>(UpdateThreadProc, self, CrashHandlerThreadFilter, kUpdateName);
        (void)self->m_updateThread->Start();
    }
    return found ? 1 : 0;
}

// False only when no library is loaded. When CreateInstance or Init fails it still returns true
// and keeps the client, so that SearchBestSensor can try both calls again. The callers hold
// m_sdkMutex, since the update thread uses m_client under it.
bool CHeatwatchCheckModule::LoadClient()
{
    if (m_library == nullptr)
        return false;
    m_client = std::make_unique<CpuIdSdkClient>(m_library);
    m_log.Print(kInventoryLevel, "Start Sensor Inventur");
    int error = 0;
    int extended = 0;
    if (!m_client->CreateInstance())
    {
        m_log.Print(TraceLevel::kError, "Error Create Instance in SensorInventory");
        ++m_searchErrors;
        return true;
    }
    if (!m_client->Init(Narrow(m_seams.libraryFolder), kLibraryNameA, kInventoryFlags, error, extended))
    {
        m_log.Print(TraceLevel::kError, "Error Device Init");
        (void)LogInitResult(m_log, error, extended);
        ++m_searchErrors;
        return true;
    }
    (void)LogSensorInventory(*m_client, m_log, [] { return IsCurrentThreadStopRequested(); });
    m_log.Flush();
    return true;
}

void CHeatwatchCheckModule::UnloadClient()
{
    // The client works on the library's handle, so it is destroyed before the library is freed.
    m_client.reset();
    if (m_library != nullptr)
    {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
}

bool CHeatwatchCheckModule::SearchBestSensor()
{
    if (!m_client)
        return false;
    const DWORD now = m_seams.tickCount();
    // The wait grows with the failures: after two errors a search within 3000 ms of the last one
    // is refused. The unsigned difference stays right when the tick count wraps around. A tick of
    // 0 means no search since the last stop, and then there is no wait.
    if (m_searchTick != 0 && now - m_searchTick < kSearchBackOffMs * static_cast<DWORD>(m_searchErrors + 1))
        return false;
    // Starts from nothing, so that readings of the old and the new sensor never share one average.
    // If the search fails, the kind stays kNoSensor, ReadSensor takes no reading and the stored
    // average is shown.
    m_best = ChosenSensor{};
    SetThreshold(m_best.threshold);
    m_samples.Reset();
    int error = 0;
    int extended = 0;
    bool found = false;
    if (!m_client->CreateInstance())
        m_log.Print(TraceLevel::kError, "Error Create Instance in GetBestCpuIdDevice");
    else if (!m_client->Init(Narrow(m_seams.libraryFolder), kLibraryNameA, kSearchFlags | 0x80000000u, error, extended))
    {
        m_log.Print(TraceLevel::kError, "Error Device Init, Flags: 0x%08X", kSearchFlags);
        (void)LogInitResult(m_log, error, extended);
    }
    else
    {
        const BestSensorSearch search =
            heatwatch::SearchBestSensor(*m_client, [] { return IsCurrentThreadStopRequested(); });
        found = search.Found();
        if (found)
            m_best = search.Best();
    }
    // Taken after the search, so its own duration does not count toward the wait. Failed searches
    // set it too.
    m_searchTick = m_seams.tickCount();
    if (found)
    {
        SetThreshold(m_best.threshold);
        m_log.Print(TraceLevel::kError, "GetBestCpuIdDevice; cfg=0x%X bD=%d bS=%d sS=%d HW=%s", kSearchFlags,
                    m_best.device, m_best.sensor, m_best.previousSensor, SensorKindName(m_best.kind));
        return true;
    }
    // The message appears while the error count is 0 to 2, once more with a closing note at 3, and
    // then no longer. Errors from LoadClient count as well, so fewer searches may be enough to
    // reach the end.
    if (m_searchErrors < 3)
        m_log.Print(TraceLevel::kError, "GetBestCpuIdDevice; Nothing found!");
    else if (m_searchErrors == 3)
        m_log.Print(TraceLevel::kError, "GetBestCpuIdDevice; Nothing found!!! more error supressed...");
    ++m_searchErrors;
    return false;
}

void CHeatwatchCheckModule::ReadSensor()
{
    const DWORD now = m_seams.tickCount();
    // Builds a missing client anew, with a wait that grows by 7 minutes for each failure: after
    // one failure it takes more than 14 minutes since the last search.
    if (!m_client && m_library != nullptr &&
        now - m_searchTick > kReloadAfterMs * static_cast<DWORD>(m_reinitFailures + 1))
    {
        m_log.Print(TraceLevel::kError, "Exception in cpuidsdk.dll detected - start to complete reinit the cpuidsdk");
        if (LoadClient() && SearchBestSensor())
            m_log.Print(TraceLevel::kError, "Reinit Success after Exception in cpuidsdk.dll");
        else
            ++m_reinitFailures;
        m_log.Flush();
    }
    // Looks again after more than 35 minutes, so a different sensor can take over when it has
    // become the better choice.
    if (m_client && now - m_searchTick > kSearchAgainMs)
    {
        (void)SearchBestSensor();
        m_log.Flush();
    }
    if (!m_client || m_best.kind == kNoSensor)
        return;
    SdkSensorInfo info;
    if (!m_client->SensorInfo(m_best.device, m_best.sensor, kSensorClassTemperature, info))
        m_log.Print(TraceLevel::kError, "Error GetSensorInfos");
    else if (m_samples.Add(info.value, info.minimum, info.maximum))
        m_outOfRangeLogged = false;
    else if (!m_outOfRangeLogged)
    {
        // Once a run of such readings: a broken sensor answers so at every reading.
        m_log.Print(TraceLevel::kError, "Value out of range, dropped: %g", static_cast<double>(info.value));
        m_outOfRangeLogged = true;
    }
}

float CHeatwatchCheckModule::ReadCelsius()
{
    // -1 tells the caller that the module lock was busy and nothing was read.
    if (!TryLock(100))
        return -1.0f;
    // If the library is busy for longer than 100 ms, this reading is skipped and the average of
    // the samples already held is presented again.
    if (m_sdkMutex.Wait(kReadMutexWaitMs))
    {
        ReadSensor();
        m_sdkMutex.Release();
    }
    const float celsius = PresentAverage();
    m_moduleLock.Unlock();
    return celsius;
}

// Turns the milli-degrees into degrees, 50000 into 50.0, and publishes text and level as the
// module's result. The return value stays in Celsius whatever unit the text has.
float CHeatwatchCheckModule::PresentAverage()
{
    const float celsius = static_cast<float>(m_samples.Average()) / 1000.0f;
    (void)m_display.Present(celsius, m_best.threshold);
    SetResult(CheckResult{m_display.Level(), m_display.Text(), {}, {}});
    return celsius;
}

float __cdecl CHeatwatchCheckModule::ReadCelsiusCallback(void* context)
{
    // The base loop compares with the threshold, which is in °C whatever the user reads.
    auto* self = static_cast<CHeatwatchCheckModule*>(context);
    return self != nullptr ? self->ReadCelsius() : 0.0f;
}

float CHeatwatchCheckModule::GetTemperature()
{
    const float celsius = ReadCelsius();
    // The failure value must not go through the conversion: in Fahrenheit -1 would come out as
    // 30.2 and look like a temperature.
    if (celsius == -1.0f)
        return -1.0f;
    return InUnit(celsius, m_display.IsCelsius());
}

void CHeatwatchCheckModule::UseCelsius()
{
    CSingleLock hold(m_moduleLock);
    m_display.UseCelsius();
}

DWORD __cdecl CHeatwatchCheckModule::UpdateThreadProc(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CHeatwatchCheckModule*>(parameter);
    if (self == nullptr)
        return 0;
    while (!IsCurrentThreadStopRequested())
    {
        // Only the library's mutex: the module lock may be held by a host waiting for this thread.
        if (self->m_sdkMutex.Wait(kRefreshMutexWaitMs))
        {
            // The client is missing until LoadClient has run, so it is tested on each round, under
            // the mutex that guards its replacement.
            if (self->m_client)
                self->m_client->Refresh();
            self->m_sdkMutex.Release();
        }
        // 35 pauses of 100 ms make 3.5 seconds between refreshes, cut up so that a stop request is
        // noticed after one pause at most.
        for (int i = 0; i < kRefreshPauses && !IsCurrentThreadStopRequested(); ++i)
            Sleep(kRefreshPauseMs);
    }
    return 0;
}

// Polls both threads against one shared deadline and reports whether they have ended, without
// forcing them. It uses the system clock and not m_seams.tickCount, so a replaced clock does not
// change the bound.
bool CHeatwatchCheckModule::ThreadsEndWithin(ULONGLONG milliseconds) const
{
    const auto running = [this] {
        return (m_initThread && m_initThread->IsRunning()) || (m_updateThread && m_updateThread->IsRunning());
    };
    const ULONGLONG start = GetTickCount64();
    while (running() && GetTickCount64() - start < milliseconds)
        Sleep(kStopInitPollMs);
    return !running();
}

// True when both threads have ended. On false the object must stay alive, because a thread may
// still return into it.
bool CHeatwatchCheckModule::EndWithinBound()
{
    // Asked together and waited for together: one bound for all, as a stop has.
    if (m_initThread)
        m_initThread->RequestStop();
    if (m_updateThread)
        m_updateThread->RequestStop();
    // The loop's readings only try the module lock a stuck thread may hold: it ends, and calls the host no more.
    CMonitoringModule::StopMonitoring();
    if (ThreadsEndWithin(kStopInitWaitMs))
        return true;
    // Freeing the library or this object would pull code and memory from under the thread
    // when the library lets it go: both stay, and this DLL with them, for the rest of the process.
    m_log.Print(TraceLevel::kError, "A thread is still inside cpuidsdk.dll: Heatwatch stays in memory, not deleted");
    m_log.Flush();
    CrashHandlerTraceW(TraceLevel::kError,
                       L"ERROR Heatwatch: a thread is still inside cpuidsdk.dll, the module is left in memory");
    // The address of a function in this DLL identifies the module here, and the pin flag keeps it
    // loaded until the process ends, however often it is freed.
    HMODULE self = nullptr;
    (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&CHeatwatchCheckModule::InitModuleThreadProc), &self);
    // The machine's one Heatwatch is free for the next object of this or another process.
    if (m_instanceMutex)
        m_instanceMutex->Release();
    m_instanceMutex.reset();
    return false;
}

void CHeatwatchCheckModule::StopThreads()
{
    if (m_initThread)
        m_initThread->StopAndWait();
    if (m_updateThread)
        m_updateThread->StopAndWait();
}

void CHeatwatchCheckModule::StopMonitoring()
{
    // The library's Init may hang for a long time while the init thread holds the
    // module lock: the stop waits for it only a while. The thread then sees the
    // stop request when Init returns and starts nothing; the last release waits for
    // it within a bound too (EndWithinBound).
    if (m_initThread)
    {
        // The init thread is asked first because it is the one that creates and starts the update
        // thread.
        m_initThread->RequestStop();
        const ULONGLONG start = GetTickCount64();
        while (m_initThread->IsRunning() && GetTickCount64() - start < kStopInitWaitMs)
            Sleep(kStopInitPollMs);
        if (m_initThread->IsRunning())
            m_log.Print(TraceLevel::kError, "The sensor library is still setting up: stop without waiting for it");
        else
            m_initThread->StopAndWait();
    }
    if (m_updateThread)
        m_updateThread->StopAndWait();
    CMonitoringModule::StopMonitoring();
    // Fails when a stuck init thread still holds the lock; the samples then stay as they are and
    // no statistics are written.
    if (!TryLock(1000))
        return;
    m_display.Forget();
    // Without a reading the extremes are still INT_MAX and INT_MIN, so the file from an earlier
    // stop is left alone.
    if (m_samples.Count() > 0)
    {
        // Average, file and Reset must come in this order: Reset empties the samples, and from
        // then on Average returns the value stored here.
        m_samples.SetStoredAverage(m_samples.Average());
        WriteStatistics();
    }
    m_samples.Reset();
    // Lets the next start search at once, without the wait after the last search.
    m_searchTick = 0;
    m_moduleLock.Unlock();
}

void CHeatwatchCheckModule::WriteStatistics()
{
    // An empty path is no error: it means there is no data folder to write to.
    if (!heatwatch::WriteStatistics(m_statisticsFile, m_samples, m_best.kind) && !m_statisticsFile.empty())
        m_log.Print(TraceLevel::kError, "Error writing %ls", m_statisticsFile.c_str());
}

void CHeatwatchCheckModule::ExecuteCheckInternal(int)
{
    // Takes no reading of its own: it starts monitoring when that is not running and publishes the
    // average at hand, which right after a start may be the stored one. With the lock busy the old
    // result stays, and the progress still reaches 100.
    if (TryLock(100))
    {
        const bool running = IsMonitoringRunning();
        // Released before StartMonitoring, whose init thread needs the lock to get going.
        m_moduleLock.Unlock();
        if (!running)
        {
            (void)StartMonitoring(nullptr, 0);
            Sleep(10);
        }
        if (TryLock(100))
        {
            (void)PresentAverage();
            m_moduleLock.Unlock();
        }
    }
    SetProgress(100.0);
}
} // namespace heatwatch
