/*
 * Builds the one descriptor that the record tests and the task tests share; a changed value here
 * needs the same change in the golden file.
 */
#pragma once
// The descriptor of tests/golden/vidararid/descriptor.xml.
#include "framework/vidararid/VidaRaridRecords.h"

inline VidaRaridDescriptor GoldenDescriptor()
{
    VidaRaridDescriptor descriptor;
    descriptor.id = L"DriverUpdateVidaRarid";
    descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    descriptor.checkModuleName = L"Drivefresh";
    descriptor.automode = false;
    descriptor.forbidden = true;
    return descriptor;
}
