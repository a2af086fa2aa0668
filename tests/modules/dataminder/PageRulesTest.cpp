// The data manager page's rules as tables: the slider scale, the bar's
// segments and texts, the filter and the virtual list's binding.
#include "modules/dataminder/page/DataminderPageRules.h"

#include "foundation/system/SystemInfo.h"

#include <gtest/gtest.h>

using namespace dataminder;

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;
} // namespace

// Positions 1 to 49 stand for 20 MiB each, so 25 gives 500 MiB and 49 gives 980. From 50 on the
// size is position minus 49 in GiB: 51 gives 2 and 100 gives 51. Position 0 is the special case of
// 10 MiB, a fraction such as 0.2 already counts as the first step, and values outside 0 to 100 are
// held at the ends.
TEST(PageRules, TheSliderScaleJumpsFromMebibyteStepsToWholeGibibytes)
{
    const struct
    {
        double position;
        uint64_t size;
    } cases[] = {{0, 10 * kMiB}, {0.2, 20 * kMiB}, {1, 20 * kMiB},   {25, 500 * kMiB}, {49, 980 * kMiB},
                 {50, 1 * kGiB}, {51, 2 * kGiB},   {100, 51 * kGiB}, {180, 51 * kGiB}, {-3, 10 * kMiB}};
    for (const auto& c : cases)
        EXPECT_EQ(SliderSize(c.position), c.size) << c.position;

    // The way back from size to thumb: 500 MiB / 20 gives 25 and 2 GiB gives 2 + 49 = 51. A size
    // beyond the scale, such as 400 GiB, rests at 100.
    const struct
    {
        uint64_t size;
        uint32_t position;
    } thumbs[] = {{500 * kMiB, 25}, {2 * kGiB, 51},   {1 * kGiB, 50},
                  {10 * kMiB, 0},   {980 * kMiB, 49}, {400 * kGiB, 100}};
    for (const auto& t : thumbs)
        EXPECT_EQ(SliderPosition(t.size), t.position) << t.size;
}

TEST(PageRules, TheBarPlacesMediaLeftFreeRightAndOtherBetween)
{
    const RECT client{0, 0, 330, 100}; // 300 pixels of proportional width
    // With all groups, 300 of 3000 bytes take 300 * 300 / 3000 = 30 pixels, from 10 to 40, and the
    // next segment starts after a gap of 2. Free space is laid out from the right edge: 1000 bytes
    // take 100 pixels, from 220 to 320. Other gets what lies between, 76 to 218, so it absorbs the
    // spare pixels. When media reach past that point, other shrinks to no width instead of turning
    // negative, and a total of 0 must not be divided by.
    const struct
    {
        const char* name;
        BarFigures figures;
        std::array<RECT, kBarSegmentCount> expected;
        std::wstring otherText;
    } cases[] = {
        {"all groups",
         {3000, 1000, 300, 200, 100},
         {RECT{10, 15, 40, 37}, RECT{42, 15, 62, 37}, RECT{64, 15, 74, 37}, RECT{76, 15, 218, 37},
          RECT{220, 15, 320, 37}},
         L"1.4 kB"},
        {"zero media: other covers the used space",
         {3000, 1500, 0, 0, 0},
         {RECT{10, 15, 10, 37}, RECT{12, 15, 12, 37}, RECT{14, 15, 14, 37}, RECT{16, 15, 168, 37},
          RECT{170, 15, 320, 37}},
         L"1.5 kB"},
        {"media beyond the used space: other is empty",
         {3000, 1500, 1000, 1000, 0},
         {RECT{10, 15, 110, 37}, RECT{112, 15, 212, 37}, RECT{214, 15, 214, 37}, RECT{216, 15, 216, 37},
          RECT{170, 15, 320, 37}},
         L"0 Bytes"},
        {"an empty partition",
         {0, 0, 0, 0, 0},
         {RECT{10, 15, 10, 37}, RECT{12, 15, 12, 37}, RECT{14, 15, 14, 37}, RECT{16, 15, 318, 37},
          RECT{320, 15, 320, 37}},
         L"0 Bytes"},
    };
    for (const auto& c : cases)
    {
        const auto bar = PlaceBar(client, c.figures);
        for (size_t i = 0; i < kBarSegmentCount; ++i)
        {
            EXPECT_TRUE(EqualRect(&bar[i], &c.expected[i]))
                << c.name << " segment " << i << ": " << bar[i].left << "," << bar[i].right;
        }
        // Other is signed: in the third case 1500 used bytes less 2000 of media give -500, which
        // must read as 0 Bytes.
        EXPECT_EQ(std::wstring(FormatSignedByteSize(c.figures.Other()).GetString()), c.otherText) << c.name;
    }
    EXPECT_EQ(std::wstring(FormatSignedByteSize(0).GetString()), L"0 Bytes");
    EXPECT_EQ(std::wstring(FormatSignedByteSize(-5).GetString()), L"0 Bytes");
    // Units step by 1024 although they are written MB; a step of 1000 would give 2.1 here.
    EXPECT_EQ(std::wstring(FormatSignedByteSize(2 * static_cast<int64_t>(kMiB)).GetString()), L"2.0 MB");
}

