#pragma once
// The module pages' icons in their default heads: the style key each page asks
// for and the part of the toolkit atlas it falls back to. Every part is drawn
// in the atlas for the dark head (the internet tuning page's light, as its key
// says), so that no page's head stands without its icon.
#include <windows.h>

namespace HeadIcons
{
struct Part
{
    const wchar_t* key;
    RECT fallback;
};

constexpr Part kRegistryCleaner{L"MODULEICON_RECT_REGISTRYCLEANER_BLACK", {231, 374, 266, 409}};
constexpr Part kDataManager{L"MODULEICON_RECT_DATAMANAGER_BLACK", {231, 409, 266, 444}};
constexpr Part kDriverUpdate{L"MODULEICON_RECT_DRIVERUPDATE_BLACK", {371, 339, 406, 374}};
constexpr Part kSoftwareUpdate{L"MODULEICON_RECT_SOFTWAREUPDATE_BLACK", {371, 374, 406, 409}};
constexpr Part kUndelete{L"MODULEICON_RECT_UNDELETE_BLACK", {371, 409, 406, 444}};
constexpr Part kUninstaller{L"MODULEICON_RECT_UNINSTALLER_BLACK", {371, 444, 406, 479}};
constexpr Part kInternetTuning{L"RECT_INTOPT_ICON_WHITE", {1702, 520, 1736, 552}};

constexpr Part kAll[] = {kRegistryCleaner, kDataManager, kDriverUpdate,  kSoftwareUpdate,
                         kUndelete,        kUninstaller, kInternetTuning};
} // namespace HeadIcons
