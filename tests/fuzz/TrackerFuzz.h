#pragma once
// The tracker's stores: the event history statbeacon.xml and the legacy
// statbeacon.dat, each loaded as the classic tracker loads it, a count added,
// saved and read back. Before the inputs, a growth check of both stores at
// 1,000 and 16,000 entries (see Growth.h).
#include "tests/fuzz/Mutator.h"

#include <string>
#include <vector>

namespace fuzz::tracker
{
std::vector<std::string> Samples();
std::vector<std::string> Tokens();
// The growth check of both stores, counted (see CheckGrowth) or, timed, the
// table of TimeGrowth; empty when all went well, else what grew faster.
std::string Growth(bool timed);
// One input as statbeacon.dat when it holds a [HISTORY] section, else as statbeacon.xml.
std::string Load(const std::string& input, Random& random);
// Removes the run's folder.
void Stop();
} // namespace fuzz::tracker
