#pragma once
// How a reader's work grows with its input: one input made at its base size
// and at 16 times that size. The suite counts the heap work of one read of
// each (see tests/support/HeapWork.h), which does not depend on how busy the
// machine is: linear work takes about 16 times the blocks and bytes, work that
// copies or rebuilds what it read so far 256 times; past kGrowthLimit the
// reader fails. Work that only searches, without taking memory, shows in its
// time alone: "reader_fuzz NAME growth" (scripts/fuzz.sh NAME growth) prints
// the times of 1, 16 and 64 times the input beside a raw read of the same
// bytes, and their ratios, which are read, not asserted.
#include <functional>
#include <string>

namespace fuzz
{
constexpr size_t kGrowthScale = 16;
constexpr double kGrowthLimit = 3.0 * kGrowthScale;

using MakeAtScale = std::function<std::string(size_t scale)>;
using ReadInput = std::function<std::string(const std::string& input)>;

// make(scale) gives the input at scale 1 and kGrowthScale; read gives an
// empty text when all went well. Empty when the heap work grows linearly,
// else what went wrong; prints both counts.
std::string CheckGrowth(const std::string& reader, const MakeAtScale& make, const ReadInput& read);

// Prints the times of reading the input at 1, 16 and 64 times its base size,
// each the quickest of a few reads taken in turn, beside a raw read of the
// same bytes (the file written, read whole and its lines hashed into a table),
// and the ratios of both to their base size. Nothing is asserted: a loaded
// machine stretches both. Empty when every read went well.
std::string TimeGrowth(const std::string& reader, const MakeAtScale& make, const ReadInput& read);
} // namespace fuzz
