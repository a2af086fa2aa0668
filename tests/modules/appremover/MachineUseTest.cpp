// The reading of what the machine still uses: the paths inside the values
// Windows and installers write, a package's directories placed as the
// Installer places them, and each source as a table of the shapes real
// programs leave, beside decoys that a leftover search still offers.
#include "modules/appremover/engine/MachineUse.h"
#include "modules/appremover/engine/InstallerPackage.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/PathsInText.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/ShellFolders.h"
#include "tests/modules/appremover/LeftoverFixture.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace appremover;
using namespace LeftoverTest;
using ScanTest::Place;

namespace
{
// GetTempPathW ends its result with a backslash and returns the length without the terminating
// null, so the string built from that length holds exactly the folder and its separator.
// WithTempVariable counts on the separator being there.
std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, length);
}

// A path below the temporary folder as a value with %TEMP% writes it.
std::wstring WithTempVariable(const std::wstring& path)
{
    const std::wstring temp = TempFolder();
    EXPECT_EQ(path.rfind(temp, 0), 0u) << Utf8(path);
    return L"%TEMP%\\" + path.substr(temp.size());
}

// Gives the raw bytes of a registry text value, terminator included. With multi set a second null
// follows, because a REG_MULTI_SZ list ends with an empty text. Nulls already inside the text are
// kept, so a caller separates the entries of a list with them.
std::vector<BYTE> TextBytes(const std::wstring& text, bool multi = false)
{
    std::wstring data = text + L'\0';
    if (multi)
        data += L'\0';
    // The size is counted in wchar_t and turned into bytes; the added nulls belong to the string's
    // size and are copied too. The text "ab" gives 6 bytes, or 8 as a list.
    const auto* bytes = reinterpret_cast<const BYTE*>(data.c_str());
    return {bytes, bytes + data.size() * sizeof(wchar_t)};
}

// The sources' places, all in sandboxes: nothing of the prefix's own registry is read.
struct SandboxMachine
{
    TestSupport::RegistrySandbox software{HKEY_LOCAL_MACHINE};
    // Stands in for the hive of all users, though it lies below the local machine root: the tests
    // write a user's values under a subkey named by that user's SID.
    TestSupport::RegistrySandbox users{HKEY_LOCAL_MACHINE};
    TestSupport::RegistrySandbox services{HKEY_LOCAL_MACHINE};
    // One sandbox serves three sources, which Keys() tells apart by subkey: UserData, Folders and
    // SharedDLLs.
    TestSupport::RegistrySandbox installer{HKEY_LOCAL_MACHINE};
    TestSupport::SandboxFolder tasks;

    // Hands out places, not contents: each key is a root with a path below it, and the tasks are
    // an ordinary folder. The tests plant their values first and pass the result to
    // LeftoverGuard::ForMachine afterwards, while this object is still alive.
    [[nodiscard]] MachineKeys Keys() const
    {
        MachineKeys keys;
        keys.software = {software.Root(), software.Path()};
        keys.users = {users.Root(), users.Path()};
        keys.services = {services.Root(), services.Path()};
        keys.installerUserData = {installer.Root(), installer.Below(L"UserData")};
        keys.installerFolders = {installer.Root(), installer.Below(L"Folders")};
        keys.sharedDlls = {installer.Root(), installer.Below(L"SharedDLLs")};
        keys.tasksFolder = tasks.Path();
        return keys;
    }
};
} // namespace

