#pragma once
// The names directly below the folders a scan guesses program and data folders
// in, listed once for that scan. A guess that is not there costs the system a
// search through its whole parent folder (under Wine, every name of it compared
// without case), and a scan makes several such guesses per program, most of
// them below the same few folders: one listing answers all the misses.
//
//   BaseFolderListing listing({programFiles, commonAppData});  // at the scan's start
//   listing.MayExist(L"C:\\Program Files\\Tool\\")             // false: no "Tool" there
//
// A listing holds what was there when it was made: it lives for one scan only.
#include <string>
#include <unordered_set>
#include <vector>

namespace softrefresh
{
class BaseFolderListing
{
  public:
    // Each folder with one trailing backslash; one that cannot be listed is left out.
    explicit BaseFolderListing(const std::vector<std::wstring>& folders);

    // False only when the path lies below a listed folder whose listing lacks the
    // path's first name there; true whenever the listing cannot tell for sure.
    [[nodiscard]] bool MayExist(const std::wstring& path) const;

  private:
    struct Listed
    {
        std::wstring folder;
        std::unordered_set<std::wstring> names; // upper-cased
    };
    std::vector<Listed> m_listed;
};
} // namespace softrefresh
