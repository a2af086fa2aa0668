// Which stored program a started file belongs to, by the stored program folders.
#include "modules/common/software/ProductPathLookup.h"
#include "modules/common/software/SoftwareProducts.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>

using software::ProductPathLookup;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{
// Each entry covers a different case: the first has a folder but no ID, the second a folder
// without a closing backslash, the third a lower-case folder with one, the fourth an ID but an
// empty folder.
constexpr char kStore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"55\" >\n"
    "\t<aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>\n\t\t<Name>No id</Name>\n"
    "\t\t<Path>C:\\Tools\\</Path>\n\t</aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>\n"
    "\t<1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb>\n\t\t<Name>Editor</Name>\n\t\t<IconPath>NON</IconPath>\n"
    "\t\t<Path>C:\\Program Files\\Ed</Path>\n\t\t<ID>11</ID>\n\t</1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb>\n"
    "\t<cccccccccccccccccccccccccccccccc>\n\t\t<Name>Editor Pro</Name>\n"
    "\t\t<IconPath>C:\\store\\cc.png</IconPath>\n"
    "\t\t<Path>c:\\program files\\editor\\</Path>\n\t\t<ID>22</ID>\n"
    "\t</cccccccccccccccccccccccccccccccc>\n"
    "\t<dddddddddddddddddddddddddddddddd>\n\t\t<Name>Empty folder</Name>\n\t\t<Path></Path>\n"
    "\t\t<ID>33</ID>\n\t</dddddddddddddddddddddddddddddddd>\n"
    "</softwareproducts>\n";
} // namespace

// The same lookup object is asked before and after the store file is written, so a missing file
// must not be remembered as the final answer.
TEST(ProductPathLookupTest, FindsTheProgramWhoseFolderHoldsThePath)
{
    SandboxFolder folder;
    ProductPathLookup lookup(folder.Path(software::kStoreFileName));
    std::wstring icon;
    std::wstring name;
    EXPECT_EQ(lookup.Find(L"C:\\Program Files\\Editor\\ed.exe", icon, name), software::kNoStoreToSearch);
    WriteWholeFile(folder.Path(software::kStoreFileName), kStore);

    struct Case
    {
        const wchar_t* path;
        int id;
        const wchar_t* icon;
        const wchar_t* name;
    };
    // The folder of ID 11 is also a plain text prefix of the Editor paths. What follows
    // "C:\Program Files\Ed" there is "i" and not a backslash, so the first case must give 22.
    const Case cases[] = {
        {L"C:\\Program Files\\Editor\\bin\\ed.exe", 22, L"C:\\store\\cc.png", L"Editor Pro"},
        {L"C:\\PROGRAM FILES\\ED\\ed.exe", 11, L"", L"Editor"}, // "NON" is no icon
        {L"C:\\Program Files\\Ed", 11, L"", L"Editor"},
        {L"C:\\Program Files\\Edit\\ed.exe", -1, L"", L""}, // "C:\...\Ed" is not a folder of it
        {L"D:\\Program Files\\Editor\\ed.exe", -1, L"", L""},
        {L"C:\\Tools\\tool.exe", -1, L"", L""}, // no ID stored
        {L"", -1, L"", L""},
    };
    for (const Case& c : cases)
    {
        // Cleared before each call, so a hit in an earlier case cannot leave its icon or name
        // behind for a miss that expects both empty.
        icon.clear();
        name.clear();
        EXPECT_EQ(lookup.Find(c.path, icon, name), c.id) << Ascii(c.path);
        EXPECT_EQ(icon, c.icon) << Ascii(c.path);
        EXPECT_EQ(name, c.name) << Ascii(c.path);
    }
}

TEST(ProductPathLookupTest, FolderBoundaries)
{
    // A path counts as inside its own folder, but not once the folder is written with a closing
    // backslash: "C:\A" is shorter than "C:\A\". An empty folder holds nothing. Path and folder
    // agree in case throughout, so this table does not test case folding.
    const std::tuple<const wchar_t*, const wchar_t*, bool> cases[] = {
        {L"C:\\A\\X.EXE", L"C:\\A", true},   {L"C:\\A\\X.EXE", L"C:\\A\\", true}, {L"C:\\A", L"C:\\A", true},
        {L"C:\\AB\\X.EXE", L"C:\\A", false}, {L"C:\\A", L"C:\\A\\", false},       {L"C:\\A\\X.EXE", L"", false},
        {L"C:/A/X.EXE", L"C:/A", true},
    };
    for (const auto& [path, folder, inside] : cases)
        EXPECT_EQ(software::IsPathInFolder(path, folder), inside) << Ascii(path) << " in " << Ascii(folder);
}
