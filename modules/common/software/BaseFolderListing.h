#pragma once
// The entries directly below the folders a scan guesses program and data
// folders in, listed once for that scan. A guess that is not there costs the
// system a search through its whole parent folder (under Wine, every name of it
// compared without case), and a scan makes several such guesses per program,
// most of them below the same few folders: one listing answers all the misses,
// and the kind of every entry directly below them.
//
//   BaseFolderListing listing({programFiles, commonAppData});  // at the scan's start
//   listing.MayExist(L"C:\\Program Files\\Tool\\")             // false: no "Tool" there
//
// Each folder is listed when a guess below it is first asked about, and what a
// listing holds is what was there then: a listing lives for one scan only.
#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace software
{
class BaseFolderListing
{
  public:
    // Each folder with one trailing backslash; one that cannot be listed answers nothing.
    explicit BaseFolderListing(const std::vector<std::wstring>& folders);

    // False only when the path lies below a listed folder whose listing lacks the
    // path's first name there; true whenever the listing cannot tell for sure.
    [[nodiscard]] bool MayExist(const std::wstring& path);
    // The listed attributes of an entry directly below a listed folder (the path
    // may end in one backslash): INVALID_FILE_ATTRIBUTES when the listing lacks
    // it, nothing when the listing cannot tell.
    [[nodiscard]] std::optional<DWORD> Attributes(const std::wstring& path);

  private:
    struct Listed
    {
        std::wstring folder;
        bool read = false;
        bool complete = false;
        // By upper-cased name; nothing for names that differ in case only, which the system picks between.
        std::unordered_map<std::wstring, std::optional<DWORD>> entries{};
    };
    // The listed folder the path lies below and its first name there, when listable.
    Listed* Below(const std::wstring& path, std::wstring& name, size_t& end);
    static void Read(Listed& listed);

    std::vector<Listed> m_listed;
};
} // namespace software
