#pragma once
// The name a driver installer is downloaded under before it runs elevated: a
// file name made from the package's name that stays one plain file in its
// folder (the folder: `CheckedDownload`).
#include <string>

namespace drivefresh
{
// The package's name with every character a file name cannot hold replaced
// by "_", no "..", no reserved device name (CON, NUL, COM1 ...: "_" in
// front), and ".msi" when the URL's last segment ends so, else ".exe".
std::wstring DownloadFileNameFor(const std::wstring& packageName, const std::wstring& url);
} // namespace drivefresh
