// Which leftover folders may be offered at all: never a drive, a link, a
// folder Windows, the user, another user or another program depends on, nor
// one of ours; and what the registry says is still installed, hidden
// programs, services, drivers, Windows Installer's components and counted
// shared files included, and a maker's shared folders. The linked tree is planted from the Linux side
// (fixtures/leftover-links.txt).
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/RemoveDir.h"
#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/ShellFolders.h"
#include "tests/modules/appremover/LeftoverFixture.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <map>

using namespace appremover;
using namespace LeftoverTest;
using ScanTest::Place;

namespace
{
// Ends in a backslash so that a case appends the rest of its path directly. The last three rows of
// the first test need this tree in place; a missing folder is expected to give NotThere instead.
constexpr wchar_t kFixture[] = L"C:\\leftover-fixture\\";

} // namespace

// Fills GuardFolders by hand instead of asking the machine, so a refusal can be traced to one
// folder planted here. The later tests go through ForMachine, which gathers the folders and uses
// itself.
TEST(LeftoverGuard, RefusesRootsShellFoldersOtherProgramsAndLinks)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring shell = sandbox.CreateFolder(L"profile\\Documents");
    // Plays two parts below: a shell folder that must be refused itself, and the root under which
    // a leftover counts as user data.
    const std::wstring appData = sandbox.CreateFolder(L"profile\\AppData\\Roaming");
    const std::wstring other = sandbox.CreateFolder(L"Vendor\\Other");
    const std::wstring system = sandbox.CreateFolder(L"Win\\Fonts");
    const std::wstring own = sandbox.CreateFolder(L"Maker\\Product\\user data");
    // Sits beside Other on purpose. The parent Vendor has to stay because of Other, while this
    // sibling has to be let through.
    sandbox.CreateFolder(L"Vendor\\Removed");
    sandbox.CreateFolder(L"profile\\AppData\\Roaming\\Removed");
    GuardFolders folders;
    folders.shell = {shell, appData};
    folders.system = {sandbox.Path(L"Win")};
    folders.own = {sandbox.Path(L"Maker\\Product")};
    // Holder turns the description into what Add expects as the path's owner. The kind Program is
    // what makes the verdict OtherProgram; the tests for counted files expect FileInUse.
    folders.use.Add(other, folders.use.Holder(L"the program \"Other\""), UseKind::Program);
    // Decides the userData flag, not a refusal: Removed below this folder is expected with no
    // refusal and userData true, while Vendor\Removed gets the same refusal value and false.
    folders.userAppData = appData;
    const LeftoverGuard guard(folders);
    // The flag is compared for refused folders as well, so a row has to state it even where
    // nothing will be offered.
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
        bool userData;
    };
    const Case cases[] = {
        {L"C:\\", LeftoverRefusal::DriveRoot, false},
        {sandbox.Path(L"missing"), LeftoverRefusal::NotThere, false},
        {shell, LeftoverRefusal::ShellFolder, false},
        {sandbox.Path(L"profile"), LeftoverRefusal::ShellFolder, false},
        {appData, LeftoverRefusal::ShellFolder, false},
        {sandbox.Path(L"Vendor"), LeftoverRefusal::OtherProgram, false},
        {other, LeftoverRefusal::OtherProgram, false},
        {sandbox.Path(L"Win"), LeftoverRefusal::SystemFolder, false},
        {system, LeftoverRefusal::SystemFolder, false},
        {sandbox.Path(L"Maker"), LeftoverRefusal::OwnFolder, false},
        {sandbox.Path(L"Maker\\Product"), LeftoverRefusal::OwnFolder, false},
        {own, LeftoverRefusal::OwnFolder, false},
        {sandbox.ShortPath(L"Maker\\Product\\user data"), LeftoverRefusal::OwnFolder, false},
        {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None, false},
        {sandbox.Path(L"profile\\AppData\\Roaming\\Removed"), LeftoverRefusal::None, true},
        {std::wstring(kFixture) + L"linked-leftover", LeftoverRefusal::ReparsePoint, false},
        {std::wstring(kFixture) + L"leftover\\app\\dirlink\\deeper", LeftoverRefusal::ReparsePoint, false},
        {std::wstring(kFixture) + L"leftover\\app", LeftoverRefusal::None, false},
    };
    for (const Case& test : cases)
    {
        // This test vets without deleting, so the order of the rows has no influence on the
        // results.
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
        EXPECT_EQ(verdict.userData, test.userData) << Utf8(test.folder);
    }
}

