#pragma once
// How often a refused client is written to the trace log. A program that
// keeps connecting would otherwise add one line per attempt and fill the disk:
// each client image gets one line per minute, and that line counts the
// refusals left out since the previous one. The same holds for a failure that
// repeats, keyed by what failed.
//
// No image is forgotten while its minute runs: with every kept image still in
// its minute, the refusals of further images are counted together, one line a
// minute for all of them, so that many programs taking turns cannot get a line
// each time by pushing one another out.
#include <windows.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class RefusalThrottle
{
  public:
    static constexpr DWORD kIntervalMs = 60 * 1000;
    // Images counted one by one at most.
    static constexpr size_t kImagesKept = 64;

    struct Line
    {
        unsigned unlogged = 0; // refusals left unlogged before this one
        bool together = false; // the count is of the images beyond the kept ones, all together
    };

    // One refusal of image at nowMs (a tick count): the line due now, nothing
    // when this refusal is only counted.
    [[nodiscard]] std::optional<Line> Refused(const std::wstring& image, DWORD nowMs);

  private:
    struct Window
    {
        DWORD startMs = 0;
        unsigned unlogged = 0;
    };
    // Counts a refusal in window: the line due now, if any.
    static std::optional<unsigned> Count(Window& window, DWORD nowMs);

    std::map<std::wstring, Window> m_windows;
    std::optional<Window> m_together;
};
