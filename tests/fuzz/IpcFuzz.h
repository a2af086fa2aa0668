#pragma once
// The ipc reader: mutated request frames sent by hand to a Wirecall32 server
// of this process, each followed by a good request of the library's client.
//
// Both peers insist on an installation (the server on a client image inside
// it, the client on the installation's tray as server), and the channel's
// pipe is named after the installation. So the run happens in a copy of this
// program made the tray of a throw-away installation: that gives the run a
// pipe of its own, and lets both peers accept each other.
#include "tests/fuzz/Mutator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fuzz::ipc
{
// The folder of the program as started (its samples and findings), also in the copy.
std::filesystem::path HomeFolder();
// True in the copy inside the throw-away installation.
[[nodiscard]] bool InInstallation();
// Makes the installation, runs the copy there with this command line and
// returns its exit code; its output is this program's output.
int RunInInstallation();

// Frames made by the library's own framing, and tokens of the wire.
std::vector<std::string> Samples();
std::vector<std::string> Tokens();
// The largest input: an oversized request and then some.
size_t MaxInputBytes();

// Opens the channel; empty when it serves, else what went wrong.
std::string Start();
// One mutated frame (closed part-way now and then), then the good request;
// empty when every answer that was due came and was right.
std::string Exchange(const std::string& frame, Random& random);
void Stop();
} // namespace fuzz::ipc