// Every system and shared folder a removed program's folder value can name,
// by the machine's own places, in long and short spelling; and ours.
TEST(LeftoverGuard, TheMachinesSystemSharedAndOwnFoldersAreNeverOffered)
{
    // Becomes the products' store below and is expected back as OwnFolder. The folder inTemp is
    // created the same way but never handed to the products, and a folder inside it is let
    // through.
    const TestSupport::SandboxFolder store;
    const TestSupport::SandboxFolder inTemp;
    // Created inside the program folder, to check that a folder below the installation gets the
    // same answer as the installation itself.
    const TestSupport::SandboxFolder inInstallation(TestSupport::ProgramFolder());
    // Declared before the folders it makes and destroyed at the end of the test, so what Ensure
    // adds to the machine exists for the whole vetting and is taken away afterwards.
    MadeFolders made;
    // The paths come back with a closing backslash, which is why names are appended to them
    // without one.
    const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
    const std::wstring programData = ShellFolder(CSIDL_COMMON_APPDATA);
    const std::wstring commonFiles = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring commonFiles32 = ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86);
    // Made if absent, because the loop below insists on each folder being there before it is
    // vetted.
    const std::wstring userPrograms = made.Ensure(ShellFolder(CSIDL_LOCAL_APPDATA) + L"Programs");
    const std::wstring ours = made.Ensure(programData + L"Corvanti\\Altivo");
    // Windows' own data keeps no Uninstall key to protect it.
    const std::wstring machineKeys = made.Ensure(programData + L"Microsoft\\Crypto\\RSA\\MachineKeys");
    // Lies below the roaming application data, a place where leftovers are normally offered, yet
    // it has to be refused as a system folder.
    const std::wstring userKeys = made.Ensure(ShellFolder(CSIDL_APPDATA) + L"Microsoft\\Protect");
    // The test installation is a link into the build: refused as a link before it is refused as ours.
    const std::wstring installationEntry =
        TestSupport::ProgramFolder().substr(0, TestSupport::ProgramFolder().size() - 1);
    const bool linkedInstallation = (GetFileAttributesW(installationEntry.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Vet reports a single reason, so the expectation depends on how the installation was set up.
    // It is used for the program folder and for the folder created inside it, since a link in the
    // path counts for what lies behind it too.
    const LeftoverRefusal installation =
        linkedInstallation ? LeftoverRefusal::ReparsePoint : LeftoverRefusal::OwnFolder;
    software::CSoftwareProducts products(store.Path().c_str());
    // Called without the second argument, so no key is redirected to a planted one as in the later
    // tests. The subject here is the machine's own folders.
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
    };
    // Under ProgramData the reason changes with depth: the folder itself and Microsoft are
    // ShellFolder, the MachineKeys folder further down is SystemFolder, and Corvanti, the parent
    // of our own data, is OwnFolder. Where a folder has no 8.3 name, ShortForm returns the long
    // path and its row simply repeats the one before.
    const Case cases[] = {
        {windows, LeftoverRefusal::SystemFolder},
        {windows + L"Fonts", LeftoverRefusal::SystemFolder},
        {ShortForm(windows + L"Fonts"), LeftoverRefusal::SystemFolder},
        {windows + L"SysWOW64", LeftoverRefusal::SystemFolder},
        {windows + L"WinSxS", LeftoverRefusal::SystemFolder},
        {windows + L"System32\\drivers", LeftoverRefusal::SystemFolder},
        {ShellFolder(CSIDL_PROGRAM_FILES), LeftoverRefusal::ShellFolder},
        {commonFiles, LeftoverRefusal::ShellFolder},
        {ShortForm(commonFiles), LeftoverRefusal::ShellFolder},
        {commonFiles32, LeftoverRefusal::ShellFolder},
        {userPrograms, LeftoverRefusal::ShellFolder},
        {ShellFolder(CSIDL_LOCAL_APPDATA), LeftoverRefusal::ShellFolder},
        {ShellFolder(CSIDL_PROFILE), LeftoverRefusal::ShellFolder},
        {L"C:\\users", LeftoverRefusal::ShellFolder},
        {L"C:\\users\\Public", LeftoverRefusal::ShellFolder},
        {programData, LeftoverRefusal::ShellFolder},
        {programData + L"Microsoft", LeftoverRefusal::ShellFolder},
        {machineKeys, LeftoverRefusal::SystemFolder},
        {ShortForm(machineKeys), LeftoverRefusal::SystemFolder},
        {userKeys, LeftoverRefusal::SystemFolder},
        {ours, LeftoverRefusal::OwnFolder},
        {programData + L"Corvanti", LeftoverRefusal::OwnFolder},
        {TestSupport::ProgramFolder(), installation},
        {inInstallation.Path(), installation},
        {store.Path(), LeftoverRefusal::OwnFolder},
        {inTemp.CreateFolder(L"Removed Tool"), LeftoverRefusal::None},
    };
    for (const Case& test : cases)
    {
        // A missing folder would come back as NotThere and hide what the row is about. The
        // assertion ends the test at that point and names the folder.
        ASSERT_TRUE(IsFolder(test.folder)) << Utf8(test.folder) << " is not in the prefix";
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
    }
}

