#pragma once
// A signed duration; what one count means is the producer's unit.
#include <cstdint>

class TimeSpan
{
  public:
    explicit TimeSpan(int64_t count = 0) : m_count(count) {}
    virtual ~TimeSpan() = default;
    TimeSpan(const TimeSpan&) = default;
    TimeSpan& operator=(const TimeSpan&) = default;

    [[nodiscard]] int64_t GetCount() const { return m_count; }

  private:
    int64_t m_count;
};
