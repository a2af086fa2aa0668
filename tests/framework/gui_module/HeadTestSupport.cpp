/*
 * Loads the sample DLL from the test programs' folder and reaches its functions by export name,
 * looked up on each call. Modules from Create must go back through Destroy before this object
 * ends, because its destructor releases the library that holds their code.
 */
#include "tests/framework/gui_module/HeadTestSupport.h"

#include "tests/support/ProgramFolder.h"

namespace
{
using PageCountsFunction = void(__stdcall*)(int*, int*);
}

GuiSampleLibrary::GuiSampleLibrary()
    : m_library(LoadLibraryW((TestSupport::ProgramFolder() + L"modules\\GuiSample\\GuiSample.dll").c_str()))
{
}

GuiSampleLibrary::~GuiSampleLibrary()
{
    if (m_library)
        FreeLibrary(m_library);
}

IModule* GuiSampleLibrary::Create() const
{
    const auto create =
        reinterpret_cast<ModuleEntry::CreateInstance>(GetProcAddress(m_library, "CreateInstanceOfModule"));
    return create ? create() : nullptr;
}

void GuiSampleLibrary::Destroy(IModule* module) const
{
    const auto destroy =
        reinterpret_cast<ModuleEntry::DestroyInstance>(GetProcAddress(m_library, "DestroyInstanceOfModule"));
    if (destroy && module)
        destroy(module);
}

void GuiSampleLibrary::PageCounts(int& created, int& deleted) const
{
    const auto counts = reinterpret_cast<PageCountsFunction>(GetProcAddress(m_library, "GetPageCountsOfGuiSample"));
    // Both stay -1 when the export is missing, which differs from a true count of 0.
    created = deleted = -1;
    if (counts)
        counts(&created, &deleted);
}
