#pragma once
// The toolkit's module-wide resources and its fonts. Fonts are GDI+ families
// found by name, first among the "*Roboto*.ttf" files of the program's grafix
// folder (registered privately, for this module only), then among the
// installed fonts. The faces come from the [font] section of the product
// configuration: a key "light" names the light face, any other key the
// regular one.
//
//   LoadToolkitFonts();          // through InitSharedLibrary: cache, fonts, default family
//   GetDefaultFontFamily();      // every control's family
//   ReleaseToolkitFonts();       // through ShutdownSharedLibrary; the last user frees the cache
//   FreeFontCollections();       // after the last user, before GDI+ stops
#include "platform/PlatformString.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <map>

namespace ToolkitFonts
{
constexpr int kRegular = 0;
constexpr int kLight = 1;
constexpr wchar_t kRegularFace[] = L"Roboto";
constexpr wchar_t kLightFace[] = L"Roboto Light";
constexpr wchar_t kFallbackFace[] = L"Arial";
constexpr wchar_t kFontFilePattern[] = L"*Roboto*.ttf";
constexpr wchar_t kFontSection[] = L"font";
} // namespace ToolkitFonts

// Starts the resources for one more user; always true.
bool LoadToolkitFonts();
// Drops one user; the last one frees the image cache and the temporary files (then true).
bool ReleaseToolkitFonts();

// The face for a weight (0 regular, 1 light), read once per module.
CString GetStyleFontFace(int weight);
// The faces of the [font] section of one configuration file, by weight.
std::map<int, CString> ReadFontFaces(const CString& configPath);

// Adds the matching files of folder to the private collection; true when
// there was at least one and all were added.
bool LoadPrivateFonts(const CString& folder, const CString& pattern);
// Private families first, then installed ones; letter case does not count.
const Gdiplus::FontFamily* FindFontFamily(const CString& name);
bool SetDefaultFontFamily(const CString& name);
// The default family; when none is set the fallback face becomes it (null when missing too).
const Gdiplus::FontFamily* GetDefaultFontFamily();
void FreeFontCollections();
// Font files added to the private collection since the collections were last freed.
[[nodiscard]] int GetPrivateFontFileCount();

// The user's temporary folder, read once.
CString GetCachedTempPath();

// A new empty file "<temporary folder>\ZoFramework_<n>.<extension>", n counting
// up from the number of files listed so far, made here (never one that was
// there before) and listed to be deleted by the last ReleaseToolkitFonts.
// Empty while the toolkit resources are not started or no file can be made.
CString MakeFrameworkTempFile(const CString& extension);
