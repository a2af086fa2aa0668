#pragma once
// The update task's solve: the offer's installer downloaded (streamed, at most
// the stated cap) into a fresh folder of its own, held, under a name of our
// own, checked against the service's SHA-256 while held against writers, asked
// again just before the start, and started as the desktop's user when this
// process is elevated (the tray is), else as itself. A failed, cancelled or
// wrong download leaves neither file nor folder; nothing runs without its hash.
#include "modules/softrefresh/vidararid/SoftwareUpdateVidaRarid.h"

#include <atomic>
#include <functional>
#include <string>

namespace softrefresh
{
// What the download reads from the machine; each member left empty is the real one.
struct OfferDownloadSeams
{
    std::wstring temporaryFolder; // with a trailing backslash
    std::function<bool()> elevated;
    // Told of the checked file just before it is asked again and started (tests act there).
    std::function<void(const std::wstring& path)> checked;
    // Starts the command line; asDesktopUser: with the desktop's token, never elevated.
    std::function<bool(const std::wstring& commandLine, bool asDesktopUser)> start;
};

// True once the installer started.
[[nodiscard]] bool DownloadAndStartInstaller(const SoftwareUpdateOffer& offer, const std::atomic<bool>& stop,
                                             const OfferDownloadSeams& seams);
} // namespace softrefresh
