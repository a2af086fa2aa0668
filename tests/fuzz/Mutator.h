#pragma once
// Seeded mutations of sample inputs: the same seed gives the same inputs on
// every machine, so a failure found in a long run is found again by number.
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz
{

// splitmix64: small, fast, and the same everywhere.
class Random
{
  public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to bound - 1; 0 for a bound of 0.
    size_t Below(size_t bound) { return bound ? static_cast<size_t>(Next() % bound) : 0; }
    bool OneIn(size_t n) { return Below(n) == 0; }

  private:
    uint64_t m_state;
};

struct MutatorSetup
{
    std::vector<std::string> seeds;      // sample inputs, at least one
    std::vector<std::string> dictionary; // tokens of the format
    // Nesting pairs such as "<d>" and "</d>" or "[" and "]".
    std::vector<std::pair<std::string, std::string>> nesting;
    size_t maxBytes = 1u << 20;
};

class Mutator
{
  public:
    explicit Mutator(MutatorSetup setup) : m_setup(std::move(setup)) {}
    // Input number index of the run seeded with seed: a sample with one to
    // four mutations stacked (bit flips, inserts, deletes, splices with other
    // samples, truncation, long repeats, deep nesting, huge length fields).
    std::string Make(uint64_t seed, uint64_t index) const;

  private:
    void MutateOnce(std::string& data, Random& random) const;
    MutatorSetup m_setup;
};

} // namespace fuzz
