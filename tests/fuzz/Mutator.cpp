/*
 * Turns a run seed and an input number into one mutated input. Make copies a sample and hands it
 * to MutateOnce one to four times, so later mutations work on what earlier ones left. The choices
 * come from one Random passed by reference, so a draw added, dropped or moved changes which input
 * a number stands for.
 */
#include "tests/fuzz/Mutator.h"

#include <algorithm>
#include <cstring>

namespace fuzz
{
namespace
{
constexpr unsigned char kInterestingBytes[] = {0,   1,    0x7F, 0x80, 0xFF, '<', '>', '/', '"', '\'', '&',  ';', '=',
                                               ' ', '\t', '\n', '\r', '{',  '}', '[', ']', ':', ',',  '\\', '#', '!'};
// Values at or next to the edges of the signed and unsigned 16- and 32-bit ranges, where a length
// wraps or turns negative: 0x80000000 held in a signed 32-bit integer is below zero.
constexpr uint32_t kInterestingLengths[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
// Most repeats are short; one in so many is long enough to show a reader
// whose cost grows faster than its input.
constexpr size_t kLongRepeatOdds = 16;
constexpr size_t kLongRepeatBytes = 128 * 1024;
constexpr size_t kMaxNesting = 2000;

// An insert position from 0 to the size, both included: for 5 bytes it can be 5, which appends,
// and for empty data it is 0.
size_t Position(const std::string& data, Random& random)
{
    return random.Below(data.size() + 1);
}
} // namespace

std::string Mutator::Make(uint64_t seed, uint64_t index) const
{
    // With index + 1, input 0 still brings in the second constant; a plain index would start seed
    // 0, input 0 from a state of 0.
    Random random(seed * 0x100000001B3ull ^ (index + 1) * 0xC2B2AE3D27D4EB4Full);
    std::string data = m_setup.seeds[random.Below(m_setup.seeds.size())];
    const size_t rounds = 1 + random.Below(4);
    for (size_t round = 0; round < rounds; ++round)
        MutateOnce(data, random);
    if (data.size() > m_setup.maxBytes)
        data.resize(m_setup.maxBytes);
    return data;
}

void Mutator::MutateOnce(std::string& data, Random& random) const
{
    // Eleven cases and the default share the twelve numbers. A new case needs a larger bound, or
    // the default is no longer reached. A case that finds nothing to work on leaves the data
    // unchanged.
    switch (random.Below(12))
    {
    case 0: // bit flip
        if (!data.empty())
            data[random.Below(data.size())] ^= static_cast<char>(1u << random.Below(8));
        break;
    case 1: // an interesting byte in place of another
        if (!data.empty())
            data[random.Below(data.size())] =
                static_cast<char>(kInterestingBytes[random.Below(sizeof kInterestingBytes)]);
        break;
    case 2: // random bytes inserted
    {
        std::string bytes(1 + random.Below(16), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random.Below(256));
        data.insert(Position(data, random), bytes);
        break;
    }
    case 3: // a token of the format inserted
        if (!m_setup.dictionary.empty())
            data.insert(Position(data, random), m_setup.dictionary[random.Below(m_setup.dictionary.size())]);
        break;
    case 4: // a range deleted
        if (!data.empty())
        {
            const size_t at = random.Below(data.size());
            // At most 64 bytes and not past the end: at position 7 of 10 bytes, one to three go.
            data.erase(at, 1 + random.Below(std::min<size_t>(data.size() - at, 64)));
        }
        break;
    case 5: // a range copied elsewhere
        if (!data.empty())
        {
            const size_t at = random.Below(data.size());
            const std::string piece = data.substr(at, 1 + random.Below(64));
            data.insert(Position(data, random), piece);
        }
        break;
    case 6: // spliced with another sample
    {
        const std::string& other = m_setup.seeds[random.Below(m_setup.seeds.size())];
        const size_t from = random.Below(other.size() + 1);
        const std::string piece = other.substr(from, random.Below(other.size() - from + 1));
        const size_t at = Position(data, random);
        data = data.substr(0, at) + piece + (random.OneIn(2) ? data.substr(at) : std::string());
        break;
    }
    case 7: // truncated
        data.resize(random.Below(data.size() + 1));
        break;
    case 8: // a token or a piece repeated, now and then to hundreds of kilobytes
    {
        std::string unit;
        if (!m_setup.dictionary.empty() && random.OneIn(2))
            unit = m_setup.dictionary[random.Below(m_setup.dictionary.size())];
        else if (!data.empty())
            unit = data.substr(random.Below(data.size()), 1 + random.Below(8));
        if (unit.empty())
            break;
        const size_t bytes = random.OneIn(kLongRepeatOdds) ? kLongRepeatBytes : 1 + random.Below(2048);
        std::string repeated;
        // The loop stops at the first size not below bytes, so it overshoots by less than one
        // unit: a 3-byte unit and 10 bytes give 12.
        repeated.reserve(bytes + unit.size());
        while (repeated.size() < bytes)
            repeated += unit;
        data.insert(Position(data, random), repeated);
        break;
    }
    case 9: // wrapped in deep nesting, balanced or not
        if (!m_setup.nesting.empty())
        {
            const auto& [open, close] = m_setup.nesting[random.Below(m_setup.nesting.size())];
            const size_t depth = 1 + random.Below(kMaxNesting);
            std::string opens;
            std::string closes;
            for (size_t i = 0; i < depth; ++i)
                opens += open;
            // Two times in three every opening gets its closing; otherwise 0 to depth of them do.
            const size_t closing = random.OneIn(3) ? random.Below(depth + 1) : depth;
            for (size_t i = 0; i < closing; ++i)
                closes += close;
            const size_t at = Position(data, random);
            // The closings go to the very end, so the tail of the data lies inside the nesting.
            data = data.substr(0, at) + opens + data.substr(at) + closes;
        }
        break;
    case 10: // a huge or edge value in a 4-byte field
        if (data.size() >= 4)
        {
            const uint32_t value = kInterestingLengths[random.Below(std::size(kInterestingLengths))];
            // Only whole 4-byte slots counted from the start are hit: 10 bytes have two, at 0 and
            // 4, and the last two bytes stay as they are.
            std::memcpy(data.data() + (random.Below(data.size() / 4)) * 4, &value, sizeof value);
        }
        break;
    default: // a byte changed at random
        if (!data.empty())
            data[random.Below(data.size())] = static_cast<char>(random.Below(256));
        break;
    }
}

} // namespace fuzz
