#pragma once
// The file-type groups the data manager sorts space into, decided from a
// file's extension alone. Pure rules, so the scanner and the page agree.
#include <array>
#include <cstdint>
#include <string>

namespace dataminder
{
// The numbering of the whole module, the page's category buttons included.
enum FileGroup : int32_t
{
    kGroupOther = 0,
    kGroupVideo = 1,
    kGroupPhoto = 2,
    kGroupAudio = 3,
};
constexpr size_t kGroupCount = 4;

// Files counted per group in one folder, indexed by FileGroup.
using GroupCounts = std::array<uint32_t, kGroupCount>;

// The group of a file name or path by its extension, without regard to case.
// Disc images and names without an extension are Other.
[[nodiscard]] FileGroup GetFileGroup(const std::wstring& name);

// A folder's dominant group: the largest count, ties kept by the earlier of
// Other, Video, Audio, Photo (that order, not the numbering).
[[nodiscard]] FileGroup DominantGroup(const GroupCounts& counts);
} // namespace dataminder
