#include "tray/modules/CockpitLoader.h"

#include "foundation/system/TrustedLibrary.h"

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
        // A missing cockpit is a normal installation: the trusted loader's line is the only trace.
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