// Command lines and values as installers write them: the path is what
// Windows would run or open, its arguments' paths too.
TEST(MachineUse, PathsAreReadOutOfCommandLinesAndValuesAsTheirWritersMeantThem)
{
    const TestSupport::SandboxFolder sandbox;
    // The returned folder ends with a backslash, which is why the cases append file names to it
    // directly. Its name has a space, so an unquoted command line cannot simply be cut at the
    // first blank.
    const std::wstring app = sandbox.CreateFolder(L"Maker\\App Dir");
    sandbox.Create(L"Maker\\App Dir\\tool.exe", "MZ");
    // This file has to exist: in "A - B\run.exe --quiet" the first " -" belongs to a folder's name
    // and the second starts an option, and what is on the disk can tell them apart.
    sandbox.Create(L"Maker\\A - B\\run.exe", "MZ");
    // Both folders exist, but gone.exe does not. A reader content with the first existing folder
    // would stop at "Maker\Quill" and lose " Works\gone.exe".
    sandbox.CreateFolder(L"Maker\\Quill");
    sandbox.CreateFolder(L"Maker\\Quill Works");
    const std::wstring root = sandbox.Path();
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    using Paths = std::vector<std::wstring>;
    const std::pair<std::wstring, Paths> cases[] = {
        {L"\"" + app + L"tool.exe\" /S", {app + L"tool.exe"}},
        {app + L"tool.exe /S", {app + L"tool.exe"}},
        {app + L"tool.exe", {app + L"tool.exe"}},
        {app, {app}},
        {L"C:\\windows\\IsUninst.exe -f\"" + app + L"Uninst.isu\" -c\"" + app + L"remove.dll\"",
         {L"C:\\windows\\IsUninst.exe", app + L"Uninst.isu", app + L"remove.dll"}},
        {L"C:\\windows\\IsUninst.exe -f" + app + L"Uninst.isu", {L"C:\\windows\\IsUninst.exe", app + L"Uninst.isu"}},
        {L"rundll32.exe \"" + app + L"tool.dll\",Uninstall", {app + L"tool.dll"}},
        {L"rundll32.exe " + app + L"tool.dll,Uninstall /quiet", {app + L"tool.dll"}},
        {app + L"tool.exe,0", {app + L"tool.exe"}},
        {L"\"" + app + L"tool.exe\",-101", {app + L"tool.exe"}},
        {L"C:\\A,B\\tool.exe", {L"C:\\A,B\\tool.exe"}},
        // A dash in a folder's name that is there; a name of two words beside one of the first.
        {root + L"Maker\\A - B\\run.exe --quiet", {root + L"Maker\\A - B\\run.exe"}},
        {root + L"Maker\\Quill Works\\gone.exe", {root + L"Maker\\Quill Works\\gone.exe"}},
        {root + L"Maker\\Gone Folder\\x.exe /S /log=" + root + L"logs\\x.log",
         {root + L"Maker\\Gone Folder\\x.exe", root + L"logs\\x.log"}},
        {app + L"tool.exe --data \"" + root + L"Data Dir\"", {app + L"tool.exe", root + L"Data Dir"}},
        {root + L"Lib;" + root + L"Bin", {root + L"Lib", root + L"Bin"}},
        {L"%ProgramFiles%\\Tally\\Eltool", {programFiles + L"Tally\\Eltool"}},
        {WithTempVariable(app) + L"tool.exe", {app + L"tool.exe"}},
        {L"\\??\\C:\\Drivers\\drv.sys", {L"C:\\Drivers\\drv.sys"}},
        {L"\\\\server\\share\\Tool\\tool.exe /S", {L"\\\\server\\share\\Tool\\tool.exe"}},
        {L"C:/Tools/tool.exe", {L"C:/Tools/tool.exe"}},
        // No path: a product code, a plain name, a web address, a key.
        {L"MsiExec.exe /X{6C1D7E0A-3B52-4E8F-9A41-2D7C5B0E8F13}", {}},
        {L"unins000.exe /SILENT", {}},
        {L"https://example.invalid/c:/help", {}},
        {L"HKLM:\\Software", {}},
        {L"", {}},
    };
    // The comparison is exact, so a missing, additional, reordered or differently spelled path
    // fails the case. The text is printed because the loop carries on after a failure.
    for (const auto& [text, paths] : cases)
        EXPECT_EQ(PathsInText(text), paths) << Utf8(text);
}

