// The store file of the installed-software database: its fixed layout read
// back byte for byte, and what a load keeps.
#include "modules/common/software/SoftwareProducts.h"
#include "modules/common/software/StoreFiles.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <memory>

using software::CSoftwareProducts;
using software::SoftwareProductRecord;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{
// One key begins with a digit and one with a letter. The store uses keys as element names, and XML
// allows no name that begins with a digit, so a strict XML parser would not do for this file.
constexpr wchar_t kDigitKey[] = L"0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr wchar_t kLetterKey[] = L"f0e1d2c3b4a5968778695a4b3c2d1e0f";

// Every field set to a value other than its default.
std::unique_ptr<SoftwareProductRecord> FullRecord()
{
    // A field that the store failed to write or read would fall back to its default and so show up
    // in the comparisons. A new field of the record needs a value here to be covered.
    auto record = std::make_unique<SoftwareProductRecord>();
    record->UnInNew = false;
    record->ID = 4711;
    record->VID = 12;
    record->LID = 13;
    record->ProductKey = kDigitKey;
    // Holds characters inside and outside Latin-1, so a conversion through a narrow code page
    // would lose some of them.
    record->Name = L"Gr\u00fcne Fl\u00e4che 3.1 \u65e5\u672c";
    record->DisplayName = L"Gr\u00fcne Fl\u00e4che";
    record->Language = L"1031";
    record->Bit = 64;
    record->RegKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GreenArea";
    record->RegKey = L"GreenArea";
    record->VInstalled = L"3.1.0";
    record->VLatest = L"3.2.0";
    // The characters &, < and > have a meaning in markup, so this value shows whether they survive
    // being written and read.
    record->URL = L"https://downloads.example.test/green?a=1&b=<2>";
    record->Hash = L"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    record->IconPath = L"C:\\Store\\0a1b2c3d4e5f60718293a4b5c6d7e8f9.png";
    record->Path = L"C:\\Program Files\\Green Area\\";
    record->ExePath = L"C:\\Program Files\\Green Area\\green.exe";
    record->ExeValue = 7;
    record->CContent = L"C:\\ProgramData\\Green Area\\";
    record->UContent = L"C:\\Users\\u\\AppData\\Roaming\\Green Area\\";
    record->UninstCmd = L"\"C:\\Program Files\\Green Area\\uninst.exe\"";
    record->QUninst = L"\"C:\\Program Files\\Green Area\\uninst.exe\" /S";
    record->UninstInfo = 3;
    record->AntiVir = true;
    // 37.5 has an exact binary form, so it can come back from text without rounding.
    record->UninstRatio = 37.5;
    record->Game = true;
    // 5 * 1024^3 bytes, which is more than 32 bits can hold; a cut to 32 bits would leave
    // 1073741824.
    record->Size = 5368709120LL;
    record->Manufacturer = L"Green & Sons";
    record->KVLanguage = L"de";
    record->KVRegKey = L"GreenKey";
    record->KVProduct = L"-1";
    record->URLHelp = L"https://help.example.test/";
    record->URLInfo = L"https://info.example.test/";
    record->URLUpdate = L"https://update.example.test/";
    record->InstallDate = 1700000000LL;
    record->ExeFacts = L"117936 134418695048290171 64 7 3.1.0.0Green & Sons";
    return record;
}

// Apart from the key, only the name and the registry fields are set, so the rest of the record
// shows how default values are stored.
std::unique_ptr<SoftwareProductRecord> KeyOnly(const wchar_t* key)
{
    auto record = std::make_unique<SoftwareProductRecord>();
    record->ProductKey = key;
    record->RegKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plain";
    record->RegKey = L"Plain";
    record->Name = L"Plain";
    return record;
}

// Writes two programs and one mark of each kind: the scan and uninstall marks on the letter key,
// the user mark on the digit key. Tests rely on this split, for example when a user mark on the
// letter key has to count as new. The folder may be empty, as the load comes first and finds no
// file there.
void WriteFullStore(const std::wstring& folder)
{
    CSoftwareProducts products(folder.c_str());
    products.LoadStoreFile();
    products.AddProduct(FullRecord());
    products.AddProduct(KeyOnly(kLetterKey));
    products.MarkScanIgnored(kLetterKey);
    products.SetUserIgnore(kDigitKey);
    products.AddUserUninstallIgnore(kLetterKey);
    products.SaveStoreFile();
}

// A store of the current version holding only the mark sections given.
void WriteStoreOfMarks(const SandboxFolder& folder, const std::string& marks)
{
    // The marks go in unchecked, so a test can pass repeated sections or damaged elements that the
    // class itself might not write.
    WriteWholeFile(folder.Path(L"softwareproducts.log"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"55\" >\n" + marks +
                       "\n</softwareproducts>\n");
}
} // namespace

TEST(SoftwareStoreTest, WrittenInTheFixedLayoutAndReadBackByteIdentical)
{
    SandboxFolder first;
    WriteFullStore(first.Path());
    const std::string written = ReadWholeFile(first.Path(L"softwareproducts.log"));
    // Stops the test on a mismatch, since the second half starts from these bytes and is held
    // against the same golden file.
    ASSERT_TRUE(MatchesGolden(L"softrefresh\\softwareproducts.log", written));

    // Another instance takes every stored value (RegKey aside, which the scan knows) and writes them again.
    SandboxFolder second;
    WriteWholeFile(second.Path(L"softwareproducts.log"), written);
    {
        CSoftwareProducts products(second.Path().c_str());
        products.LoadStoreFile();
        for (const wchar_t* key : {kDigitKey, kLetterKey})
        {
            auto record = std::make_unique<SoftwareProductRecord>();
            record->ProductKey = key;
            // Not the path the first store was written with. The second file must match the golden
            // file too, so this text must not end up in it.
            record->RegKeyPath = L"SOFTWARE\\any";
            ASSERT_TRUE(products.ReadProductFromStore(record.get())) << key;
            EXPECT_TRUE(record->RegKey.empty()) << "RegKey is written, never read";
            // The file contains RegKey but reading leaves it empty, so it has to be supplied
            // again, or the second file would differ. The key is wrapped in a wstring to compare
            // its text and not the two pointers.
            record->RegKey = std::wstring(key) == kDigitKey ? L"GreenArea" : L"Plain";
            products.AddProduct(std::move(record));
        }
        // These marks come from the loaded file alone; nothing in this block sets them. They have
        // to be in the instance for the save to write them again.
        EXPECT_TRUE(products.IsScanIgnored(kLetterKey));
        EXPECT_TRUE(products.IsUserUninstallIgnored(kLetterKey));
        EXPECT_FALSE(products.IsUserUninstallIgnored(kDigitKey));
        products.SaveStoreFile();
    }
    EXPECT_TRUE(
        MatchesGolden(L"softrefresh\\softwareproducts.log", ReadWholeFile(second.Path(L"softwareproducts.log"))));
}

// A save that would write the bytes the file holds leaves the file alone; any
// value or mark that differs from it is written.
TEST(SoftwareStoreTest, ASaveWritesOnlyWhatDiffersFromTheFile)
{
    using Change = void (*)(CSoftwareProducts&);
    // Lambdas without captures convert to plain function pointers, which lets the table hold them
    // beside the other values.
    const Change none = [](CSoftwareProducts&) {};
    // The size that FullRecord has, so rows with this value add the same record that is already
    // stored.
    constexpr int64_t kStoredSize = 5368709120LL;
    // The second row shows that the result counts and not the act of changing: a mark cleared and
    // set again ends in the same bytes, so no write follows. The last row changes no mark, only a
    // size, from 5368709120 to 42.
    const struct
    {
        const char* what;
        int64_t size;
        Change change;
        bool written;
    } cases[] = {
        {"the same records", kStoredSize, none, false},
        {"a mark cleared and set again", kStoredSize,
         [](CSoftwareProducts& p) {
             p.ClearScanIgnored(kLetterKey);
             p.MarkScanIgnored(kLetterKey);
         },
         false},
        {"a mark cleared", kStoredSize, [](CSoftwareProducts& p) { p.ClearScanIgnored(kLetterKey); }, true},
        {"a new mark", kStoredSize, [](CSoftwareProducts& p) { p.SetUserIgnore(kLetterKey); }, true},
        {"a program's size", 42, none, true},
    };
    for (const auto& c : cases)
    {
        SandboxFolder folder;
        WriteFullStore(folder.Path());
        const std::wstring file = folder.Path(L"softwareproducts.log");
        const std::string before = ReadWholeFile(file);
        // The stamp is taken besides the bytes because a needless write of equal content would not
        // show in the bytes.
        const software::FileStamp stamp = software::StampOf(file);
        {
            // The block ends the instance before the file is looked at again, so a write at its
            // end would be noticed too.
            CSoftwareProducts products(folder.Path().c_str());
            products.LoadStoreFile();
            auto full = FullRecord();
            // The one field that may differ from the stored record; both programs are added again
            // so that nothing else does.
            full->Size = c.size;
            products.AddProduct(std::move(full));
            products.AddProduct(KeyOnly(kLetterKey));
            c.change(products);
            products.SaveStoreFile();
        }
        // Both checks must agree with the table: an unwritten file keeps its stamp and its bytes,
        // a written one differs in both.
        EXPECT_EQ(!software::StampOf(file).SameAs(stamp), c.written) << c.what;
        EXPECT_EQ(ReadWholeFile(file) != before, c.written) << c.what;
    }
}

TEST(SoftwareStoreTest, ReadingTakesStoredFieldsAndRefusesWhatIsNotThere)
{
    SandboxFolder folder;
    WriteFullStore(folder.Path());
    CSoftwareProducts products(folder.Path().c_str());
    products.LoadStoreFile();

    // Only the key and a registry path are given; the values checked below have to come from the
    // file.
    SoftwareProductRecord full;
    full.ProductKey = kDigitKey;
    full.RegKeyPath = L"SOFTWARE\\any";
    ASSERT_TRUE(products.ReadProductFromStore(&full));
    const auto expected = FullRecord();
    EXPECT_EQ(full.Name, expected->Name);
    EXPECT_DOUBLE_EQ(full.UninstRatio, 37.5);
    EXPECT_EQ(full.Size, 5368709120LL);
    EXPECT_EQ(full.InstallDate, 1700000000LL);
    EXPECT_EQ(full.URL, expected->URL);
    EXPECT_TRUE(full.AntiVir);
    // FullRecord sets this against its default, so false here shows that the stored value was
    // taken.
    EXPECT_FALSE(full.UnInNew);

    SoftwareProductRecord unknown;
    unknown.ProductKey = L"00000000000000000000000000000000";
    unknown.RegKeyPath = L"SOFTWARE\\any";
    // A key without an element in the store is refused with false, which tells the caller that
    // nothing was read.
    EXPECT_FALSE(products.ReadProductFromStore(&unknown));
    SoftwareProductRecord withoutKey;
    EXPECT_TRUE(products.ReadProductFromStore(&withoutKey)) << "a record without a registry key is used as it is";
    // True does not always mean that values were read: a null pointer gets it as well, so callers
    // must not take it as proof of a stored record.
    EXPECT_TRUE(products.ReadProductFromStore(nullptr));
}

TEST(SoftwareStoreTest, ServerVersionAndProgramsNoLongerFoundSurviveALoadAndSave)
{
    SandboxFolder folder;
    const std::wstring file = folder.Path(L"softwareproducts.log");
    // The program in this file is not added by the instance below, as if a scan no longer found
    // it. The save must carry it over from the file.
    WriteWholeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<softwareproducts Version = \"55\" >\n"
                         "\t<0123456789abcdef0123456789abcdef>\n\t\t<Name>Gone</Name>\n"
                         "\t</0123456789abcdef0123456789abcdef>\n"
                         "</softwareproducts>\n");
    {
        CSoftwareProducts products(folder.Path().c_str());
        products.LoadStoreFile();
        EXPECT_TRUE(products.IsServerVersionUnknown()) << "no ServerVersion in the file";
        // Adds a second program, so that the save has something new to write and the old entry is
        // tested through a real write.
        products.AddProduct(KeyOnly(kLetterKey));
        products.SaveStoreFile();
    }
    const std::string saved = ReadWholeFile(file);
    EXPECT_NE(saved.find("<0123456789abcdef0123456789abcdef>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Name>Gone</Name>"), std::string::npos);
    EXPECT_NE(saved.find(Utf8(kLetterKey)), std::string::npos);

    // Replaces the file after the first instance has ended, so no save of that one can follow. The
    // text has no XML declaration and no programs: the attribute alone makes the server version
    // known.
    WriteWholeFile(file, "<softwareproducts Version = \"55\" ServerVersion = \"812\" ></softwareproducts>");
    CSoftwareProducts products(folder.Path().c_str());
    products.LoadStoreFile();
    EXPECT_FALSE(products.IsServerVersionUnknown());
}

