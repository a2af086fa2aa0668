#include "tray/modules/CockpitLoader.h"

#include "foundation/system/TrustedLibrary.h"
#include "framework/loading/ModuleLoader.h"

namespace
{
using CreateCockpit = ICockpit*(__stdcall*)();
using DestroyCockpit = void(__stdcall*)();

template <typename Entry> Entry Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

ICockpit* CockpitLoader::GetCockpit()
{
    if (m_library == nullptr)
    {
        const std::wstring path = m_installFolder + L"modules\\panelview\\Panelview.dll";
        // An installation without the cockpit is complete and leaves no trace; one whose
        // cockpit folder is there and whose file is gone gets the trusted loader's error line.
        if (!HasModuleFolder(path.c_str()))
            return nullptr;
        m_library = LoadTrustedLibrary(KvOSAL::KvPath(KvString(path.c_str())));
    }
    if (m_library != nullptr && m_cockpit == nullptr)
    {
        if (const auto create = Bind<CreateCockpit>(m_library, "CreateCockpit"))
            m_cockpit = create();
    }
    return m_cockpit;
}

void CockpitLoader::Unload()
{
    if (m_library == nullptr)
        return;
    if (m_cockpit != nullptr)
    {
        if (const auto destroy = Bind<DestroyCockpit>(m_library, "DestroyCockpit"))
        {
            destroy();
            m_cockpit = nullptr;
        }
    }
    if (FreeLibrary(m_library))
    {
        m_library = nullptr;
        m_cockpit = nullptr;
    }
}