// Unlike PathsInText, ServiceImageFile gives one file and makes a relative image absolute against
// the Windows folder, so "System32\drivers\x.sys" does have an answer here.
TEST(MachineUse, ImagePathsAreReadAsTheServiceControlManagerReadsThem)
{
    const TestSupport::SandboxFolder sandbox;
    // The file exists and its folder has a space, so the unquoted case with " -k run" must be read
    // past "My" to reach svc.exe.
    const std::wstring exe = sandbox.Create(L"My Service\\svc.exe", "MZ");
    const std::wstring windows = L"C:\\Windows";
    // At the edges, outer blanks are dropped, an opening quote without a partner is dropped and
    // the rest taken as a relative name, and an empty image stays empty instead of turning into
    // the Windows folder.
    const std::pair<std::wstring, std::wstring> images[] = {
        {L"\"" + exe + L"\" -k run", exe},
        {exe + L" -k run", exe},
        {L"  " + exe + L"  ", exe},
        {L"\\??\\C:\\Drivers\\drv.sys", L"C:\\Drivers\\drv.sys"},
        {L"\\SystemRoot\\System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
        {L"System32\\drivers\\x.sys", L"C:\\Windows\\System32\\drivers\\x.sys"},
        {L"\"unclosed", L"C:\\Windows\\unclosed"},
        {L"", L""},
    };
    for (const auto& [image, file] : images)
        EXPECT_EQ(ServiceImageFile(image, windows), file) << Utf8(image);
}

// A package's directories: where the Installer's registrations put its
// components, the folders above them whose names agree, the standard
// folders, and each directory below by its name; a root chosen at install
// that nothing places, and a loop in a damaged table, place nothing.
TEST(MachineUse, APackagesDirectoriesArePlacedAsTheInstallerPlacesThem)
{
    PackageTables tables;
    // A row is a directory's key, its parent's key and its default name. In the name, "short|long"
    // gives both forms, a colon separates the target from the source, and "." means the parent's
    // own folder. So "VECTOR~2|Vectorium Tools:Tools" installs to "Vectorium Tools", and SAMEDIR
    // equals VENDORDIR. LOOPA and LOOPB are each other's parent, so a walk up the parents must
    // notice the circle to end at all.
    tables.directories = {
        {L"TARGETDIR", L"", L"SourceDir"},
        {L"ProgramFiles64Folder", L"TARGETDIR", L"."},
        {L"VENDORDIR", L"ProgramFiles64Folder", L"VECTOR~1|Vectorium"},
        {L"BINDIR", L"VENDORDIR", L"bin"},
        {L"SAMEDIR", L"VENDORDIR", L"."},
        {L"TOOLSDIR", L"ProgramFiles64Folder", L"VECTOR~2|Vectorium Tools:Tools"},
        {L"CommonAppDataFolder", L"TARGETDIR", L"."},
        {L"DATADIR", L"CommonAppDataFolder", L"Vectorium"},
        {L"ROOTAPP", L"TARGETDIR", L"RootApp"},
        {L"LOOPA", L"LOOPB", L"a"},
        {L"LOOPB", L"LOOPA", L"b"},
    };
    // Each component ties a directory to a kind of key path. A registered file places the
    // directory only when its name is the one given here, a registered folder is the directory
    // itself, and a registry key says nothing about folders.
    tables.components = {
        {L"{A3F0C2D4-5E6B-4C7D-8E9F-0A1B2C3D4E5F}", L"VENDORDIR", KeyPathKind::File, L"vrt.dll"},
        {L"{B4E1D3C5-6F7A-4D8E-9F0A-1B2C3D4E5F60}", L"TOOLSDIR", KeyPathKind::Registry, L""},
        {L"{C5F2E4D6-7A8B-4E9F-8A1B-2C3D4E5F6071}", L"DATADIR", KeyPathKind::Registry, L""},
        {L"{D6A3F5E7-8B9C-4FA0-9B2C-3D4E5F607182}", L"BINDIR", KeyPathKind::Folder, L""},
        {L"{E7B4A6F8-9CAD-4AB1-8C3D-4E5F60718293}", L"ROOTAPP", KeyPathKind::Folder, L""},
    };
    // WindowsFolder is known here but has no row in the directory table, and the expected results
    // leave it out: only directories of the package are reported.
    const DirectoryFolders standard = {{L"ProgramFiles64Folder", L"C:\\Program Files\\"},
                                       {L"CommonAppDataFolder", L"C:\\ProgramData\\"},
                                       {L"WindowsFolder", L"C:\\Windows\\"}};
    struct Case
    {
        const wchar_t* what;
        // Maps a component's id to the key path the Installer has registered for it; when empty,
        // the table and the standard folders alone decide.
        std::map<std::wstring, std::wstring> registered;
        DirectoryFolders placed; // every directory placed, and nothing else
    };
    // TARGETDIR, ROOTAPP and the two looping directories are absent on purpose. Nothing registered
    // or standard places the root, so RootApp has no known parent, and guessing one would claim a
    // folder the package may never have had.
    const DirectoryFolders defaults = {
        {L"ProgramFiles64Folder", L"C:\\Program Files\\"},      {L"VENDORDIR", L"C:\\Program Files\\Vectorium\\"},
        {L"BINDIR", L"C:\\Program Files\\Vectorium\\bin\\"},    {L"SAMEDIR", L"C:\\Program Files\\Vectorium\\"},
        {L"TOOLSDIR", L"C:\\Program Files\\Vectorium Tools\\"}, {L"CommonAppDataFolder", L"C:\\ProgramData\\"},
        {L"DATADIR", L"C:\\ProgramData\\Vectorium\\"},
    };
    // Taking vrt.dll off D:\Apps\Vectorium\vrt.dll places VENDORDIR, and BINDIR and SAMEDIR follow
    // it as its children. TOOLSDIR stays because it hangs from ProgramFiles64Folder, which keeps
    // its standard place even though a child of it has moved.
    DirectoryFolders moved = defaults;
    moved[L"VENDORDIR"] = L"D:\\Apps\\Vectorium\\";
    moved[L"BINDIR"] = L"D:\\Apps\\Vectorium\\bin\\";
    moved[L"SAMEDIR"] = L"D:\\Apps\\Vectorium\\";
    // Here the registration is for BINDIR, at E:\VECTOR~1\bin. Its last part agrees with the
    // table's "bin", so the folder above it places VENDORDIR, and SAMEDIR goes along. The short
    // name is kept as registered, not replaced by "Vectorium".
    DirectoryFolders byFolder = defaults;
    byFolder[L"VENDORDIR"] = L"E:\\VECTOR~1\\";
    byFolder[L"BINDIR"] = L"E:\\VECTOR~1\\bin\\";
    byFolder[L"SAMEDIR"] = L"E:\\VECTOR~1\\";
    DirectoryFolders rooted = defaults;
    rooted[L"ROOTAPP"] = L"F:\\RootApp\\";
    rooted[L"TARGETDIR"] = L"F:\\";
    const Case cases[] = {
        {L"by the table alone", {}, defaults},
        {L"moved by its key file",
         {{L"{A3F0C2D4-5E6B-4C7D-8E9F-0A1B2C3D4E5F}", L"D:\\Apps\\Vectorium\\vrt.dll"}},
         moved},
        {L"a key file of another name places nothing",
         {{L"{A3F0C2D4-5E6B-4C7D-8E9F-0A1B2C3D4E5F}", L"D:\\Apps\\Other\\other.dll"}},
         defaults},
        {L"a folder key path, short names",
         {{L"{D6A3F5E7-8B9C-4FA0-9B2C-3D4E5F607182}", L"E:\\VECTOR~1\\bin"}},
         byFolder},
        {L"a registry key path places nothing",
         {{L"{B4E1D3C5-6F7A-4D8E-9F0A-1B2C3D4E5F60}", L"22:\\Software\\Ostrava Numerics\\Vectorium\\Tools"}},
         defaults},
        {L"a root placed by what is below it", {{L"{E7B4A6F8-9CAD-4AB1-8C3D-4E5F60718293}", L"F:\\RootApp\\"}}, rooted},
    };
    // Whole maps are compared, so a directory placed without grounds fails a case just as a
    // missing one does.
    for (const Case& test : cases)
        EXPECT_EQ(ResolveDirectories(tables, test.registered, standard), test.placed) << Utf8(test.what);

    // The packed form reverses the digits of the first three groups and swaps each pair in the
    // rest: 6C1D7E0A becomes A0E7D1C6, 3B52 becomes 25B3, and 9A41 becomes A914. Packing accepts
    // small letters and writes capitals.
    EXPECT_EQ(UnpackedGuid(L"A0E7D1C625B3F8E4A914D2C7B5E0F831"), L"{6C1D7E0A-3B52-4E8F-9A41-2D7C5B0E8F13}");
    EXPECT_EQ(PackedGuid(L"{6c1d7e0a-3b52-4e8f-9a41-2d7c5b0e8f13}"), L"A0E7D1C625B3F8E4A914D2C7B5E0F831");
    // Malformed input gives an empty text: nothing at all, 31 digits instead of 32, and a G that
    // is no hexadecimal digit. In the other direction, a GUID without its braces is turned down as
    // well.
    for (const wchar_t* bad : {L"", L"A0E7D1C625B3F8E4A914D2C7B5E0F83", L"G0E7D1C625B3F8E4A914D2C7B5E0F831"})
        EXPECT_EQ(UnpackedGuid(bad), L"") << Utf8(bad);
    EXPECT_EQ(PackedGuid(L"6C1D7E0A-3B52-4E8F-9A41-2D7C5B0E8F13"), L"");
}

// Every value of a still-installed program's Uninstall key, whatever its
// name and type, in every hive and view, hidden programs too: the folder
// only inside the uninstaller's arguments, an InstallLocation naming the
// program's file, variables in plain text values. The removed programs'
// folders beside them are still offered.
TEST(MachineUse, AStillInstalledProgramKeepsEveryPathItsKeyNames)
{
    const TestSupport::SandboxFolder sandbox;
    // The product store gets a folder of its own, apart from the one whose subfolders are vetted
    // and deleted.
    const TestSupport::SandboxFolder store;
    const SandboxMachine machine;
    const ScanTest::PlantedUninstallKeys keys;
    MadeFolders made;
    Decoys decoys;
    // Creates a file that has to survive and enters it with the decoys, which are checked after
    // the deletions.
    const auto keep = [&](const std::wstring& relative) {
        return decoys.Keep(sandbox.Create(relative, Utf8(relative) + " of a program still installed"));
    };
    // Creates a folder that should be offered and gives back the folder, not the file. It is not
    // entered with the decoys, since VetAndDelete is expected to remove it.
    const auto removed = [&](const std::wstring& relative) {
        sandbox.Create(relative + L"\\old.dat", "a removed program's");
        return sandbox.Path(relative);
    };
    // %ProgramFiles% leads to the real folder, so these files cannot lie in the sandbox. The
    // process id keeps test runs that overlap from sharing a folder.
    const std::wstring tallyName = L"Tally " + std::to_wstring(GetCurrentProcessId());
    const std::wstring tally = ShellFolder(CSIDL_PROGRAM_FILES) + tallyName;
    decoys.Keep(made.File(tally + L"\\Eltool\\eltool.exe", "Eltool stays"));
    decoys.Keep(made.File(tally + L"\\Icons\\eltool.ico", "its icon stays"));
    made.File(tally + L"\\Removed\\old.dat", "a removed program's");

    keep(L"Isu Maker\\App\\Uninst.isu");
    keys.Program(Place::Machine32, L"InstallShield_{F1}", L"Isu App",
                 {{L"UninstallString",
                   L"C:\\windows\\IsUninst.exe -f\"" + sandbox.Path(L"Isu Maker\\App\\Uninst.isu") + L"\""}});
    // SystemComponent set to 1 hides a program from Windows' list of installed programs; its files
    // are in use all the same, so its folder must still be held.
    keys.SetDword(Place::Machine32, L"InstallShield_{F1}", L"SystemComponent", 1);
    keep(L"Dll Maker\\App\\tool.dll");
    keys.Program(
        Place::Machine64, L"DllApp", L"Dll App",
        {{L"UninstallString", L"rundll32.exe \"" + sandbox.Path(L"Dll Maker\\App\\tool.dll") + L"\",Uninstall"}});
    keep(L"Exe Maker\\App\\sfview.exe");
    // InstallLocation normally names a folder. Here it names sfview.exe itself, and the folder
    // around that file has to be held.
    keys.Program(Place::Machine64, L"SfView", L"SF Viewer",
                 {{L"InstallLocation", sandbox.Path(L"Exe Maker\\App\\sfview.exe")}});
    // Two values of one key lead to two separate folders, Eltool and Icons. The icon's path also
    // needs its ",0" taken off before it names a file.
    keys.Program(Place::Machine64, L"Eltool", L"Eltool",
                 {{L"InstallLocation", L"%ProgramFiles%\\" + tallyName + L"\\Eltool"},
                  {L"DisplayIcon", L"%ProgramFiles%\\" + tallyName + L"\\Icons\\eltool.ico,0"}});
    keep(L"User Maker\\App Dir\\unins000.exe");
    keys.Program(Place::User, L"UserApp_is1", L"User App",
                 {{L"QuietUninstallString", sandbox.Path(L"User Maker\\App Dir\\unins000.exe") + L" /SILENT"}});
    keep(L"Modify Maker\\setup.exe");
    keep(L"Modify Logs\\setup.log");
    // The log lies outside the program's own folder and is named only in an argument, so reading
    // just the command would leave "Modify Logs" on offer.
    keys.Program(Place::Machine64, L"ModifyApp", L"Modify App",
                 {{L"ModifyPath", L"\"" + sandbox.Path(L"Modify Maker\\setup.exe") + L"\" /modify /log=\"" +
                                      sandbox.Path(L"Modify Logs\\setup.log") + L"\""}});
    keep(L"Source Maker\\Source\\setup.msi");
    keep(L"Own Value Maker\\main.exe");
    // "Inno Setup: App Path" is a value name of the installer's own, which a fixed list of
    // Windows' value names would miss.
    keys.Program(Place::Machine64, L"OwnValues", L"Own Values",
                 {{L"InstallSource", sandbox.Path(L"Source Maker\\Source\\")},
                  {L"Inno Setup: App Path", sandbox.Path(L"Own Value Maker")}});
    // Another user logged on: an expandable value and a list of texts.
    keep(L"Other User\\Expanded\\x.exe");
    keep(L"Other User\\Listed\\y.exe");
    const std::wstring otherUninstall =
        L"S-1-5-21-1-2-3-1002\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Theirs";
    // The display name is what the refusal is expected to quote for both of this user's folders.
    EXPECT_TRUE(machine.users.SetString(otherUninstall, L"DisplayName", L"Their App"));
    EXPECT_TRUE(machine.users.SetString(otherUninstall, L"InstallLocation",
                                        WithTempVariable(sandbox.Path(L"Other User\\Expanded")), REG_EXPAND_SZ));
    // The explicit length of 5 keeps the null after "none". Without it the literal would end at
    // that null, and the first entry would run into the path as "noneC:\...". The result is two
    // entries and the closing empty one.
    const std::vector<BYTE> list =
        TextBytes(std::wstring(L"none\0", 5) + sandbox.Path(L"Other User\\Listed\\y.exe"), true);
    EXPECT_TRUE(
        machine.users.SetValue(otherUninstall, L"Files", REG_MULTI_SZ, list.data(), static_cast<DWORD>(list.size())));

    software::CSoftwareProducts products(store.Path().c_str());
    // The map has to be set before the guard is built from these products, so that the planted
    // keys are what it learns the installed programs from.
    products.SetUninstallKeyMap(keys.Map());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine.Keys());
    // A row holds a folder, the expected refusal and, where given, a text naming what holds it.
    // "Isu Maker" is refused because App inside it is in use, while its other child Removed may
    // go. The short spelling of "Exe Maker\App" must be refused like the long one. The folders
    // from removed() are created while this table is built, after the guard.
    VetAndDelete(guard, {
                            {sandbox.Path(L"Isu Maker\\App"), LeftoverRefusal::OtherProgram, L"\"Isu App\""},
                            {sandbox.Path(L"Isu Maker"), LeftoverRefusal::OtherProgram},
                            {removed(L"Isu Maker\\Removed"), LeftoverRefusal::None},
                            {sandbox.Path(L"Dll Maker\\App"), LeftoverRefusal::OtherProgram, L"\"Dll App\""},
                            {removed(L"Dll Maker\\Removed"), LeftoverRefusal::None},
                            {sandbox.Path(L"Exe Maker\\App"), LeftoverRefusal::OtherProgram, L"\"SF Viewer\""},
                            {sandbox.ShortPath(L"Exe Maker\\App"), LeftoverRefusal::OtherProgram},
                            {tally + L"\\Eltool", LeftoverRefusal::OtherProgram, L"\"Eltool\""},
                            {tally + L"\\Icons", LeftoverRefusal::OtherProgram, L"\"Eltool\""},
                            {tally + L"\\Removed", LeftoverRefusal::None},
                            {sandbox.Path(L"User Maker\\App Dir"), LeftoverRefusal::OtherProgram, L"\"User App\""},
                            {sandbox.Path(L"Modify Maker"), LeftoverRefusal::OtherProgram, L"\"Modify App\""},
                            {sandbox.Path(L"Modify Logs"), LeftoverRefusal::OtherProgram, L"\"Modify App\""},
                            {sandbox.Path(L"Source Maker\\Source"), LeftoverRefusal::OtherProgram, L"\"Own Values\""},
                            {sandbox.Path(L"Own Value Maker"), LeftoverRefusal::OtherProgram, L"\"Own Values\""},
                            {sandbox.Path(L"Other User\\Expanded"), LeftoverRefusal::OtherProgram, L"\"Their App\""},
                            {sandbox.Path(L"Other User\\Listed"), LeftoverRefusal::OtherProgram, L"\"Their App\""},
                            {removed(L"Other User\\Removed"), LeftoverRefusal::None},
                            {removed(L"Removed Tool"), LeftoverRefusal::None},
                        });
    // Comes after VetAndDelete because it checks what the deletions left: a right verdict does not
    // show that a neighbouring file survived.
    decoys.ExpectUntouched();
}