// A removed program's folder value pointing at a folder the scan's list does
// not know: a hidden program's (a system component, an update, a key without
// a name; each view and the user hive), a service's or a driver's. Only the
// removed program's own folder is offered, and the files of all others stay.
TEST(LeftoverGuard, HiddenProgramsServicesAndDriversKeepTheirFoldersAndTheirFiles)
{
    const TestSupport::SandboxFolder sandbox;
    const TestSupport::SandboxFolder store;
    const ScanTest::PlantedUninstallKeys keys;
    const TestSupport::RegistrySandbox services;
    std::map<std::wstring, std::string> decoys;
    // Plants a keep.dat with known text in the named folder, remembers the text under the file's
    // full path, and returns the folder without a closing backslash, so callers can append a file
    // name to it.
    auto folder = [&](const std::wstring& name) {
        const std::wstring file = sandbox.Create(L"Vendor\\" + name + L"\\keep.dat", Utf8(name) + " stays");
        decoys[file] = Utf8(name) + " stays";
        return sandbox.Path(L"Vendor\\" + name);
    };
    const std::wstring component = folder(L"Component");
    // The location is stored with quotes around it, which have to come off before it can be
    // compared with a folder.
    keys.Set(Place::Machine64, L"{Component}", L"InstallLocation", L"\"" + component + L"\"");
    // Marks the entry as a system component, which hides it from the list of programs although it
    // has a name and a location.
    keys.SetDword(Place::Machine64, L"{Component}", L"SystemComponent", 1);
    keys.Set(Place::Machine64, L"{Component}", L"DisplayName", L"Component");
    const std::wstring update = folder(L"Update");
    // No DisplayName and no InstallLocation: the folder can be learned solely from the command, by
    // taking the quoted part, dropping /quiet and leaving off remove.exe. The file does not exist
    // on disk, so the path has to count even so.
    keys.Set(Place::Machine32, L"KB4012345", L"UninstallString", L"\"" + update + L"\\remove.exe\" /quiet");
    const std::wstring nameless = folder(L"Nameless");
    // The single value of this key is an icon. The part from the comma on selects an icon within
    // the file and is no part of the path, so tool.exe has to be separated from it before its
    // folder is known.
    keys.Set(Place::User, L"Nameless", L"DisplayIcon", nameless + L"\\tool.exe,-101");
    const std::wstring service = folder(L"Web Service");
    // The command below has no quotes and a space inside the folder's name, so by its text alone
    // the program could end after "Web" or after "svc.exe". Here the file really exists, unlike
    // the other programs these keys name.
    sandbox.Create(L"Vendor\\Web Service\\svc.exe", "MZ");
    services.SetString(L"WebSvc", L"ImagePath", service + L"\\svc.exe -k run", REG_EXPAND_SZ);
    const std::wstring driver = folder(L"Driver");
    services.SetString(L"Drv", L"ImagePath", L"\\??\\" + driver + L"\\drv.sys");
    const std::wstring hosted = folder(L"Hosted");
    // This service has no ImagePath of its own; the folder appears solely in ServiceDll, one key
    // further down, under Parameters. Reading just the service's own key would miss it.
    services.SetString(L"Hosted\\Parameters", L"ServiceDll", hosted + L"\\hosted.dll");
    const std::wstring removed = sandbox.Create(L"Vendor\\Removed\\old.dat", "the leftover");

    software::CSoftwareProducts products(store.Path().c_str());
    // Puts the planted Uninstall keys in place of the usual ones. It has to happen before
    // ForMachine, which is given the products to read from.
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    // Redirects the services key alone; the other members of MachineKeys keep the values they
    // start with.
    machine.services = {services.Root(), services.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    struct Case
    {
        std::wstring folder;
        LeftoverRefusal refusal;
    };
    // The six planted folders must all be refused, and Vendor with them because it contains them.
    // If one were let through, the loop would delete it and the comparison at the end would fail
    // as well.
    const Case cases[] = {
        {component, LeftoverRefusal::OtherProgram},
        {update, LeftoverRefusal::OtherProgram},
        {nameless, LeftoverRefusal::OtherProgram},
        {service, LeftoverRefusal::OtherProgram},
        {driver, LeftoverRefusal::OtherProgram},
        {hosted, LeftoverRefusal::OtherProgram},
        {sandbox.Path(L"Vendor"), LeftoverRefusal::OtherProgram},
        {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None},
    };
    // Whatever the guard lets through is removed, as Delete would.
    for (const Case& test : cases)
    {
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal) << Utf8(test.folder) << ": " << Utf8(RefusalName(verdict.refusal));
        if (verdict.refusal == LeftoverRefusal::None)
        {
            // Deletes the folder as the verdict spells it, not as the case does, because that is
            // the path the guard actually vetted.
            EXPECT_TRUE(RemoveDir(verdict.folder)) << Utf8(test.folder);
        }
    }
    // Checked apart from the loop: had the guard refused this folder too, nothing would have been
    // deleted and the comparison below would pass without proving anything.
    EXPECT_FALSE(IsFolder(sandbox.Path(L"Vendor\\Removed")));
    for (const auto& [file, bytes] : decoys)
        EXPECT_EQ(TestSupport::ReadWholeFile(file), bytes) << Utf8(file);
}

