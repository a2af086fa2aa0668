// The listing that answers the scan's folder guesses below its base folders: it
// may deny a path, or tell an entry's kind, only as the system itself would,
// and leaves every name the system could read as another entry's (case, short
// names, trailing dots and blanks, wildcards, letters beyond ASCII) to the system.
#include "modules/common/software/BaseFolderListing.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

using software::BaseFolderListing;
using TestSupport::SandboxFolder;

// Runs one table of paths through the listing and through the system, so that each expected answer
// is also held against what the disk really contains.
TEST(BaseFolderListingTest, AnswersOnlyAsTheSystemWould)
{
    const SandboxFolder base;
    const SandboxFolder outside;
    base.CreateFolder(L"Tool Suite\\bin");
    base.Create(L"notes.txt", "x");
    const std::wstring root = base.Path();
    const std::wstring shortPath = base.ShortPath(L"Tool Suite");
    // Keeps only the last part of the short path, so the rows below can put it behind the ordinary
    // root.
    const std::wstring shortName = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
    // The second base does not exist. A folder that could not be listed must not be taken for an
    // empty one, so paths below it stay open.
    BaseFolderListing listing({root, L"C:\\No Such Base\\"});

    // Folds the listing's optional answer into one value: no answer is Unknown, while an answer of
    // INVALID_FILE_ATTRIBUTES is Absent.
    enum class Kind
    {
        Unknown, // left to the system
        Absent,
        Folder,
        File,
    };
    struct Case
    {
        std::wstring path;
        bool mayExist;
        Kind kind;
    };
    // Only a plain name directly below the base gets its kind told. "Other Tool\bin\" can be
    // denied because its parent is absent from the listing, yet its attributes stay unanswered.
    // "Tool Suit\" shows that the start of a listed name is not enough.
    const Case cases[] = {
        {root + L"Tool Suite\\", true, Kind::Folder},
        {root + L"Tool Suite", true, Kind::Folder},
        {root + L"TOOL SUITE\\BIN\\", true, Kind::Unknown},
        {root + L"notes.txt", true, Kind::File},
        {root + L"Other Tool\\", false, Kind::Absent},
        {root + L"Other Tool\\bin\\", false, Kind::Unknown},
        {root + L"Other Tool/bin", false, Kind::Unknown},
        {root + L"Tool Suit\\", false, Kind::Absent},
        {root + L"Tool Suite\\\\", true, Kind::Unknown},
        {root + shortName + L"\\bin\\", true, Kind::Unknown},
        {root + shortName, true, Kind::Unknown},
        {root + L"Tool Suite.\\", true, Kind::Unknown},
        {root + L"Tool Suite \\", true, Kind::Unknown},
        {root + L"..\\", true, Kind::Unknown},
        {root + L"\\Tool Suite\\", true, Kind::Unknown},
        {root + L"Tool*\\", true, Kind::Unknown},
        {root + L"T\u00d6ol Suite\\", true, Kind::Unknown},
        {root, true, Kind::Unknown},
        {outside.Path(L"Other Tool\\"), true, Kind::Unknown},
        {L"C:\\No Such Base\\Other Tool\\", true, Kind::Unknown},
    };
    for (const Case& c : cases)
    {
        const DWORD system = GetFileAttributesW(c.path.c_str());
        const std::optional<DWORD> listed = listing.Attributes(c.path);
        Kind kind = Kind::Unknown;
        if (listed)
            kind = *listed == INVALID_FILE_ATTRIBUTES          ? Kind::Absent
                   : (*listed & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder
                                                               : Kind::File;
        EXPECT_EQ(listing.MayExist(c.path), c.mayExist) << Ascii(c.path);
        EXPECT_EQ(kind, c.kind) << Ascii(c.path);
        // The rule that matters most: a path the system finds may never be denied. The reverse is
        // allowed, as a path that may exist can still be missing.
        EXPECT_TRUE(system == INVALID_FILE_ATTRIBUTES || listing.MayExist(c.path))
            << "the system finds it: " << Ascii(c.path);
        if (listed && system != INVALID_FILE_ATTRIBUTES)
        {
            // Only the folder bit has to agree; other attributes are not compared.
            EXPECT_EQ(*listed & FILE_ATTRIBUTE_DIRECTORY, system & FILE_ATTRIBUTE_DIRECTORY) << Ascii(c.path);
        }
    }
}
