#pragma once
// The tracker's stores: the event history statbeacon.xml and the legacy
// statbeacon.dat, each loaded as the classic tracker loads it, a count added,
// saved and read back. Before the inputs, a growth check: a store of 16 times
// the entries must load in about 16 times the time, never in the square of it.
#include "tests/fuzz/Mutator.h"

#include <string>
#include <vector>

namespace fuzz::tracker
{
std::vector<std::string> Samples();
std::vector<std::string> Tokens();
// The growth check; empty when both stores load in linear time, else what grew faster.
std::string CheckGrowth();
// One input as statbeacon.dat when it holds a [HISTORY] section, else as statbeacon.xml.
std::string Load(const std::string& input, Random& random);
// Removes the run's folder.
void Stop();
} // namespace fuzz::tracker
