// When the store of another version is reset, and when nothing may be deleted
// or written: a missing file, a file held by another process, a read-only
// instance. The store folder of the link test is C:\softrefresh-fixture\store,
// where fixtures/links.txt has links named as program icons.
#include "modules/common/software/SoftwareProducts.h"
#include "modules/common/software/StoreFiles.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

using software::CSoftwareProducts;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{
const std::wstring kFixture = L"C:\\softrefresh-fixture\\";
const std::wstring kLinkedStore = kFixture + L"store\\";
// Differs from the current store below only in the version, 54 against 55, so a different outcome
// comes from the version alone.
constexpr char kOldStore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"54\" >\n"
    "\t<UserIgnore>\n\t\t<0123456789abcdef0123456789abcdef>1</0123456789abcdef0123456789abcdef>\n"
    "\t</UserIgnore>\n</softwareproducts>\n";
constexpr char kCurrentStore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"55\" >\n"
    "\t<UserIgnore>\n\t\t<0123456789abcdef0123456789abcdef>1</0123456789abcdef0123456789abcdef>\n"
    "\t</UserIgnore>\n</softwareproducts>\n";
const std::wstring kIcon1 = L"0123456789abcdef0123456789abcdef.png";
// Capital digits, so that the reset is also tried on an icon name in the other letter case.
const std::wstring kIcon2 = L"FEDCBA9876543210FEDCBA9876543210.png";

// Files of a folder that a test put there and checks afterwards.
class PlantedFiles
{
  public:
    // Names are appended to the folder as they are, so it must end in a backslash.
    explicit PlantedFiles(std::wstring folder) : m_folder(std::move(folder)) {}
    // Needed because the link fixture's folder is not a sandbox and would keep the files for the
    // next run. The error code overload keeps a file that can't be removed from throwing out of
    // the destructor. The folder "sub" goes last, since remove takes a directory only when it is
    // empty; links that the fixture planted are not in the map and stay.
    ~PlantedFiles()
    {
        std::error_code error;
        for (const auto& [relative, bytes] : m_files)
            std::filesystem::remove(m_folder + relative, error);
        std::filesystem::remove(m_folder + L"sub", error);
    }
    // Creates missing parent folders, as for sub\, and remembers the bytes as the later
    // expectation. Adding a name again replaces both the file and what is expected of it.
    void Add(const std::wstring& relative, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(m_folder + relative).parent_path());
        WriteWholeFile(m_folder + relative, bytes);
        m_files[relative] = bytes;
    }
    // Every planted file but the named ones holds its bytes.
    void ExpectUnchanged(std::initializer_list<std::wstring> except = {}) const
    {
        for (const auto& [relative, bytes] : m_files)
        {
            // Exceptions are compared as plain text, so they must be spelled as they were given to
            // Add, letter case included.
            if (std::find(except.begin(), except.end(), relative) != except.end())
                continue;
            EXPECT_EQ(ReadWholeFile(m_folder + relative), bytes) << Ascii(relative);
        }
    }
    [[nodiscard]] bool Exists(const std::wstring& relative) const
    {
        // Asks for the attributes only, so the contents need not be readable. A folder counts as
        // existing too, and a failed query counts as absent.
        return GetFileAttributesW((m_folder + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

  private:
    std::wstring m_folder;
    std::map<std::wstring, std::string> m_files;
};

// Two names that a reset deletes, and six files that it must leave. Each decoy misses one
// condition: the digit count, the digits themselves, the kind of name, the extension, or the place
// directly in the store folder.
void PlantIconsAndDecoys(PlantedFiles& files)
{
    files.Add(kIcon1, "icon one");
    files.Add(kIcon2, "icon two");
    files.Add(L"0123456789abcdef0123456789abcde.png", "31 digits");
    files.Add(L"0123456789abcdef0123456789abcdefa.png", "33 digits");
    files.Add(L"0123456789abcdef0123456789abcdeg.png", "not hexadecimal");
    files.Add(L"logo.png", "a png of another name");
    files.Add(L"0123456789abcdef0123456789abcdef.txt", "a text");
    files.Add(L"sub\\0123456789abcdef0123456789abcdef.png", "an icon one level down");
}
} // namespace

TEST(SoftwareStoreResetTest, AnOlderStoreGoesWithItsIconsAndNothingElse)
{
    // Without the planted links the checks on their targets would say nothing, so the test stops
    // here.
    ASSERT_TRUE(std::filesystem::exists(kLinkedStore)) << "the link fixture was not planted";
    const std::wstring linkedIcon =
        L"C:\\softrefresh-fixture\\targets\\linked-dir\\cccccccccccccccccccccccccccccccc.png";
    const std::wstring linkedFile = L"C:\\softrefresh-fixture\\targets\\linked-file.png";
    // Taken before the refresh, to show afterwards that deleting icons did not reach through a
    // link to the files behind it.
    const std::string linkedIconBytes = ReadWholeFile(linkedIcon);
    const std::string linkedFileBytes = ReadWholeFile(linkedFile);
    // An empty baseline could not show that the contents were lost.
    ASSERT_FALSE(linkedIconBytes.empty());

    PlantedFiles files(kLinkedStore);
    files.Add(software::kStoreFileName, kOldStore);
    PlantIconsAndDecoys(files);
    {
        // The instance lives in its own block, so that whatever it does at its end is on disk
        // before the files are checked.
        CSoftwareProducts products(kLinkedStore.c_str());
        EXPECT_TRUE(products.RefreshSoftwareProductsSync());
        EXPECT_FALSE(products.IsUserUninstallIgnored(L"0123456789abcdef0123456789abcdef"));
    }
    EXPECT_FALSE(files.Exists(kIcon1));
    EXPECT_FALSE(files.Exists(kIcon2));
    // The store file is left out because it is rewritten with version 55, and the two icons
    // because they are deleted; the six decoys must hold their bytes.
    files.ExpectUnchanged({software::kStoreFileName, kIcon1, kIcon2});
    const std::string written = ReadWholeFile(kLinkedStore + software::kStoreFileName);
    EXPECT_NE(written.find("Version = \"55\""), std::string::npos) << written;
    EXPECT_EQ(written.find("UserIgnore"), std::string::npos) << "the old store's marks went with it";

    // is_directory follows links, so this is true only while both the link, whose name looks like
    // an icon's, and the directory behind it stand.
    EXPECT_TRUE(std::filesystem::is_directory(kLinkedStore + L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png"));
    EXPECT_EQ(ReadWholeFile(linkedIcon), linkedIconBytes);
    EXPECT_EQ(ReadWholeFile(linkedFile), linkedFileBytes);
}

TEST(SoftwareStoreResetTest, MissingLockedAndReadOnlyStoresDeleteAndWriteNothing)
{
    enum class Store
    {
        Missing,
        Locked,
        ReadOnlyOld,
        ReadOnlyCurrent,
        Damaged
    };
    struct Case
    {
        const char* name;
        Store store;
        bool fileAfterwards; // a new file stands; else the old bytes stand
    };
    // Only the missing store ends with a new file. In the other four cases the bytes from before
    // the refresh must stand, even after a mark is set and a save is asked for.
    const Case cases[] = {
        {"missing", Store::Missing, true},
        {"locked", Store::Locked, false},
        {"read-only, older version", Store::ReadOnlyOld, false},
        {"read-only, current version", Store::ReadOnlyCurrent, false},
        {"damaged", Store::Damaged, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SandboxFolder folder;
        // Declared after the sandbox and so destroyed before it: the planted files go while their
        // folder still exists.
        PlantedFiles files(folder.Path());
        PlantIconsAndDecoys(files);
        const std::wstring storeFile = folder.Path(software::kStoreFileName);
        std::string before;
        // The text stays empty for the missing store alone, and then no file is written.
        if (c.store == Store::Locked || c.store == Store::ReadOnlyCurrent)
            before = kCurrentStore;
        else if (c.store == Store::ReadOnlyOld)
            before = kOldStore;
        else if (c.store == Store::Damaged)
            before = "\x01\x02 not a store at all";
        if (!before.empty())
            WriteWholeFile(storeFile, before);

        HANDLE lock = INVALID_HANDLE_VALUE;
        // Share mode 0 makes other attempts to open the file fail, also from this process, while
        // the handle is open. It has to come after the file is written.
        if (c.store == Store::Locked)
            lock = CreateFileW(storeFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        {
            CSoftwareProducts products(folder.Path().c_str());
            if (c.store == Store::ReadOnlyOld || c.store == Store::ReadOnlyCurrent)
                products.SetReadOnly(true);
            products.RefreshSoftwareProductsSync();
            // The lock ends before the save, so the file could be written again by then. Its old
            // bytes must stand all the same: an instance that could not read the store must not
            // replace it with what little it holds.
            if (lock != INVALID_HANDLE_VALUE)
                CloseHandle(lock);
            // A change the instance would save at its end.
            products.SetUserIgnore(L"fedcba9876543210fedcba9876543210");
            products.SaveStoreFile();
        }
        // No exceptions here: even the two real icons must survive, also beside the store of
        // version 54 when the instance is read-only.
        files.ExpectUnchanged();
        if (c.fileAfterwards)
            EXPECT_NE(ReadWholeFile(storeFile).find("fedcba9876543210fedcba9876543210"), std::string::npos);
        else
            EXPECT_EQ(ReadWholeFile(storeFile), before);
    }
}

TEST(SoftwareStoreResetTest, IconNames)
{
    // An icon name is exactly 32 hexadecimal digits and then .png, both in either letter case. 31
    // or 33 digits, an x among them, a further extension or an empty name are refused.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"0123456789abcdef0123456789abcdef.png", true},
        {L"0123456789ABCDEF0123456789ABCDEF.PNG", true},
        {L"0123456789abcdef0123456789abcde.png", false},
        {L"0123456789abcdef0123456789abcdef0.png", false},
        {L"0123456789abcdef0123456789abcdex.png", false},
        {L"0123456789abcdef0123456789abcdef.png.txt", false},
        {L"logo.png", false},
        {L"", false},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(software::IsStoreIconName(name), icon) << Ascii(name);
}
