/*
 * Binds an optional style library at run time and answers style lookups through it, or with the
 * caller's default while no styler is bound. The first load finds the DLL beside the host program,
 * asks its export for the styler object and counts a user; later loads only count. Each load, a
 * failed one included, needs one unload, and the last unload destroys the styler and frees the
 * DLL. The lookups read the shared pointer without a lock, so they must not run while a load or
 * unload is under way.
 */
#include "toolkit/styles/StyleLookup.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/styler/include/ZoStyler.h"

namespace
{
// Per program or DLL; loads and unloads run inside the shared library's start
// and stop, under its lock.
HMODULE g_library = nullptr;
IZoStyler* g_styler = nullptr;
int g_users = 0;

// A missing export comes back as null, which both callers test before calling.
template <typename Proc> Proc StylerEntry(const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}
} // namespace

bool LoadStyler()
{
    if (g_users == 0 && g_styler == nullptr)
    {
        // Never a bare-name search: a look-alike on the search path must not style the program.
        // The library is optional: a missing file is the built-in look, not a refusal to log.
        CString beside = GetHostProgramFolder();
        beside += ZoStyler::kLibraryName;
        if (g_library == nullptr && FileExists(beside))
            g_library = LoadTrustedProgramLibrary(ZoStyler::kLibraryName);
        if (g_library == nullptr)
        {
            CrashHandlerTraceW(TraceLevel::kInfo, L"Style library %ls not loaded: built-in look",
                               ZoStyler::kLibraryName);
            ++g_users;
            return false;
        }
        if (const auto getInstance = StylerEntry<ZoStyler::GetInstance>(ZoStyler::kGetInstanceName))
            g_styler = getInstance();
        else
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: style library %ls has no export %hs",
                               ZoStyler::kLibraryName, ZoStyler::kGetInstanceName);
    }
    ++g_users;
    return g_library != nullptr && g_styler != nullptr;
}

bool UnloadStyler()
{
    if (--g_users > 0)
        return false;
    // An unload without a matching load takes the count to -1; the reset lets the next load start
    // from 0 again.
    g_users = 0;
    if (g_library != nullptr)
    {
        // The styler must be destroyed while the library's code is still mapped, so this comes
        // before FreeLibrary.
        if (const auto destroy = StylerEntry<ZoStyler::DestroyInstance>(ZoStyler::kDestroyInstanceName))
            destroy();
        FreeLibrary(g_library);
    }
    g_library = nullptr;
    g_styler = nullptr;
    return true;
}

bool IsStylerBound()
{
    return g_styler != nullptr;
}

COLORREF GetStyleColor(const CString& key, COLORREF defaultColor)
{
    return g_styler ? g_styler->GetStyleColor(key.GetString(), defaultColor) : defaultColor;
}

int GetStyleInt(const CString& key, int defaultValue)
{
    return g_styler ? g_styler->GetStyleInt(key.GetString(), defaultValue) : defaultValue;
}

RECT GetStyleRect(const CString& key, const RECT& defaultRect)
{
    if (!g_styler)
        return defaultRect;
    // Starts as the default, so a library that leaves the rectangle untouched still yields usable
    // values.
    RECT result = defaultRect;
    g_styler->GetStyleRect(&result, key.GetString(), &defaultRect);
    return result;
}

bool ApplyStyle(IZoStyleTarget* control, const CString& key)
{
    return g_styler ? g_styler->ApplyStyle(control, key.GetString()) : false;
}

bool StylerCall1(int argument, const CString& key)
{
    return g_styler ? g_styler->StyleCall(argument, key.GetString()) : false;
}

int StylerCall5(const CString& key, int defaultValue)
{
    return g_styler ? g_styler->StyleValue(key.GetString(), defaultValue) : defaultValue;
}
