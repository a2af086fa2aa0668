/*
 * Starts and stops GDI+, the styles, the logger binding and the toolkit fonts under one lock. GDI+
 * starts once and stops with the last use, while the other loads and releases are called on every
 * pass. A failed start still counts as a use, so even a false from InitSharedLibrary needs its
 * ShutdownSharedLibrary.
 */
#include "toolkit/SharedLibrary.h"

#include "foundation/identity/LoggerBinding.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include "platform/CriticalSection.h"
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

namespace
{
CCriticalSection& SharedLock()
{
    static CCriticalSection lock;
    return lock;
}

Gdiplus::Status g_gdiplusStatus = Gdiplus::GdiplusNotInitialized;
ULONG_PTR g_gdiplusToken = 0;
int g_uses = 0;
} // namespace

bool InitSharedLibrary()
{
    CSingleLock lock(SharedLock());
    if (g_gdiplusStatus != Gdiplus::Ok)
    {
        // A failed start is tried again by the next call.
        Gdiplus::GdiplusStartupInput input;
        g_gdiplusStatus = Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
    }
    ++g_uses;
    LoadStyler();
    BindLogger();
    LoadToolkitFonts();
    return g_gdiplusStatus == Gdiplus::Ok;
}

bool ShutdownSharedLibrary()
{
    CSingleLock lock(SharedLock());
    --g_uses;
    UnloadStyler();
    UnbindLogger();
    ReleaseToolkitFonts();
    if (g_uses <= 0)
    {
        // An unpaired extra shutdown would leave -1 here, and the next start would then count as
        // 0.
        g_uses = 0;
        // The families are GDI+ objects: they go before GDI+ stops.
        FreeFontCollections();
        if (g_gdiplusStatus == Gdiplus::Ok)
            Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusStatus = Gdiplus::GdiplusNotInitialized;
    }
    return true;
}

bool IsGdiplusRunning()
{
    CSingleLock lock(SharedLock());
    return g_gdiplusStatus == Gdiplus::Ok;
}
