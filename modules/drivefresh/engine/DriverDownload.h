#pragma once
// Where a driver installer is downloaded to before it runs elevated: a fresh
// folder of its own below the temporary folder, and a file name made from the
// package's name that stays one plain file in it.
#include <string>

namespace drivefresh
{
// The package's name with every character a file name cannot hold replaced
// by "_", no "..", no reserved device name (CON, NUL, COM1 ...: "_" in
// front), and ".msi" when the URL's last segment ends so, else ".exe".
std::wstring DownloadFileNameFor(const std::wstring& packageName, const std::wstring& url);

// A new, empty folder below the temporary folder (which ends with a
// backslash), with a trailing backslash; empty when none could be made.
std::wstring MakeDownloadFolder(const std::wstring& temporaryFolder);
} // namespace drivefresh