// What Windows runs from keeps its folder whatever the Uninstall keys say:
// COM servers (shell extensions among them) of both views and of a user's
// classes, App Paths, Run keys and scheduled tasks' actions.
TEST(MachineUse, WhatWindowsRunsFromKeepsItsFolder)
{
    const TestSupport::SandboxFolder sandbox;
    const TestSupport::SandboxFolder store;
    const SandboxMachine machine;
    const ScanTest::PlantedUninstallKeys keys;
    Decoys decoys;
    const auto keep = [&](const std::wstring& relative) {
        return decoys.Keep(sandbox.Create(relative, Utf8(relative) + " of what Windows runs"));
    };
    // Relative to a Software key, so the same text serves the machine's classes and, behind a SID
    // and Software, those of a user.
    const std::wstring classes = L"Classes\\CLSID\\";
    // The null name stands for the key's default value, which is where COM keeps a server's path.
    EXPECT_TRUE(machine.software.SetString(classes + L"{11111111-2222-3333-4444-555555555555}\\InprocServer32", nullptr,
                                           keep(L"Shell Ext\\ext.dll")));
    EXPECT_TRUE(machine.software.SetString(classes + L"{22222222-2222-3333-4444-555555555555}\\LocalServer32", nullptr,
                                           L"\"" + keep(L"Com Server\\server.exe") + L"\" /automation"));
    // Written to the 32-bit view only, with a variable in the path; a reader of just the 64-bit
    // view would not see this server.
    EXPECT_TRUE(machine.software.SetString(classes + L"{33333333-2222-3333-4444-555555555555}\\InprocServer32", nullptr,
                                           WithTempVariable(keep(L"Com 32\\x32.dll")), REG_EXPAND_SZ, KEY_WOW64_32KEY));
    const std::wstring currentVersion = L"Microsoft\\Windows\\CurrentVersion\\";
    EXPECT_TRUE(machine.software.SetString(currentVersion + L"App Paths\\apptool.exe", nullptr,
                                           keep(L"App Tool\\apptool.exe")));
    keep(L"App Tool Lib\\lib.dll");
    // The Path value is a list parted by semicolons. It is the only thing naming "App Tool Lib",
    // since the key's default value leads to the other folder.
    EXPECT_TRUE(machine.software.SetString(currentVersion + L"App Paths\\apptool.exe", L"Path",
                                           sandbox.Path(L"App Tool Lib") + L";C:\\windows"));
    // An unquoted command with a space in its folder and an option behind it, again in the 32-bit
    // view. The value's name, Tray, is expected in the refusal.
    EXPECT_TRUE(machine.software.SetString(currentVersion + L"Run", L"Tray",
                                           keep(L"Tray Helper\\tray.exe") + L" -autorun", REG_SZ, KEY_WOW64_32KEY));
    const std::wstring user = L"S-1-5-21-1-2-3-1002\\Software\\";
    EXPECT_TRUE(machine.users.SetString(user + currentVersion + L"RunOnce", L"Once",
                                        L"\"" + keep(L"User Once\\once.exe") + L"\""));
    EXPECT_TRUE(machine.users.SetString(user + classes + L"{44444444-2222-3333-4444-555555555555}\\InprocServer32",
                                        nullptr, keep(L"User Ext\\user.dll")));
    // The scheduler writes UTF-16 with its mark; a task of a tool's own in UTF-8, its entities escaped.
    const std::wstring task = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task><Actions Context=\"Author\"><Exec>"
                              L"<Command>\"" +
                              keep(L"Task Runner\\run.exe") + L"\"</Command><Arguments>--data \"" +
                              sandbox.Path(L"Task Data") + L"\"</Arguments><WorkingDirectory>" +
                              sandbox.Path(L"Task Work") + L"</WorkingDirectory></Exec></Actions></Task>";
    // Task Data is named only in the action's arguments and Task Work only as its working
    // directory, so each shows that its element is read besides the command.
    keep(L"Task Data\\data.db");
    keep(L"Task Work\\work.tmp");
    // The two bytes are the little-endian byte order mark. The text follows as raw bytes with an
    // explicit length, because each plain letter in UTF-16 has a zero byte that would end a C
    // string.
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(task.c_str()), task.size() * sizeof(wchar_t));
    // The file's place below the tasks folder gives the task its name: Vendor\Updater is reported
    // as "\Vendor\Updater".
    machine.tasks.Create(L"Vendor\\Updater", utf16);
    const std::wstring tomAndJerry = keep(L"Tom & Jerry\\tj.exe");
    std::wstring escaped = tomAndJerry;
    // A bare ampersand is not allowed in XML text, so the file says "Tom &amp; Jerry". The reader
    // has to turn it back, or the path would not match the folder on the disk.
    escaped.replace(escaped.find(L'&'), 1, L"&amp;");
    machine.tasks.Create(L"Tom",
                         "<Task><Actions><Exec><Command>" + Utf8(escaped) + "</Command></Exec></Actions></Task>");
    // "Tray Helper Old" starts with the name of a folder in use. Comparing paths as plain text
    // prefixes would hold it too; a match has to end at a whole folder name.
    const std::wstring removed[] = {L"Removed Ext", L"Removed Task", L"Tray Helper Old"};
    for (const std::wstring& folder : removed)
        sandbox.Create(folder + L"\\old.dat", "a removed program's");

    software::CSoftwareProducts products(store.Path().c_str());
    products.SetUninstallKeyMap(keys.Map());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine.Keys());
    // The texts in the third column tell the sources apart: a COM server by its class id, App
    // Paths by its key, Run and RunOnce by the value's name, and a task by its path.
    VetAndDelete(guard, {
                            {sandbox.Path(L"Shell Ext"), LeftoverRefusal::OtherProgram,
                             L"COM server {11111111-2222-3333-4444-555555555555}"},
                            {sandbox.Path(L"Com Server"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"Com 32"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"App Tool"), LeftoverRefusal::OtherProgram, L"App Paths key apptool.exe"},
                            {sandbox.Path(L"App Tool Lib"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"Tray Helper"), LeftoverRefusal::OtherProgram, L"Run value \"Tray\""},
                            {sandbox.Path(L"User Once"), LeftoverRefusal::OtherProgram, L"RunOnce value \"Once\""},
                            {sandbox.Path(L"User Ext"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"Task Runner"), LeftoverRefusal::OtherProgram,
                             L"scheduled task \"\\Vendor\\Updater\""},
                            {sandbox.Path(L"Task Data"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"Task Work"), LeftoverRefusal::OtherProgram},
                            {sandbox.Path(L"Tom & Jerry"), LeftoverRefusal::OtherProgram, L"\"\\Tom\""},
                            {sandbox.Path(L"Removed Ext"), LeftoverRefusal::None},
                            {sandbox.Path(L"Removed Task"), LeftoverRefusal::None},
                            {sandbox.Path(L"Tray Helper Old"), LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}

// The folders Windows ships in Program Files and Common Files are Windows'
// with all inside them, though no key names them and a removed program's
// key may spell them; a removed program's folder beside them goes.
TEST(MachineUse, WindowsOwnFoldersInProgramFilesAreNeverOffered)
{
    const TestSupport::SandboxFolder store;
    MadeFolders made;
    Decoys decoys;
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring commonFiles = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    // Wine's files where its prefix has them, made for the test where it lacks them.
    const auto windowsFile = [&](const std::wstring& file) {
        // A file that is already there is left as it is, and only a missing one is made. Either
        // way it becomes a decoy, so changes to Windows' own files would be noticed too.
        if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
            made.File(file, "Windows' own");
        return decoys.Keep(file);
    };
    windowsFile(programFiles + L"Internet Explorer\\iexplore.exe");
    windowsFile(programFiles + L"Windows NT\\Accessories\\wordpad.exe");
    windowsFile(programFiles + L"Windows Media Player\\wmplayer.exe");
    windowsFile(commonFiles + L"System\\ado\\msado15.dll");
    windowsFile(commonFiles + L"System\\Ole DB\\oledb32.dll");
    windowsFile(commonFiles + L"microsoft shared\\ink\\tip.dll");
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
    made.File(programFiles + L"Removed Tool " + suffix + L"\\old.dat", "a removed program's");
    made.File(commonFiles + L"Removed Shared " + suffix + L"\\old.dll", "a removed program's");

    software::CSoftwareProducts products(store.Path().c_str());
    const ScanTest::PlantedUninstallKeys keys;
    // No program is planted in these keys, so the refusals below have to come from the folders
    // themselves and not from an Uninstall key.
    products.SetUninstallKeyMap(keys.Map());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    // Windows' folders are only vetted: a guard that let them through must
    // not take the prefix's own files with it.
    const std::pair<std::wstring, const wchar_t*> windows[] = {
        {programFiles + L"Internet Explorer\\", L"Windows' own folder"},
        {programFiles + L"Windows NT\\.\\", nullptr},
        {programFiles + L"Windows NT\\Accessories", nullptr},
        {ShortForm(programFiles + L"Windows Media Player"), nullptr},
        {commonFiles + L"System", nullptr},
        {commonFiles + L"System\\ado", nullptr},
        {commonFiles + L"microsoft shared", nullptr},
        {commonFiles + L"Microsoft Shared\\ink", nullptr},
    };
    for (const auto& [folder, heldBy] : windows)
    {
        const LeftoverVerdict verdict = guard.Vet(folder);
        // SystemFolder is asked for, not just any refusal: OtherProgram would mean that some
        // program's entry happened to hold the folder, and the protection would be gone along with
        // that entry.
        EXPECT_EQ(verdict.refusal, LeftoverRefusal::SystemFolder)
            << Utf8(folder) << ": " << Utf8(RefusalName(verdict.refusal));
        if (heldBy != nullptr)
        {
            EXPECT_NE(verdict.heldBy.find(heldBy), std::wstring::npos) << Utf8(verdict.heldBy);
        }
    }
    // Only the two folders made by this test go through the deleting check. They lie directly
    // beside Windows' own, which shows that Program Files and Common Files are not held as a
    // whole.
    VetAndDelete(guard, {
                            {programFiles + L"Removed Tool " + suffix, LeftoverRefusal::None},
                            {commonFiles + L"Removed Shared " + suffix, LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}
