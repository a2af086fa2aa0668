#pragma once
// How a reader's time grows with its input: one input made at its base size
// and at 16 times that size, each read a few times in turn, the quickest read
// of each size kept. Linear work takes about 16 times as long for the larger
// one, quadratic work 256 times; past kGrowthLimit the reader fails. The runs
// alternate and the quickest counts, so a loaded machine slows both alike.
#include <functional>
#include <string>

namespace fuzz
{
constexpr size_t kGrowthScale = 16;
constexpr double kGrowthLimit = 64.0;

// make(scale) gives the input at scale 1 and kGrowthScale; read gives an
// empty text when all went well. Empty when the growth is linear, else what
// went wrong; prints both times and their ratio.
std::string CheckGrowth(const std::string& reader, const std::function<std::string(size_t scale)>& make,
                        const std::function<std::string(const std::string& input)>& read);
} // namespace fuzz