TEST(PageRules, TheFilterListsQualifyingFoldersWithTheirFilesOfTheCategory)
{
    auto folder = [](uint64_t size, int32_t group, int32_t partition, std::vector<FileRecord> files,
                     bool changed = false) {
        FolderRecord record;
        record.size = size;
        record.group = group;
        record.partitionIndex = partition;
        record.files = std::move(files);
        // Counted from the record, because files has been moved from by now.
        record.listedFiles = static_cast<int32_t>(record.files.size());
        record.changed = changed;
        return record;
    };
    const std::vector<FolderRecord> folders = {
        // 0: a video folder exactly at the minimum, with a video at it, one below and a photo.
        folder(600 * kMiB, kGroupVideo, 0,
               {{L"a.mkv", 500 * kMiB, kGroupVideo},
                {L"b.mkv", 499 * kMiB, kGroupVideo},
                {L"c.jpg", 550 * kMiB, kGroupPhoto}}),
        // 1: an other-category folder holding a large video: neither is listed.
        folder(900 * kMiB, kGroupOther, 0, {{L"d.mkv", 800 * kMiB, kGroupVideo}}),
        // 2: changed (deleted from the page): hidden.
        folder(700 * kMiB, kGroupVideo, 0, {{L"e.mkv", 700 * kMiB, kGroupVideo}}, true),
        // 3: another partition.
        folder(700 * kMiB, kGroupVideo, 1, {}),
        // 4: exactly the minimum, no files.
        folder(500 * kMiB, kGroupVideo, 0, {}),
        // 5: below the minimum.
        folder(500 * kMiB - 1, kGroupVideo, 0, {}),
    };
    // FilterRows receives no count, so the null past the last record is how it learns where the
    // list ends.
    auto at = [&](uint32_t i) { return i < folders.size() ? &folders[i] : nullptr; };

    RowFilter videos{500 * kMiB, kGroupVideo, 0};
    // A RowRef holds the folder's index and the file's, with -1 for the folder's own line. Folder
    // 0 passes with 600 MiB and brings only a.mkv, since b.mkv is 1 MiB short and c.jpg is a
    // photo. Folder 4 passes at exactly 500 MiB; folder 5 misses by one byte.
    EXPECT_EQ(FilterRows(at, videos), (std::vector<RowRef>{{0, -1}, {0, 0}, {4, -1}}));
    RowFilter otherPartition{500 * kMiB, kGroupVideo, 1};
    EXPECT_EQ(FilterRows(at, otherPartition), (std::vector<RowRef>{{3, -1}}));
    // c.jpg is large enough, but its folder belongs to the videos, and a file is listed only below
    // a folder that qualifies itself.
    RowFilter photos{10 * kMiB, kGroupPhoto, 0};
    EXPECT_TRUE(FilterRows(at, photos).empty());
}

TEST(PageRules, RowControlsBindToTheLinesFromTheFirstShown)
{
    const std::vector<RowRef> rows = {{0, -1}, {0, 0}, {0, 1}, {3, -1}};
    const struct
    {
        int32_t first;
        size_t control;
        RowBinding expected;
    } cases[] = {
        {0, 0, {true, {0, -1}, true}},  {0, 1, {true, {0, 0}, true}}, {0, 2, {true, {0, 1}, false}},
        {0, 3, {true, {3, -1}, false}}, {0, 4, {false, {}, false}},   {2, 1, {true, {3, -1}, false}},
        {-1, 0, {false, {}, false}},
    };
    for (const auto& c : cases)
    {
        const RowBinding bound = BindRow(rows, c.first, c.control);
        EXPECT_EQ(bound.shown, c.expected.shown) << c.first << "+" << c.control;
        EXPECT_EQ(bound.row, c.expected.row) << c.first << "+" << c.control;
        EXPECT_EQ(bound.continues, c.expected.continues) << c.first << "+" << c.control;
    }
}

// The right end stays 30 short of the page width and only the left edge moves: a fitting width of
// 215 gives 870 - 215 = 655. At 400 the slider limits it to 870 - 640 = 230. On the 600 wide page
// only 570 - 500 = 70 would be left, so the least width of 180 wins and the chooser starts at 390,
// beyond the slider's limit.
TEST(PageRules, TheChooserGrowsLeftForALongRootUpToTheSlider)
{
    // A page 900 wide: the chooser ends at 870; the slider leaves it room from 640.
    const struct
    {
        const char* name;
        int pageWidth;
        int fitting;
        int leftmost;
        ChooserPlace expected;
    } cases[] = {
        {"a drive root fits the least width", 900, 90, 640, {690, 180}},
        {"exactly the least width", 900, 180, 640, {690, 180}},
        {"a long root widens it to the left", 900, 215, 640, {655, 215}},
        {"a longer one stops at the slider", 900, 400, 640, {640, 230}},
        {"a page too narrow for more keeps the least width", 600, 400, 500, {390, 180}},
    };
    for (const auto& c : cases)
    {
        const ChooserPlace place = PlaceChooser(c.pageWidth, c.fitting, c.leftmost);
        EXPECT_EQ(place.left, c.expected.left) << c.name;
        EXPECT_EQ(place.width, c.expected.width) << c.name;
    }
}
