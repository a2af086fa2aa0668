#pragma once
// How often a refused client is written to the trace log. A program that
// keeps connecting would otherwise add one line per attempt and fill the disk:
// each client image gets one line per minute, and that line counts the
// refusals left out since the previous one.
#include <windows.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class RefusalThrottle
{
  public:
    static constexpr DWORD kIntervalMs = 60 * 1000;
    // Images kept at most; when more refuse at once the oldest counts go.
    static constexpr size_t kImagesKept = 64;

    // One refusal of image at nowMs (a tick count): the number of refusals of
    // that image left unlogged before this one when a line is due now, nothing
    // when this refusal is only counted.
    [[nodiscard]] std::optional<unsigned> Refused(const std::wstring& image, DWORD nowMs);

  private:
    struct Window
    {
        DWORD startMs = 0;
        unsigned unlogged = 0;
    };
    std::map<std::wstring, Window> m_windows;
};
