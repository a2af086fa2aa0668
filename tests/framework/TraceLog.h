#pragma once
// What the crash handler appended to trace.log while a test ran.
#include <string>

class TraceLogWatch
{
public:
    TraceLogWatch();
    // The text appended since construction.
    [[nodiscard]] std::string NewText() const;
    [[nodiscard]] bool Contains(const std::string& text) const { return NewText().find(text) != std::string::npos; }

private:
    unsigned long long m_start;
};
