/*
 * Loads two outside libraries as a pair, resolves their entry points and opens a defragmenter
 * session, then undoes this in reverse on destruction. m_handle, guarded by m_lock, stands for the
 * session: zero means there is none, and Stop and Cleanup then call nothing in the library.
 */
#include "modules/dataminder/engine/DefragBinding.h"
#include "modules/common/system/JunkSystem.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/TrustedLibrary.h"

namespace dataminder
{
namespace
{
constexpr wchar_t kDefragFile[] = L"MyDefragDll.dll";
constexpr wchar_t kSsdTestFile[] = L"SSDTest.dll";

// Keeps the trailing backslash; a path without one gives an empty string.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// <folder of this DLL>\..\common\: modules\Dataminder\ beside modules\common\.
std::wstring CommonFolderBesideModule()
{
    std::wstring folder = FolderOf(GetOwnModulePath().GetString());
    // The kept backslash has to go before the second FolderOf can climb a level:
    // "C:\modules\Dataminder\" would otherwise come back unchanged instead of giving
    // "C:\modules\".
    if (!folder.empty())
        folder.pop_back();
    folder = FolderOf(folder);
    return folder.empty() ? folder : folder + L"common\\";
}

HMODULE LoadTrusted(const std::wstring& path)
{
    return LoadTrustedLibrary(KvOSAL::KvPath(path.c_str()));
}

template <typename Function> Function Entry(HMODULE library, const char* name)
{
    return library != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
                              : nullptr;
}
} // namespace

DefragBinding::DefragBinding() : DefragBinding(CommonFolderBesideModule(), GetHostProgramFolder().GetString()) {}

DefragBinding::DefragBinding(const std::wstring& commonFolder, const std::wstring& programFolder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Load(commonFolder, programFolder);
}

void DefragBinding::Load(const std::wstring& commonFolder, const std::wstring& programFolder)
{
    m_folder = commonFolder;
    m_defrag = LoadTrusted(commonFolder + kDefragFile);
    m_ssdTest = LoadTrusted(commonFolder + kSsdTestFile);
    if (m_defrag == nullptr || m_ssdTest == nullptr)
    {
        // The pair comes from one place: a half loaded from the first is let go, not leaked.
        FreeLibraries();
        m_folder = programFolder;
        m_defrag = LoadTrusted(programFolder + kDefragFile);
        m_ssdTest = LoadTrusted(programFolder + kSsdTestFile);
    }
    m_init = Entry<InitFunction>(m_defrag, "MydInit");
    m_cleanup = Entry<CleanupFunction>(m_defrag, "MydCleanup");
    m_run = Entry<RunFunction>(m_defrag, "MydRunCommandline");
    m_stop = Entry<StopFunction>(m_defrag, "MydStop");
    m_ssdTestEntry = Entry<SsdTestFunction>(m_ssdTest, "SSDTest");
    if (m_init != nullptr)
    {
        try
        {
            m_handle = m_init();
        }
        catch (...)
        {
            m_handle = 0;
        }
    }
}

DefragBinding::~DefragBinding()
{
    // The session is closed before the unload, because m_stop and m_cleanup point into the
    // library's code.
    Cleanup();
    FreeLibraries();
}

void DefragBinding::FreeLibraries()
{
    if (m_defrag != nullptr)
        FreeLibrary(m_defrag);
    if (m_ssdTest != nullptr)
        FreeLibrary(m_ssdTest);
    // Cleared so that Load can try the second folder afresh and the destructor does not free a
    // library twice.
    m_defrag = nullptr;
    m_ssdTest = nullptr;
}

void DefragBinding::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop == nullptr || m_handle == 0)
        return;
    try
    {
        m_stop(m_handle, -1);
    }
    catch (...)
    {
    }
}

void DefragBinding::Cleanup()
{
    // Comes before the handle is taken, since Stop does nothing once it is zero, and outside the
    // lock below, since Stop takes the same non-recursive mutex.
    Stop();
    intptr_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Taken and cleared in one locked step, so of two concurrent calls only one gets the
        // handle and the session is closed once.
        handle = m_handle;
        m_handle = 0;
    }
    if (handle == 0 || m_cleanup == nullptr)
        return;
    try
    {
        m_cleanup(handle);
    }
    catch (...)
    {
    }
}

std::vector<std::wstring> DefragBinding::GetFixedDrives()
{
    // Asks the system directly, so a set installed with ReplaceJunkSystem has no effect here.
    return FixedDriveRoots();
}
} // namespace dataminder
