#pragma once
// The cockpit library (modules\panelview\Panelview.dll) and its one object.
// Without the library, or when the trusted loader refuses it, GetCockpit answers
// null and every cockpit use is skipped.
#include <windows.h>

#include <string>

class ICockpit;

class CockpitLoader
{
  public:
    explicit CockpitLoader(std::wstring installFolder) : m_installFolder(std::move(installFolder)) {}
    ~CockpitLoader() { Unload(); }
    CockpitLoader(const CockpitLoader&) = delete;
    CockpitLoader& operator=(const CockpitLoader&) = delete;

    // Loads the library once and creates the cockpit once; null when either fails.
    ICockpit* GetCockpit();
    // Destroys the cockpit, then frees the library.
    void Unload();

  private:
    std::wstring m_installFolder;
    HMODULE m_library = nullptr;
    ICockpit* m_cockpit = nullptr;
};