// A mark written twice (or in a second section of its name) has one reading:
// the first, as a load finds it, and a save that merges the file keeps it so.
TEST(SoftwareStoreTest, DuplicatedMarksReadTheSameBeforeAndAfterASave)
{
    // The same digits as kDigitKey, in narrow text for the file; the readings below ask with the
    // wide key. The capital spelling serves the case where two marks differ only in letter case.
    const std::string key = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    const std::string upper = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    const auto mark = [](const std::string& name, const char* value) {
        return "<" + name + ">" + value + "</" + name + ">";
    };
    using Reading = bool (CSoftwareProducts::*)(const std::wstring&);
    // The first mark wins: 0 before 1 reads false and 1 before 0 reads true. In the third row the
    // key stands only in the second Ignore section, which is not consulted, so it reads false. In
    // the fourth the capital key comes first with 0 and counts as the same key. The last row has
    // two sections whose names differ in the case of one letter, and the first again decides.
    const struct
    {
        std::string marks;
        Reading reading;
        bool expected;
    } cases[] = {
        {"<Ignore>" + mark(key, "0") + mark(key, "1") + "</Ignore>", &CSoftwareProducts::IsScanIgnored, false},
        {"<Ignore>" + mark(key, "1") + mark(key, "0") + "</Ignore>", &CSoftwareProducts::IsScanIgnored, true},
        {"<Ignore>" + mark("A", "1") + "</Ignore><Ignore>" + mark(key, "1") + "</Ignore>",
         &CSoftwareProducts::IsScanIgnored, false},
        {"<UserIgnore>" + mark(upper, "0") + mark(key, "1") + "</UserIgnore>", &CSoftwareProducts::IsUserIgnored,
         false},
        {"<UserUninstallIgnore>" + mark(key, "1") + "</UserUninstallIgnore><userUninstallIgnore>" + mark(key, "0") +
             "</userUninstallIgnore>",
         &CSoftwareProducts::IsUserUninstallIgnored, true},
    };
    for (const auto& c : cases)
    {
        SandboxFolder folder;
        WriteStoreOfMarks(folder, c.marks);
        {
            CSoftwareProducts products(folder.Path().c_str());
            products.LoadStoreFile();
            EXPECT_EQ((products.*c.reading)(kDigitKey), c.expected) << c.marks << " before the save";
            products.SetUserIgnore(kLetterKey); // an unrelated mark makes the save write
            products.SaveStoreFile();
        }
        // A new instance, so that the reading comes from the saved file and not from what the
        // first one held in memory.
        CSoftwareProducts products(folder.Path().c_str());
        products.LoadStoreFile();
        EXPECT_EQ((products.*c.reading)(kDigitKey), c.expected) << c.marks << " after the save";
    }
}

