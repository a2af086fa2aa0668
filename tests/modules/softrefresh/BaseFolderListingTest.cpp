// The listing that answers the scan's folder guesses below its base folders: it
// may deny a path only where the system itself finds nothing, and leaves every
// name the system could read as another entry's (case, short names, trailing
// dots and blanks, wildcards, letters beyond ASCII) to the system.
#include "modules/softrefresh/engine/BaseFolderListing.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

using softrefresh::BaseFolderListing;
using TestSupport::SandboxFolder;

TEST(BaseFolderListingTest, DeniesOnlyWhatTheSystemDoesNotFind)
{
    const SandboxFolder base;
    const SandboxFolder outside;
    base.CreateFolder(L"Tool Suite\\bin");
    base.Create(L"notes.txt", "x");
    const std::wstring root = base.Path();
    const std::wstring shortPath = base.ShortPath(L"Tool Suite");
    const std::wstring shortName = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
    const BaseFolderListing listing({root, L"C:\\No Such Base\\"});

    struct Case
    {
        std::wstring path;
        bool mayExist;
    };
    const Case cases[] = {
        {root + L"Tool Suite\\", true},
        {root + L"TOOL SUITE\\BIN\\", true},
        {root + L"notes.txt", true},
        {root + L"Other Tool\\", false},
        {root + L"Other Tool\\bin\\", false},
        {root + L"Other Tool/bin", false},
        {root + L"Tool Suit\\", false},
        {root + shortName + L"\\bin\\", true},
        {root + L"Tool Suite.\\", true},
        {root + L"Tool Suite \\", true},
        {root + L"..\\", true},
        {root + L"\\Tool Suite\\", true},
        {root + L"Tool*\\", true},
        {root + L"T\u00d6ol Suite\\", true},
        {root, true},
        {outside.Path(L"Other Tool\\"), true},
        {L"C:\\No Such Base\\Other Tool\\", true},
    };
    for (const Case& c : cases)
    {
        const bool found = GetFileAttributesW(c.path.c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(listing.MayExist(c.path), c.mayExist) << Ascii(c.path);
        EXPECT_TRUE(!found || listing.MayExist(c.path)) << "the system finds it: " << Ascii(c.path);
    }
}