// A path in use is compared name by name with the folder's long and 8.3
// names, in the spellings Windows accepts; a maker's name as people write it.
TEST(LeftoverGuard, PathsInUseAndMakersNamesAreReadAsWindowsAndPeopleWriteThem)
{
    // Both forms are given by hand and end in a backslash. The comparison works on these strings,
    // so the folder does not have to exist on the machine.
    const std::wstring folder = L"C:\\Program Files\\Vectorium\\";
    const std::wstring shortFolder = L"C:\\PROGRA~1\\VECTOR~1\\";
    // Each part of a path may match by its long or its short name, so PROGRA~1\Vectorium counts as
    // inside. Whole names are compared, not beginnings of text: "Vectorium Shared" and "Vectoriu"
    // are outside. Dots are resolved first, which puts Other\..\Vectorium\vrt.dll inside and
    // Vectorium\..\vrt.dll outside. A path above the folder, one without a drive and an empty one
    // hold nothing.
    const std::pair<std::wstring, bool> spellings[] = {
        {L"C:\\Program Files\\Vectorium\\vrt.dll", true},
        {L"c:\\program files\\VECTORIUM\\bin\\vrt.dll", true},
        {L"C:\\PROGRA~1\\Vectorium\\vrt.dll", true},
        {L"C:\\Program Files\\VECTOR~1\\vrt.dll", true},
        {L"C:\\Program Files\\Vectorium\\", true},
        {L"C:\\Program Files\\Vectorium", true},
        {L"C:\\Program Files\\Vectorium.\\vrt.dll", true},
        {L"C:\\Program Files\\Other\\..\\Vectorium\\vrt.dll", true},
        {L"C:/Program Files/Vectorium/vrt.dll", true},
        {L"\\\\?\\C:\\Program Files\\Vectorium\\vrt.dll", true},
        {L"C:\\Program Files\\\\Vectorium\\vrt.dll", true},
        {L"C:\\Program Files\\Vectorium Shared\\vrt.dll", false},
        {L"C:\\Program Files\\Vectoriu\\vrt.dll", false},
        {L"C:\\Program Files\\vrt.dll", false},
        {L"C:\\Program Files\\", false},
        {L"D:\\Program Files\\Vectorium\\vrt.dll", false},
        {L"C:\\Program Files\\Vectorium\\..\\vrt.dll", false},
        {L"Program Files\\Vectorium\\vrt.dll", false},
        {L"", false},
    };
    for (const auto& [path, inside] : spellings)
    {
        // A new MachineUse for each spelling, so that a hit can come from this one path and not
        // from an earlier row.
        MachineUse use;
        use.Add(path, use.Holder(L"the program \"Vectorium\""), UseKind::Counted);
        const std::optional<UseIndex::Hit> hit = UseIndex(use).Held(folder, shortFolder);
        EXPECT_EQ(hit.has_value(), inside) << Utf8(path);
        if (hit)
        {
            EXPECT_EQ(hit->holder, L"the program \"Vectorium\"");
        }
    }
    // Without an 8.3 form only the long names count; a program's path is told before a counted one.
    MachineUse use;
    // The counted path is added first and the program's second. The check on the whole folder
    // therefore shows that the kind decides which holder is told, not the order of adding.
    use.Add(L"C:\\PROGRA~1\\Vectorium\\vrt.dll", use.Holder(L"SharedDLLs"), UseKind::Counted);
    use.Add(L"C:\\Program Files\\Vectorium\\bin\\", use.Holder(L"the service \"vrt\""), UseKind::Program);
    const UseIndex index(use);
    // With an empty short form the folder is still found by its long names. The path in use is the
    // folder bin itself, not a file in it, and vrt.dll one level up does not count. Going through
    // value_or lets a miss reach the comparison instead of reading an empty optional.
    EXPECT_EQ(index.Held(L"C:\\Program Files\\Vectorium\\bin\\", L"").value_or(UseIndex::Hit{}).holder,
              L"the service \"vrt\"");
    EXPECT_EQ(index.Held(L"C:\\Program Files\\Vectorium\\", L"C:\\PROGRA~1\\VECTOR~1\\").value_or(UseIndex::Hit{}).kind,
              UseKind::Program);
    // Neither path lies in lib: one is a file directly in Vectorium, the other the neighbouring
    // folder bin. Being inside the same parent does not make a folder held.
    EXPECT_FALSE(index.Held(L"C:\\Program Files\\Vectorium\\lib\\", L"C:\\PROGRA~1\\VECTOR~1\\lib\\").has_value());

    // The two functions differ in what may follow the maker's name. "Quillworks Notes" starts with
    // "Quillworks" but is a product's folder, so the second answers true and the first false. In
    // this table a name that is the maker's also starts with it.
    struct MakerCase
    {
        std::wstring name;
        std::wstring maker;
        bool makers;   // IsMakersName
        bool startsSo; // StartsWithMakersName
    };
    // Case, spaces and punctuation make no difference, so "Quill Works" equals "QuillWorks, Inc.".
    // Company forms and words such as "Software" may be missing on either side: "Westwind" matches
    // "Westwind Software Inc". What is left must still be a name, so "Inc" alone, "..." and an
    // empty maker match nothing. "Quill" against "Quillworks" fails too, because a folder's name
    // that merely begins the maker's name is not enough.
    const MakerCase makers[] = {
        {L"Quillworks", L"Quillworks Software GmbH", true, true},
        {L"quillworks", L"QUILLWORKS", true, true},
        {L"QuillWorks", L"Quill Works Ltd.", true, true},
        {L"Quill Works", L"QuillWorks, Inc.", true, true},
        {L"Quillworks Software", L"Quillworks Software GmbH", true, true},
        // Company forms on the folder's side too, and letters with their marks.
        {L"Quillworks Inc", L"Quillworks", true, true},
        {L"Quillworks GmbH", L"Quillworks", true, true},
        {L"Quillworks Inc.", L"Quillworks Software GmbH", true, true},
        {L"Westwind Software Inc", L"Westwind Software", true, true},
        {L"Westwind Software, LLC", L"Westwind Software Co. KG", true, true},
        {L"Westwind S.A.", L"WESTWIND SA", true, true},
        {L"Westwind", L"Westwind Software Inc", true, true},
        {L"Societe Generale", L"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale", true, true},
        {L"Buro Werk", L"B\u00fcro-Werk GmbH & Co. KG", true, true},
        // Decoys: a product's folder, a shorter or other name, a form alone.
        {L"Quillworks Shared", L"Quillworks Software GmbH", false, true},
        {L"Quillworks Notes", L"Quillworks", false, true},
        {L"Quillworks Notes Inc", L"Quillworks", false, true},
        {L"Quill", L"Quillworks", false, false},
        {L"Quill Inc", L"Quillworks Inc", false, false},
        {L"Quillwork Tools", L"Quillworks", false, false},
        {L"Inc", L"Quillworks Inc", false, false},
        {L"Ostrava", L"Vectorium", false, false},
        {L"Quillworks", L"", false, false},
        {L"...", L"...", false, false},
    };
    for (const MakerCase& test : makers)
    {
        EXPECT_EQ(IsMakersName(test.name, test.maker), test.makers) << Utf8(test.name) << " / " << Utf8(test.maker);
        EXPECT_EQ(StartsWithMakersName(test.name, test.maker), test.startsSo)
            << Utf8(test.name) << " / " << Utf8(test.maker);
    }
}

