#pragma once
// Two files of our own that another program writes as well: the vidararid
// options file, which the cockpit saves with the user's choices while the
// outside host owns it, and the software database's store, which another
// process writes between this one's load and its save. Each is read from a
// folder of the run's own.
#include "tests/fuzz/Mutator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fuzz::ownfiles
{
// The options file: loaded, some choices and the reset saved; a save either
// reads back as the loaded document with those edits or leaves the file as it
// was, and leaves no other file.
std::vector<std::string> OptionsTokens();
std::string SaveOptions(const std::string& input, const std::filesystem::path& folder, Random& random);
// A file of 100 modules at scale 1.
std::string MakeOptions(size_t scale);

// The store: an instance loads, the input is written as another process's
// store, the instance saves with one mark of its own; every mark of the input
// then reads as it read in the input, and the instance's mark is kept.
std::vector<std::string> StoreTokens();
std::string MergeStore(const std::string& input, const std::filesystem::path& folder);
// A store of 250 programs and their marks at scale 1.
std::string MakeStore(size_t scale);
} // namespace fuzz::ownfiles
