// Finding a store client's game below its library: by the game's name, then
// through the application manifest, whose folder name must be a plain name.
#include "modules/common/software/SteamLibrary.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace software;

namespace
{
// The script path goes in as it stands, so callers double the backslashes themselves: four in a
// C++ literal are two in the manifest, which mean one separator. The appid stays 570 even in the
// text saved as 571 and 572, so those cases differ by file name and path alone.
std::string Manifest(const std::string& script)
{
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n\t\"InstallScripts\"\n\t{\n\t\t\"0\"\t\t\"" + script +
           "\"\n\t}\n}\n";
}
} // namespace

TEST(SteamLibraryTest, ManifestGivesOnlyAPlainFolderName)
{
    // A name comes back only when one plain folder stands before the escaped _Install part. The
    // bytes c3 a9 are UTF-8 and become U+00E9. A parent reference, a drive, single backslashes or
    // nothing in front give an empty name.
    const struct
    {
        std::string manifest;
        const wchar_t* name;
    } cases[] = {
        {Manifest("dota 2 beta\\\\_Install\\\\installscript.vdf"), L"dota 2 beta"},
        {Manifest("Caf\xc3\xa9\\\\_Install\\\\installscript.vdf"), L"Caf\u00e9"},
        {Manifest("..\\\\..\\\\evil\\\\_Install\\\\installscript.vdf"), L""},
        {Manifest("../up\\\\_Install\\\\installscript.vdf"), L""},
        {Manifest("..\\\\_Install\\\\installscript.vdf"), L""},
        {Manifest("C:\\\\_Install\\\\installscript.vdf"), L""},
        {Manifest("game\\_Install\\installscript.vdf"), L""},
        {"\\\\_Install\\\\installscript.vdf", L""},
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManifestFolderName(c.manifest), c.name) << c.manifest;
}

TEST(SteamLibraryTest, GameFolderIsFoundByNameThenByManifestAndNeverOutsideTheLibrary)
{
    TestSupport::SandboxFolder root;
    const std::wstring library = root.CreateFolder(L"steamapps\\common\\QUENDRA");
    // CreateFolder's result ends in a backslash; without it the same library is given in its other
    // spelling.
    const std::wstring path = library.substr(0, library.size() - 1);
    (void)root.CreateFolder(L"steamapps\\common\\QUENDRA\\Dota Two");
    (void)root.CreateFolder(L"steamapps\\common\\QUENDRA\\dota 2 beta");
    (void)root.CreateFolder(L"steamapps\\evil");
    root.Create(L"steamapps\\appmanifest_570.acf", Manifest("dota 2 beta\\\\_Install\\\\installscript.vdf"));
    // From the library, ..\..\evil leads to steamapps\evil, which was created above. Because that
    // folder exists, an empty result means the name was refused, not that the folder was missing.
    root.Create(L"steamapps\\appmanifest_571.acf", Manifest("..\\\\..\\\\evil\\\\_Install\\\\installscript.vdf"));
    root.Create(L"steamapps\\appmanifest_572.acf", Manifest("missing\\\\_Install\\\\installscript.vdf"));
    root.Create(L"steamapps\\appmanifest_573.acf", "\"AppState\"\n{\n}\n");

    // Below QUENDRA, "QUENDRA Dota Two" is the folder "Dota Two", with or without the library's
    // final backslash. "Dota 2" matches no folder, so the id picks a manifest: 570 names an
    // existing folder, 572 a missing one, 573 has no script and 574 has no file.
    const struct
    {
        std::wstring path;
        const wchar_t* displayName;
        const wchar_t* id;
        std::wstring found;
    } cases[] = {
        {path, L"QUENDRA Dota Two", L"570", path + L"\\Dota Two"},
        {library, L"QUENDRA Dota Two", L"570", library + L"Dota Two"},
        {library, L"Dota 2", L"570", library + L"dota 2 beta"},
        {path, L"Dota 2", L"570", L""}, // its folder is common: no manifest two folders above that
        {library, L"Dota 2", L"571", L""},
        {library, L"Dota 2", L"572", L""},
        {library, L"Dota 2", L"573", L""},
        {library, L"Dota 2", L"574", L""},
        {root.Path(L"steamapps\\common"), L"QUENDRA Dota Two", L"570", L""},
        {L"", L"QUENDRA Dota Two", L"570", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSteamGameFolder(c.path, c.displayName, c.id), c.found)
            << Utf8(c.path) << " " << Utf8(c.displayName) << " " << Utf8(c.id);
}