// Windows Installer's components (every account's, any key path form), its
// folder list and SharedDLLs' counts (any count type, names with variables)
// keep the folders of their files, though no Uninstall key names those
// folders; a removed program's own folder beside them goes, and so does a
// folder whose file no one counts any more.
TEST(LeftoverGuard, FilesWindowsCountsAsInUseKeepEveryFolderHoldingThem)
{
    const TestSupport::SandboxFolder sandbox;
    const TestSupport::SandboxFolder store;
    // Each sandbox takes the part of one key the guard reads. They are separate so that a folder
    // is held by the source its row is meant to test and by no other.
    const TestSupport::RegistrySandbox installer(HKEY_LOCAL_MACHINE);
    const TestSupport::RegistrySandbox folderList(HKEY_LOCAL_MACHINE);
    const TestSupport::RegistrySandbox shared(HKEY_LOCAL_MACHINE);
    const TestSupport::RegistrySandbox services;
    Decoys decoys;
    // Creates the file and registers it as a decoy in one step, so it is suited to folders that
    // must stay. Files of folders meant to be deleted are created through the sandbox directly.
    auto file = [&](const std::wstring& relative) {
        return decoys.Keep(sandbox.Create(L"Vendor\\" + relative, Utf8(relative) + " stays"));
    };
    // Builds a component as the Installer stores it: a key per component below the account,
    // holding a value named by the product with the key path as its data. The product is written
    // in the packed form, with its characters rearranged: A0E7D1C6 at the start, read backwards,
    // is the 6C1D7E0A that begins the name expected in the first row's heldBy.
    auto component = [&](const std::wstring& account, const std::wstring& id, const std::wstring& keyPath) {
        EXPECT_TRUE(
            installer.SetString(account + L"\\Components\\" + id, L"A0E7D1C625B3F8E4A914D2C7B5E0F831", keyPath));
    };
    const std::wstring runtime = file(L"Runtime\\vrt.dll");
    component(L"S-1-5-18", L"4D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", runtime);
    file(L"Engine Files\\engine.dll");
    // The key path is recorded in 8.3 names while the row below asks for the long folder name, so
    // the two have to be matched across spellings.
    component(L"S-1-5-18", L"5D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", sandbox.ShortPath(L"Vendor\\Engine Files\\engine.dll"));
    const std::wstring counted = file(L"Shared Tools\\tools.dll");
    component(L"S-1-5-18", L"6D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", counted.substr(0, 1) + L"?" + counted.substr(2));
    file(L"Data Store\\store.dat");
    // Here the key path is a folder, not a file. The folder itself has to count as in use,
    // although no file name is left over to cut off.
    component(L"S-1-5-18", L"7D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", sandbox.Path(L"Vendor\\Data Store\\"));
    file(L"Per User\\user.dll");
    component(L"S-1-5-21-1-2-3-1001", L"8D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5",
              sandbox.Path(L"Vendor\\Per User\\.\\user.dll"));
    // A registry value for a key path, of a product whose package is gone: nothing to place, nothing lost.
    component(L"S-1-5-18", L"9D2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", L"02:\\SOFTWARE\\Vendor\\Settings\\");
    // An empty key path has to hold nothing. If it counted as lying in a folder, the rows that
    // expect None would be refused.
    component(L"S-1-5-18", L"AD2C0F3AB6E5D7C4E8F9A0B1C2D3E4F5", L"");
    // The Installer's list of the folders it keeps names each in a value's name.
    file(L"Listed\\listed.dat");
    // The folder is the value's name and the data is empty, so a reader that looked at the data
    // would find nothing.
    EXPECT_TRUE(folderList.SetString(L"", sandbox.Path(L"Vendor\\Listed\\").c_str(), L""));
    // SharedDLLs as installers and people write it: counts of every type, names with variables.
    const auto count = [&](const std::wstring& name, DWORD type, const std::vector<BYTE>& bytes) {
        EXPECT_TRUE(shared.SetValue(L"", name.c_str(), type, bytes.data(), static_cast<DWORD>(bytes.size())));
    };
    // Gives the text as the registry stores it, in UTF-16 with its terminator: "3" becomes (1 + 1)
    // * 2 = 4 bytes.
    const auto text = [](const wchar_t* number) {
        const std::wstring value = number;
        const auto* bytes = reinterpret_cast<const BYTE*>(value.c_str());
        return std::vector<BYTE>(bytes, bytes + (value.size() + 1) * sizeof(wchar_t));
    };
    // The lowest byte comes first, so 1, 0, 0, 0 is a count of one. The next line stores a two in
    // eight bytes the same way.
    count(file(L"Counted\\counted.dll"), REG_DWORD, {1, 0, 0, 0});
    count(file(L"Quad\\quad.dll"), REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0});
    count(file(L"Text\\text.dll"), REG_SZ, text(L"3"));
    count(file(L"Bytes\\bytes.dll"), REG_BINARY, {1, 0, 0, 0});
    // The text is no number. The folder is still expected to be refused: a count that cannot be
    // read is taken as in use, because wrongly keeping a folder costs less than deleting a file
    // something needs.
    count(file(L"Unreadable\\unreadable.dll"), REG_SZ, text(L"many"));
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
    // The name written below is formed by cutting off the temp path, which is right only if the
    // sandbox lies under it. The assertion stops the test if it does not.
    ASSERT_EQ(sandbox.Path().rfind(std::wstring(temp, tempLength), 0), 0u) << Utf8(sandbox.Path());
    const std::wstring expanded = file(L"Expanded\\expanded.dll");
    count(L"%TEMP%\\" + expanded.substr(tempLength), REG_DWORD, {1, 0, 0, 0});
    // A count of zero, here and in the next two lines as a number, a text and eight bytes, means
    // that nothing uses the file any more. The entry is still present, so its mere existence must
    // not protect the folder.
    count(sandbox.Create(L"Vendor\\Uncounted\\old.dll", "no one uses it"), REG_DWORD, {0, 0, 0, 0});
    count(sandbox.Create(L"Vendor\\Uncounted Text\\old.dll", "no one uses it"), REG_SZ, text(L"0"));
    count(sandbox.Create(L"Vendor\\Uncounted Quad\\old.dll", "no one uses it"), REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0});
    sandbox.Create(L"Vendor\\Removed\\old.dat", "the leftover");

    software::CSoftwareProducts products(store.Path().c_str());
    // Left empty on purpose: with no planted Uninstall entry naming a folder, the refusals have to
    // come from the four keys redirected below.
    const ScanTest::PlantedUninstallKeys keys;
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    machine.services = {services.Root(), services.Path()};
    machine.installerUserData = {installer.Root(), installer.Path()};
    machine.installerFolders = {folderList.Root(), folderList.Path()};
    machine.sharedDlls = {shared.Root(), shared.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    VetAndDelete(guard, {
                            {sandbox.Path(L"Vendor\\Runtime"), LeftoverRefusal::FileInUse,
                             L"{6C1D7E0A-3B52-4E8F-9A41-2D7C5B0E8F13}"},
                            {sandbox.Path(L"Vendor\\.\\Runtime\\"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Engine Files"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Shared Tools"), LeftoverRefusal::FileInUse},
                            {sandbox.ShortPath(L"Vendor\\Shared Tools"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Data Store"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Per User"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Listed"), LeftoverRefusal::FileInUse, L"Installer\\Folders"},
                            {sandbox.Path(L"Vendor\\Counted"), LeftoverRefusal::FileInUse, L"SharedDLLs"},
                            {sandbox.Path(L"Vendor\\Quad"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Text"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Bytes"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Unreadable"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Expanded"), LeftoverRefusal::FileInUse},
                            {sandbox.Path(L"Vendor\\Uncounted"), LeftoverRefusal::None},
                            {sandbox.Path(L"Vendor\\Uncounted Text"), LeftoverRefusal::None},
                            {sandbox.Path(L"Vendor\\Uncounted Quad"), LeftoverRefusal::None},
                            {sandbox.Path(L"Vendor\\Removed"), LeftoverRefusal::None},
                        });
    // Has to come after the vetting, which did the deleting. It covers the files kept through the
    // helper above, not the four folders that were meant to go.
    decoys.ExpectUntouched();
}

// Another user's profile is someone else's whatever a removed program's key
// says: refused with everything inside and above it, wherever the profile
// list puts it, and so are the Default and Public profiles and any folder
// right below the folder of the profiles. The user's own leftovers still go.
TEST(LeftoverGuard, OtherUsersProfilesAndEverythingInThemAreNeverOffered)
{
    // Directly below the drive, away from the folder of the profiles, so the profile planted here
    // can be recognised by its entry in the list and not by where it lies.
    const TestSupport::SandboxFolder elsewhere(L"C:\\");
    // Lies right below the folder of the profiles and gets no entry in the list. Its place alone
    // has to be enough for a refusal.
    const TestSupport::SandboxFolder belowUsers(L"C:\\users");
    const TestSupport::SandboxFolder inTemp;
    const TestSupport::SandboxFolder store;
    const TestSupport::RegistrySandbox list(HKEY_LOCAL_MACHINE);
    MadeFolders made;
    Decoys decoys;
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    // An empty path would make the profile's own entry and its row below meaningless, so the test
    // stops here.
    ASSERT_FALSE(profile.empty());
    // The list as Windows keeps it: folders with variables, the user's own among them.
    const std::wstring drive = elsewhere.Path().substr(0, 2);
    const std::wstring other = elsewhere.Path(L"Profiles\\carol smith\\");
    // Written with a variable, like the entries below, so the guard has to expand the text before
    // comparing paths.
    EXPECT_TRUE(list.SetString(L"", L"ProfilesDirectory", L"%SystemDrive%\\users", REG_EXPAND_SZ));
    // Points the default profile away from the usual place, which shows that the list is followed
    // and not a fixed path.
    EXPECT_TRUE(list.SetString(L"", L"Default", elsewhere.Path(L"Default User Profile"), REG_EXPAND_SZ));
    EXPECT_TRUE(list.SetString(L"", L"Public", L"%SystemDrive%\\users\\Public", REG_EXPAND_SZ));
    // The user's own profile is in the list as well. It must not be treated as someone else's: its
    // row expects ShellFolder, and the leftover in the user's application data has to go.
    EXPECT_TRUE(list.SetString(L"S-1-5-21-1-2-3-1000", L"ProfileImagePath", profile, REG_EXPAND_SZ));
    // Exchanges the two characters of the drive, "C:", for the variable; the rest of the path
    // follows unchanged, closing backslash included.
    EXPECT_TRUE(list.SetString(L"S-1-5-21-1-2-3-1001", L"ProfileImagePath",
                               L"%SystemDrive%" + other.substr(drive.size()), REG_EXPAND_SZ));
    decoys.Keep(elsewhere.Create(L"Profiles\\carol smith\\Documents\\letter.txt", "carol's letter"));
    decoys.Keep(elsewhere.Create(L"Profiles\\carol smith\\AppData\\Local\\Programs\\Tool\\tool.exe", "carol's tool"));
    decoys.Keep(elsewhere.Create(L"Default User Profile\\NTUSER.DAT", "the new users' hive"));
    // Two of the rows depend on this sandbox: the unlisted folder itself and Documents inside it.
    decoys.Keep(belowUsers.Create(L"Documents\\notes.txt", "an account the list forgot"));
    // Made in the machine's real Public folder, so it goes through MadeFolders, which takes the
    // file and the folders it had to create away again.
    decoys.Keep(made.File(L"C:\\users\\Public\\Documents\\Removed Tool Samples\\sample.txt", "everyone's"));
    // Next to the other profiles but outside them, so it has to be offered. Like the file below it
    // is no decoy, because the vetting deletes it.
    elsewhere.Create(L"Removed Tool\\old.dat", "the leftover");
    inTemp.Create(L"Removed Tool\\old.dat", "the user's leftover");
    // The process number keeps the name apart from another run's folder. The vetting deletes this
    // folder, and the destructor's later attempt to remove it just fails.
    const std::wstring ownData =
        made.Ensure(ShellFolder(CSIDL_APPDATA) + L"Removed Tool " + std::to_wstring(GetCurrentProcessId()));

    software::CSoftwareProducts products(store.Path().c_str());
    const ScanTest::PlantedUninstallKeys keys;
    products.SetUninstallKeyMap(keys.Map());
    MachineKeys machine;
    // Points the guard at the planted list. The other members of MachineKeys are left as they
    // start.
    machine.profileList = {list.Root(), list.Path()};
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products, machine);
    // Protection reaches in both directions: Profiles is refused because it contains another
    // user's profile, and the Tool folder because it lies deep inside one, even though it looks
    // like an ordinary program folder. The short spelling of the profile must not slip past.
    VetAndDelete(guard, {
                            {other, LeftoverRefusal::OtherProfile},
                            {elsewhere.ShortPath(L"Profiles\\carol smith"), LeftoverRefusal::OtherProfile},
                            {other + L"Documents", LeftoverRefusal::OtherProfile},
                            {other + L"AppData\\Local\\Programs\\Tool", LeftoverRefusal::OtherProfile},
                            {elsewhere.Path(L"Profiles"), LeftoverRefusal::OtherProfile},
                            {elsewhere.Path(L"Default User Profile"), LeftoverRefusal::OtherProfile},
                            {belowUsers.Path(), LeftoverRefusal::OtherProfile},
                            {belowUsers.Path(L"Documents"), LeftoverRefusal::OtherProfile},
                            {L"C:\\users\\Public\\Documents\\Removed Tool Samples", LeftoverRefusal::OtherProfile},
                            {profile, LeftoverRefusal::ShellFolder},
                            {elsewhere.Path(L"Removed Tool"), LeftoverRefusal::None},
                            {inTemp.Path(L"Removed Tool"), LeftoverRefusal::None},
                            {ownData, LeftoverRefusal::None},
                        });
    decoys.ExpectUntouched();
}

// A maker's shared folder in Common Files, or its vendor folder, serves the
// maker's programs that stay installed, though no key names it and no count
// protects its files. The removed program's own folders beside them go, and
// so do folders of names that only look alike.
TEST(LeftoverGuard, AMakersSharedFoldersStayWhileAProgramOfTheMakerStays)
{
    const TestSupport::SandboxFolder store;
    MadeFolders made;
    Decoys decoys;
    // The machine's real folders are used, because the rule depends on where a folder lies. Files
    // are therefore made through MadeFolders, which reports a failure if one is there already.
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring commonFiles = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring programData = ShellFolder(CSIDL_COMMON_APPDATA);
    // Serves as the place of draw.exe, as the planted InstallLocation and as a row of its own, so
    // the three cannot drift apart.
    const std::wstring draw = programFiles + L"Quillworks Draw\\";
    decoys.Keep(made.File(draw + L"draw.exe", "the program that stays"));
    decoys.Keep(made.File(commonFiles + L"Quillworks\\qwcore.dll", "the maker's shared library"));
    // The name Spelling says nothing of the maker. It has to be protected through the maker's
    // folder above it in Common Files.
    decoys.Keep(made.File(commonFiles + L"Quillworks\\Spelling\\en.dic", "shared words"));
    decoys.Keep(made.File(programFiles + L"Quillworks\\Shared\\qwui.dll", "the maker's vendor folder"));
    decoys.Keep(made.File(programData + L"Quillworks\\licence.dat", "the maker's data"));
    // The maker's folders as people name them: with a company form the publisher lacks.
    decoys.Keep(made.File(programData + L"Quillworks Inc\\cache.dat", "the maker's cache"));
    // Neither this form nor the one above appears in the planted publisher "Quillworks", so
    // comparing the names as plain text would let both folders go.
    decoys.Keep(made.File(programData + L"Quillworks GmbH\\fonts.dat", "the maker's fonts"));
    const std::wstring chart = programFiles + L"Westwind Chart\\";
    decoys.Keep(made.File(chart + L"chart.exe", "another program that stays"));
    // The publisher below is "Westwind Software", without the "Inc". The folder matches once the
    // company form is set aside.
    decoys.Keep(made.File(programData + L"Westwind Software Inc\\shared.dat", "its maker's shared data"));
    // The counterpart to the folder above: "Inc" is set aside here too, but "Notes" remains, which
    // makes it a product's name. It is not kept as a decoy because it has to be deleted.
    made.File(programData + L"Westwind Notes Inc\\notes.ini", "a removed product's own folder");
    made.File(programFiles + L"Quillworks Notes\\notes.exe", "the removed program");
    // Lies inside a folder that is itself refused. The rows expect the maker's folder to stay and
    // this part of it to go.
    made.File(programFiles + L"Quillworks\\Notes\\notes.dll", "the removed program's part");
    made.File(programData + L"Quillworks\\Notes\\notes.ini", "the removed program's data");
    // One letter short of the maker's name, so it must not be taken for a folder of the same
    // maker.
    made.File(commonFiles + L"Quillwork Tools\\tool.dll", "another maker's");

    const ScanTest::PlantedUninstallKeys keys;
    // The program that stays ties the maker to the machine through its Publisher value.
    // InstallLocation protects its own folder separately, for which the row expects OtherProgram
    // and not MakersFolder.
    keys.Program(Place::Machine64, L"Quillworks Draw", L"Quillworks Draw",
                 {{L"Publisher", L"Quillworks"}, {L"InstallLocation", draw}});
    // Planted in the 32-bit view, so makers have to be gathered from both views for the Westwind
    // folder to be kept.
    keys.Program(Place::Machine32, L"Westwind Chart", L"Westwind Chart",
                 {{L"Publisher", L"Westwind Software"}, {L"InstallLocation", chart}});
    software::CSoftwareProducts products(store.Path().c_str());
    products.SetUninstallKeyMap(keys.Map());
    const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
    // In Common Files the maker's folder is refused together with Spelling inside it, while below
    // Program Files and ProgramData the folder itself stays and its Notes goes. The parents are
    // vetted before those parts are deleted. Where a third column is given, the verdict has to
    // name the installed program that keeps the folder, so a user can be told why it stays.
    VetAndDelete(guard, {
                            {commonFiles + L"Quillworks", LeftoverRefusal::MakersFolder},
                            {ShortForm(commonFiles + L"Quillworks"), LeftoverRefusal::MakersFolder},
                            {commonFiles + L"Quillworks\\Spelling", LeftoverRefusal::MakersFolder},
                            {programFiles + L"Quillworks\\.", LeftoverRefusal::MakersFolder},
                            {programData + L"Quillworks", LeftoverRefusal::MakersFolder, L"Quillworks Draw"},
                            {programData + L"Quillworks Inc", LeftoverRefusal::MakersFolder},
                            {programData + L"Quillworks GmbH", LeftoverRefusal::MakersFolder},
                            {programData + L"Westwind Software Inc", LeftoverRefusal::MakersFolder, L"Westwind Chart"},
                            {programData + L"Westwind Notes Inc", LeftoverRefusal::None},
                            {draw, LeftoverRefusal::OtherProgram},
                            {programFiles + L"Quillworks Notes", LeftoverRefusal::None},
                            {programFiles + L"Quillworks\\Notes", LeftoverRefusal::None},
                            {programData + L"Quillworks\\Notes", LeftoverRefusal::None},
                            {commonFiles + L"Quillwork Tools", LeftoverRefusal::None},
                        });
    // Deleting a Notes folder must not take its neighbours along: qwui.dll and licence.dat lie
    // beside the deleted parts and have to keep their bytes.
    decoys.ExpectUntouched();
}
