/*
 * Finds modules by a fixed folder layout and drives one through its whole life: load the DLL,
 * fetch its two entry points, create the object, read its texts, run its check, destroy it. Each
 * failure on the way adds an error line to the output and ends the report with false. The texts
 * are read in two calls, one for the size and one for the content. The object has to be destroyed
 * while its DLL is still loaded, and the library holder, freed on return, sees to that on every
 * path.
 */
#include "ModuleReport.h"

#include "ModuleExports.h"
#include "ModuleTypes.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <vector>

namespace
{
struct LibraryFree
{
    void operator()(HMODULE library) const { FreeLibrary(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

// The getter is a member pointer, so one function serves the identifier and the title. The size
// counts the closing null: 1 stands for an empty text, and zero or a negative size is treated
// alike.
std::wstring ReadText(IModule* module, int (IModule::*getter)(wchar_t*, int))
{
    const int size = (module->*getter)(nullptr, 0);
    if (size <= 1)
        return {};
    std::vector<wchar_t> buffer(size);
    (module->*getter)(buffer.data(), size);
    return buffer.data();
}

std::wstring ReadResultText(IResultModule* module)
{
    const int size = module->GetResultText(nullptr, 0, kModuleItself);
    if (size <= 1)
        return {};
    std::vector<wchar_t> buffer(size);
    module->GetResultText(buffer.data(), size, kModuleItself);
    return buffer.data();
}

bool IsModuleFolder(const std::wstring& programFolder, const std::wstring& name)
{
    // Folder and DLL must bear the same name: Hivetidy is looked for as
    // modules\Hivetidy\Hivetidy.dll.
    const std::wstring dll = programFolder + L"\\modules\\" + name + L"\\" + name + L".dll";
    const DWORD attributes = GetFileAttributesW(dll.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
} // namespace

bool ReportModule(const std::wstring& programFolder, const std::wstring& name, std::wstring& output)
{
    const std::wstring path = programFolder + L"\\modules\\" + name + L"\\" + name + L".dll";
    // Standard search order: the DLLs a module imports (the trace library) stand
    // beside the program, not in the module's own folder.
    Library library(LoadLibraryW(path.c_str()));
    if (!library)
    {
        output += L"ERROR: Not loaded " + path + L" (error " + std::to_wstring(GetLastError()) + L")\n";
        return false;
    }
    auto create = reinterpret_cast<ModuleEntry::CreateInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), ModuleEntry::kCreateInstanceName)));
    auto destroy = reinterpret_cast<ModuleEntry::DestroyInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), ModuleEntry::kDestroyInstanceName)));
    // Both are required before anything is created: an object without its destroy function could
    // not be handed back to the module that made it.
    if (!create || !destroy)
    {
        output += L"ERROR: " + path + L" lacks the module entry points\n";
        return false;
    }
    IModule* module = create();
    if (!module)
    {
        output += L"ERROR: " + path + L" created no module object\n";
        return false;
    }

    const int type = module->GetModuleType();
    wchar_t typeText[16];
    swprintf(typeText, 16, L"0x%X", static_cast<unsigned>(type));
    output += L"Module:     " + ReadText(module, &IModule::GetIdentifier) + L"\n";
    output += L"Title:      " + ReadText(module, &IModule::GetTitle) + L"\n";
    output += L"Type:       " + std::wstring(typeText) + L"\n";
    output += L"State:      " + std::to_wstring(module->GetState()) + L"\n";
    // The cast below is unchecked, so the type bits alone vouch for the check interface; both must
    // be set.
    if ((type & ModuleType::Check) && (type & ModuleType::Results))
    {
        auto* checkable = static_cast<ICheckModule*>(module);
        checkable->ExecuteCheck(L"", 0, kDefaultRunFlags);
        wchar_t level[32];
        swprintf(level, 32, L"%.1f", checkable->GetResultLevel(kModuleItself));
        output += L"State:      " + std::to_wstring(module->GetState()) + L" after the check\n";
        output += L"Level:      " + std::wstring(level) + L"\n";
        output += L"Result:     " + ReadResultText(checkable) + L"\n";
    }
    // Must come before the return, which unloads the DLL: afterwards the object's code would be
    // gone.
    destroy(module);
    return true;
}

std::wstring ListModuleNames(const std::wstring& programFolder)
{
    std::wstring names;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = programFolder + L"\\modules\\*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    // Without a modules folder the list stays empty, which wmain reports as no modules found.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        const std::wstring name = found.cFileName;
        // Each name ends with a line break, which a Windows file name cannot contain, so the
        // caller can split the list at it without doubt.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L".." &&
            IsModuleFolder(programFolder, name))
            names += name + L"\n";
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
