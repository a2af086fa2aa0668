// The depth-first file search on a tree planted from the Linux side, with a
// folder link that leads out of it.
#include "foundation/paths/FileSearch.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::wstring Profiles()
{
    return TestSupport::ProgramFolder() + L"search-fixture\\profiles";
}

std::vector<std::wstring> Texts(const std::vector<KvString>& paths)
{
    std::vector<std::wstring> texts;
    for (const KvString& path : paths)
        texts.emplace_back(path.GetString());
    return texts;
}

// The first entry of the folder the system lists, "." and ".." left out.
std::wstring FirstListed(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    std::wstring name;
    for (BOOL more = find != INVALID_HANDLE_VALUE; more && name.empty(); more = FindNextFileW(find, &entry))
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            name = entry.cFileName;
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    return name;
}
} // namespace

TEST(FileSearch, FirstMatchIsDepthFirstAndCaseSensitive)
{
    const std::wstring one = Profiles() + L"\\one";
    // Two matches below one folder: the one met first, and only that one.
    EXPECT_EQ(std::wstring(FindFirstMatchingFile(one.c_str(), L"prefs.js").GetString()),
              one + L"\\" + FirstListed(one) + L"\\prefs.js");
    EXPECT_EQ(std::wstring(FindFirstMatchingFile((Profiles() + L"\\two").c_str(), L"prefs").GetString()),
              Profiles() + L"\\two\\deep\\er\\prefs.js");

    struct Miss
    {
        const wchar_t* folder;
        const wchar_t* text;
    };
    const Miss misses[] = {
        {L"\\one", L"Prefs.js"},    // case counts
        {L"\\one", L"cookies"},     // nothing anywhere below
        {L"\\empty", L"."},         // "." and ".." are never answers
        {L"\\linked", L"prefs.js"}, // the link itself is not entered either
        {L"\\missing", L"prefs.js"},
    };
    for (const Miss& miss : misses)
        EXPECT_TRUE(FindFirstMatchingFile((Profiles() + miss.folder).c_str(), miss.text).IsEmpty())
            << miss.folder << L" " << miss.text;
}

TEST(FileSearch, RecursiveKeepsAtMostOneFilePerSubfolderAndNeverFollowsALink)
{
    std::vector<std::wstring> found = Texts(FindFilesRecursive(Profiles().c_str(), L"prefs.js"));
    ASSERT_EQ(found.size(), 3u);
    const std::wstring one = Profiles() + L"\\one";
    std::vector<std::wstring> expected = {Profiles() + L"\\prefs.js", one + L"\\" + FirstListed(one) + L"\\prefs.js",
                                          Profiles() + L"\\two\\deep\\er\\prefs.js"};
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << "the decoy behind the link stays out";

    // A trailing backslash names the same folder.
    EXPECT_EQ(FindFilesRecursive((Profiles() + L"\\").c_str(), L"prefs.js").size(), 3u);
    EXPECT_TRUE(FindFilesRecursive(Profiles().c_str(), L"Prefs.js").empty());
    EXPECT_EQ(Texts(FindFilesRecursive(Profiles().c_str(), L"notes")),
              std::vector<std::wstring>{Profiles() + L"\\notes.txt"});
}
