#pragma once
// The outside defragmenter (MyDefragDll.dll) and SSD test (SSDTest.dll)
// libraries of the modules' shared "common" folder, loaded only when their
// signature is trusted. The scanner binds them around its first partition
// load: the defragmenter is initialised and closed again; its run and the SSD
// test are resolved, never called. Missing or refused libraries are harmless.
//
//   DefragBinding binding;                                // load, resolve, MydInit
//   auto roots = DefragBinding::GetFixedDrives();         // needs no library
//   // destruction: MydStop(handle, -1), MydCleanup(handle), both unloaded
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dataminder
{
class DefragBinding
{
  public:
    using InitFunction = intptr_t(__cdecl*)();
    using CleanupFunction = void(__cdecl*)(intptr_t handle);
    using StopFunction = void(__cdecl*)(intptr_t handle, int how);
    using RunFunction = int(__cdecl*)(intptr_t handle, const wchar_t* commandLine);
    using SsdTestFunction = int(__cdecl*)(const wchar_t* root);

    // The libraries from <folder of this DLL>\..\common\, else from the running program's folder.
    DefragBinding();
    // The same from the given folders (each with a trailing backslash).
    DefragBinding(const std::wstring& commonFolder, const std::wstring& programFolder);
    ~DefragBinding();
    DefragBinding(const DefragBinding&) = delete;
    DefragBinding& operator=(const DefragBinding&) = delete;

    // The roots ("C:\") of the fixed drives, in the system's order.
    [[nodiscard]] static std::vector<std::wstring> GetFixedDrives();

    void Stop();
    void Cleanup();

    [[nodiscard]] bool HasDefragmenter() const { return m_defrag != nullptr; }
    [[nodiscard]] bool HasSsdTest() const { return m_ssdTest != nullptr; }
    // The folder the libraries were last looked for in.
    [[nodiscard]] const std::wstring& Folder() const { return m_folder; }

  private:
    void Load(const std::wstring& commonFolder, const std::wstring& programFolder);
    void FreeLibraries();

    std::mutex m_lock; // guards the handle between stop and clean-up
    HMODULE m_defrag = nullptr;
    HMODULE m_ssdTest = nullptr;
    InitFunction m_init = nullptr;
    CleanupFunction m_cleanup = nullptr;
    RunFunction m_run = nullptr;
    StopFunction m_stop = nullptr;
    SsdTestFunction m_ssdTestEntry = nullptr;
    intptr_t m_handle = 0;
    std::wstring m_folder;
};
} // namespace dataminder
