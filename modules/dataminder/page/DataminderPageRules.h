#pragma once
// The data manager page's rules, apart from its windows: the size slider's
// two-part scale, the partition bar's segments and size texts, the rows that
// pass the page's filter, and how the list's row controls bind to them.
#include "modules/dataminder/engine/FileManager.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dataminder
{
constexpr uint64_t kSliderStepBytes = 20ull * 1024 * 1024; // below position 50
constexpr uint64_t kGiB = 1ull << 30;                      // from position 50
constexpr uint64_t kPageStartMinimum = 500ull * 1024 * 1024;

// Position 0..100 (rounded up, clamped) to the minimum size: below 50 steps of
// 20 MiB, never under 10 MiB; from 50 whole GiB, 50 being 1 GiB.
[[nodiscard]] uint64_t SliderSize(double position);
// Where the thumb of a size stands: size / 20 MiB below 1 GiB, else GiB + 49.
[[nodiscard]] uint32_t SliderPosition(uint64_t size);

// The bar's five segments in the client rectangle, in the order of kBarGroups.
enum BarSegment : size_t
{
    kBarVideo,
    kBarPhotos,
    kBarAudio,
    kBarOther,
    kBarFree,
    kBarSegmentCount,
};
struct BarFigures
{
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t video = 0;
    uint64_t photos = 0;
    uint64_t audio = 0;
    // What no media group holds: total - free - the media; negative when the media exceed the used space.
    [[nodiscard]] int64_t Other() const;
};
[[nodiscard]] BarFigures FiguresOf(const PartitionRecord& partition);
// Video, photos and audio from the left, free space right-aligned, other what
// lies between (empty when nothing does); each ceil(size / total x (width - 30)).
[[nodiscard]] std::array<RECT, kBarSegmentCount> PlaceBar(const RECT& client, const BarFigures& figures);

// The partition chooser in the band above the list, on a page of the given
// width: its right edge 30 pixels in, at least 180 wide, and as wide as the
// box needs to show its longest root whole (fittingWidth) as long as it stays
// right of leftmost, where the size slider ends.
struct ChooserPlace
{
    int left = 0;
    int width = 0;
};
[[nodiscard]] ChooserPlace PlaceChooser(int pageWidth, int fittingWidth, int leftmost);

// One list line: a folder record, and its file or -1 for the folder itself.
struct RowRef
{
    int32_t folder = 0;
    int32_t file = -1;
    friend bool operator==(const RowRef&, const RowRef&) = default;
};
struct RowFilter
{
    uint64_t minimumSize = kPageStartMinimum;
    int32_t category = kGroupOther;
    int32_t partition = 0;
};
// The folders (in the scanner's order) not changed, of the category and the
// partition, at least the minimum size, each followed by its listed files of the
// category and at least the minimum size. folderAt gives null past the end.
template <typename FolderAt> std::vector<RowRef> FilterRows(FolderAt folderAt, const RowFilter& filter);

// A virtual list: row control k shows line first + k; it continues its
// folder's connector when the next line belongs to the same folder.
struct RowBinding
{
    bool shown = false; // false: the control is cleared
    RowRef row;
    bool continues = false;
};
[[nodiscard]] RowBinding BindRow(const std::vector<RowRef>& rows, int32_t first, size_t control);

template <typename FolderAt> std::vector<RowRef> FilterRows(FolderAt folderAt, const RowFilter& filter)
{
    std::vector<RowRef> rows;
    for (int32_t i = 0;; ++i)
    {
        const FolderRecord* folder = folderAt(static_cast<uint32_t>(i));
        if (folder == nullptr)
            break;
        if (folder->changed || folder->size < filter.minimumSize || folder->group != filter.category ||
            folder->partitionIndex != filter.partition)
            continue;
        rows.push_back({i, -1});
        for (size_t j = 0; j < folder->files.size(); ++j)
        {
            const FileRecord& file = folder->files[j];
            if (file.size >= filter.minimumSize && file.group == filter.category)
                rows.push_back({i, static_cast<int32_t>(j)});
        }
    }
    return rows;
}
} // namespace dataminder