// A file holds no value beside children: a mark whose element a damaged store
// gave children takes the user's choice all the same, and it reads back after
// the save, in the instance and in the next one that loads the file.
TEST(SoftwareStoreTest, AChoiceMarkedOverADamagedMarkReadsBackAfterTheSave)
{
    // Narrow text of kDigitKey, used to build the damaged elements that the marking below has to
    // overwrite.
    const std::string key = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    using Marking = void (CSoftwareProducts::*)(const std::wstring&);
    using Reading = bool (CSoftwareProducts::*)(const std::wstring&);
    // Three kinds of damage: a child with the value 1, an attribute with a nested element of the
    // same name holding 0, and an empty child beside one holding 0. The zeros inside must not be
    // taken for the mark's own value. Each row names the setter and the reader that belong to its
    // section.
    const struct
    {
        std::string marks;
        Marking marking;
        Reading reading;
        bool expected;
    } cases[] = {
        {"<UserIgnore><" + key + "><x>1</x></" + key + "></UserIgnore>", &CSoftwareProducts::SetUserIgnore,
         &CSoftwareProducts::IsUserIgnored, true},
        {"<Ignore><" + key + " a = \"1\"><" + key + ">0</" + key + "></" + key + "></Ignore>",
         &CSoftwareProducts::MarkScanIgnored, &CSoftwareProducts::IsScanIgnored, true},
        {"<UserUninstallIgnore><" + key + "><y/><z>0</z></" + key + "></UserUninstallIgnore>",
         &CSoftwareProducts::AddUserUninstallIgnore, &CSoftwareProducts::IsUserUninstallIgnored, true},
    };
    for (const auto& c : cases)
    {
        SandboxFolder folder;
        WriteStoreOfMarks(folder, c.marks);
        {
            CSoftwareProducts products(folder.Path().c_str());
            products.LoadStoreFile();
            (products.*c.marking)(kDigitKey);
            products.SaveStoreFile();
            // Loads again in the same instance, so that the check is made on what the save put in
            // the file and not only on the mark set in memory.
            products.LoadStoreFile();
            EXPECT_EQ((products.*c.reading)(kDigitKey), c.expected) << c.marks << " in the saving instance";
        }
        // The first instance is gone by now, so this reading depends on the file alone.
        CSoftwareProducts products(folder.Path().c_str());
        products.LoadStoreFile();
        EXPECT_EQ((products.*c.reading)(kDigitKey), c.expected) << c.marks << " in the next instance";
    }
}
