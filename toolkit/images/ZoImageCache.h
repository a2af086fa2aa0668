#pragma once
// The module-wide image cache: each file is loaded once and each part cut
// once; controls keep plain pointers and never free the images. The cache
// lives from the first LoadToolkitFonts to the last ReleaseToolkitFonts;
// without it every lookup answers null.
#include "platform/PlatformString.h"
#include "toolkit/images/ZoImage.h"

#include <windows.h>

// Null without cache, for an empty path or a file that gives no picture. The
// path is compared exactly, letter case included.
CZoImage* GetCachedImageFile(const CString& path);
// Null without cache or source, or when the part gives no picture (a
// rectangle outside the source).
CZoImage* GetCachedImagePart(CZoImage* source, const RECT& rect);

// The picture of a module's resource (CZoImage's module constructor), keyed
// by module and identifier only; null without cache or when it gives no picture.
CZoImage* GetCachedImageResource(HMODULE module, WORD id, const wchar_t* type);

// Made and destroyed by the toolkit resources' start and stop.
void CreateImageCache();
void DestroyImageCache();
[[nodiscard]] bool HasImageCache();
