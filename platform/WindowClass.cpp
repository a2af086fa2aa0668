/*
 * Asks the system whether a class exists before registering it, so no list is kept here; lookup
 * and registration use the same instance, by default the image this code is linked into.
 */
#include "platform/WindowClass.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <string>

// The linker's symbol at the start of the image this copy is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

HINSTANCE GetLayerModuleInstance()
{
    // A module's handle is its load address; GetModuleHandleW(nullptr) would name the program even
    // inside a DLL.
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

void RegisterWindowClassOnce(const WNDCLASSEXW& description)
{
    WNDCLASSEXW registered = description;
    registered.cbSize = sizeof registered;
    if (!registered.hInstance)
        registered.hInstance = GetLayerModuleInstance();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (registered.lpszClassName && GetClassInfoExW(registered.hInstance, registered.lpszClassName, &existing))
        return;
    if (RegisterClassExW(&registered))
        return;
    const DWORD error = GetLastError();
    // Another thread may have registered the name since the lookup.
    if (error == ERROR_CLASS_ALREADY_EXISTS)
        return;
    // The name may be an atom, a small integer that must not be read as a string.
    const bool named = registered.lpszClassName && !IS_INTRESOURCE(registered.lpszClassName);
    CrashHandlerTraceW(TraceLevel::kError, L"WND ### window class %s not registered (%lu)",
                       named ? registered.lpszClassName : L"(atom)", error);
    std::string what = "window class not registered: ";
    // The exception text is narrow: L"Zoé" becomes "Zo?".
    if (named)
        for (const wchar_t* c = registered.lpszClassName; *c; ++c)
            what += *c < 0x80 ? static_cast<char>(*c) : '?';
    throw CResourceException(what, error);
}
