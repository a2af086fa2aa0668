// The file groups by extension, and which group a folder's counts make dominant.
#include "modules/dataminder/engine/FileGroups.h"

#include <gtest/gtest.h>

using namespace dataminder;

TEST(FileGroups, ExtensionsDecideTheGroupWithoutRegardToCase)
{
    const struct
    {
        const wchar_t* name;
        FileGroup group;
    } cases[] = {
        {L"holiday.MKV", kGroupVideo}, {L"scan.TIFF", kGroupPhoto},
        {L"song.m4a", kGroupAudio},    {L"C:\\Films\\a.b\\clip.dvr-ms", kGroupVideo},
        {L"disc.iso", kGroupOther},    {L"archive.zip", kGroupOther},
        {L"README", kGroupOther},      {L"C:\\folder.mp4\\README", kGroupOther},
        {L"trailing.", kGroupOther},   {L"part.tsx", kGroupOther}, // "ts" is video, "tsx" is not
        {L"#mp3#", kGroupOther},       {L"raw.CR2", kGroupPhoto},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileGroup(c.name), c.group) << testing::PrintToString(std::wstring(c.name));
}

TEST(FileGroups, TiesKeepOtherThenVideoThenAudioThenPhoto)
{
    const struct
    {
        GroupCounts counts; // Other, Video, Photo, Audio
        FileGroup dominant;
    } cases[] = {
        {{0, 0, 0, 0}, kGroupOther}, {{0, 3, 3, 0}, kGroupVideo}, {{0, 0, 2, 2}, kGroupAudio},
        {{1, 1, 1, 1}, kGroupOther}, {{0, 1, 2, 0}, kGroupPhoto}, {{5, 1, 1, 6}, kGroupAudio},
        {{0, 2, 0, 2}, kGroupVideo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DominantGroup(c.counts), c.dominant)
            << c.counts[0] << " " << c.counts[1] << " " << c.counts[2] << " " << c.counts[3];
}
