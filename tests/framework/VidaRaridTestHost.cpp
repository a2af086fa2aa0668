/*
 * Loads a module DLL, hands out its tasks and collects the entries they send. Entries may arrive
 * on a task's worker thread while the test thread waits, so the list is kept under m_lock and
 * m_arrived wakes the waiter. Readers get copies, because the list can grow at any moment.
 */
#include "tests/framework/VidaRaridTestHost.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/SlowWaits.h"

#include <chrono>
#include <stdexcept>

namespace
{

// Gives null when the library has no such export, so callers test the result before calling it.
template <typename Function> Function Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

// Tasks stop first because their workers may still call ReceiveEntry, which needs this object's
// members, and because destroying the module ends the tasks' owner. The library member outlives
// this body, so the DLL's code is still there for the destroy call.
VidaRaridTestHost::~VidaRaridTestHost()
{
    for (int index = 0; index < TaskCount(); ++index)
        Task(index)->Stop();
    if (m_module)
    {
        if (auto destroy = Bind<void(__stdcall*)(IModule*)>(m_library.Get(), "DestroyInstanceOfModule"))
            destroy(m_module);
    }
}

bool VidaRaridTestHost::LoadModule(const std::wstring& name)
{
    const std::wstring path = TestSupport::ProgramFolder() + L"modules\\" + name + L"\\" + name + L".dll";
    m_library.Reset(LoadLibraryW(path.c_str()));
    if (!m_library)
        return false;
    auto create = Bind<IModule*(__stdcall*)()>(m_library.Get(), "CreateInstanceOfModule");
    m_module = create ? create() : nullptr;
    // The holder is the module object's second table, reached by a cross-cast.
    m_holder = dynamic_cast<IVidaRaridHolder*>(m_module);
    return m_holder != nullptr && m_holder->GetVidaRaridCount() > 0;
}

int VidaRaridTestHost::TaskCount() const
{
    return m_holder ? m_holder->GetVidaRaridCount() : 0;
}

IVidaZuzevUdiruv* VidaRaridTestHost::Task(int index) const
{
    return m_holder ? m_holder->GetVidaRarid(index) : nullptr;
}

std::wstring VidaRaridTestHost::Settings(IVidaZuzevUdiruv& task)
{
    // The first call, without a buffer, only asks for the length, which counts no terminator.
    std::wstring settings(static_cast<size_t>(task.GetSettingsAsXML(nullptr, 0)), L'\0');
    const int length = task.GetSettingsAsXML(settings.data(), static_cast<int>(settings.size()));
    settings.resize(static_cast<size_t>(length));
    return settings;
}

void VidaRaridTestHost::ReceiveEntry(const wchar_t* entryXml, int length)
{
    Received received;
    received.text.assign(entryXml, static_cast<size_t>(length));
    received.entry = VidaRaridEntry::ReadXML(CString(entryXml, length));
    received.threadId = GetCurrentThreadId();
    // Runs outside the lock, so an observer may call EntryCount or Entries without blocking
    // itself.
    if (m_observer)
        m_observer(received);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The flag is cleared before the throw, so one entry fails and the next is kept. The
        // failed one is neither stored nor counted, though the observer has seen it.
        if (m_failNext)
        {
            m_failNext = false;
            throw std::runtime_error("the host failed on this entry");
        }
        m_entries.push_back(std::move(received));
    }
    m_arrived.notify_all();
}

bool VidaRaridTestHost::WaitForEntries(size_t count)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before waiting and after each wake, so entries that came earlier
    // count and a spurious wake does no harm.
    return m_arrived.wait_for(lock, TestSupport::kHangGuard, [&] { return m_entries.size() >= count; });
}

size_t VidaRaridTestHost::EntryCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries.size();
}

VidaRaridTestHost::Received VidaRaridTestHost::Entry(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An index past the end gives an empty record instead of failing.
    return index < m_entries.size() ? m_entries[index] : Received{};
}

std::vector<VidaRaridTestHost::Received> VidaRaridTestHost::Entries() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
}
