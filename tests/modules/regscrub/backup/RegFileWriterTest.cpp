// The export file's bytes against goldens, the restore script's text, and
// every way a backup can fail to be whole, so that the caller never deletes
// what is not on disk.
#include "modules/common/regbackup/RegBackup.h"

#include "tests/modules/regscrub/backup/ValueBytes.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using regbackup_test::Raw;
using regbackup_test::Stored;
using regscrub::BackupKeyTree;
using regscrub::BackupValue;
using regscrub::CreateCategoryBackup;
using regscrub::RegFileWriter;
using regscrub::RestoreBatchOptions;
using regscrub::WriteRestoreBatch;
using TestSupport::ReadWholeFile;
using TestSupport::RegistrySandbox;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{

// The header names the file's own path, so golden exports are written to a
// fixed folder (with the blank of a real backup run folder) and nowhere else.
constexpr wchar_t kGoldenRoot[] = L"C:\\Altivo Backup Test";
// The time in the name is a constant and not the clock, because this path is part of the bytes
// compared with the goldens. Changing it means changing the goldens too.
constexpr wchar_t kGoldenRunFolder[] = L"C:\\Altivo Backup Test\\Backups\\2026-12-14 12-00-00";

// Owns the fixed folder for the length of one test: makes its three levels, remembers each file
// asked for, and removes both at the end.
class FixedFolder
{
  public:
    FixedFolder()
    {
        // CreateDirectoryW makes only the last level of a path, so the parents come first. A level
        // that already exists just makes the call fail, which does no harm here.
        CreateDirectoryW(kGoldenRoot, nullptr);
        CreateDirectoryW((std::wstring(kGoldenRoot) + L"\\Backups").c_str(), nullptr);
        CreateDirectoryW(kGoldenRunFolder, nullptr);
    }
    // Files go first and then the folders from the inside out, since RemoveDirectoryW removes only
    // an empty folder. A file that did not come through File therefore stays, and its folders with
    // it.
    ~FixedFolder()
    {
        for (const std::wstring& file : m_files)
        {
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(kGoldenRunFolder);
        RemoveDirectoryW((std::wstring(kGoldenRoot) + L"\\Backups").c_str());
        RemoveDirectoryW(kGoldenRoot);
    }
    FixedFolder(const FixedFolder&) = delete;
    FixedFolder& operator=(const FixedFolder&) = delete;

    // Notes the path for deletion before anything is written, so a test that stops halfway still
    // cleans up. The caller gets a copy, which stays valid when the list grows.
    std::wstring File(const std::wstring& name)
    {
        m_files.push_back(std::wstring(kGoldenRunFolder) + L"\\" + name);
        return m_files.back();
    }

  private:
    std::vector<std::wstring> m_files;
};

// Passes the size in bytes, terminator included. A null name writes the default value.
void Value(RegFileWriter& writer, const wchar_t* name, const std::vector<BYTE>& data, DWORD type)
{
    writer.WriteValue(name, data.data(), static_cast<DWORD>(data.size()), type);
}

// A readable comparison of two UTF-16LE exports, and the exact bytes.
::testing::AssertionResult SameExport(const std::wstring& golden, const std::string& actual)
{
    const std::string expected = ReadGoldenFile(golden);
    // The exact bytes decide; the text below serves only the failure message.
    if (expected == actual)
    {
        return ::testing::AssertionSuccess();
    }
    auto text = [](const std::string& bytes) {
        return Utf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)));
    };
    return ::testing::AssertionFailure() << "export differs from " << Utf8(golden) << "\nexpected:\n"
                                         << text(expected) << "\nactual:\n"
                                         << text(actual);
}

// Also true for a folder, since only the presence of attributes is asked for.
bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A handle value that is none of the predefined roots, for the cases in which the export has no
// name to write for the root.
HKEY UnknownRoot()
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
}

} // namespace

// The cases the export format has to get right, in one file each for a
// 64-bit and a 32-bit machine.
TEST(RegFileWriter, ExportsMatchTheirGoldens)
{
    // Declared outside the two blocks, so both writers are gone and their files closed before the
    // destructor deletes them.
    FixedFolder folder;
    // Forty bytes, 0xA0 to 0xC7, need about 120 characters in hex, so this value has to wrap.
    std::vector<BYTE> blob(40);
    for (size_t i = 0; i < blob.size(); ++i)
    {
        blob[i] = static_cast<BYTE>(0xA0 + i);
    }
    // The length is given because the text holds zeros: one, two and three terminators make 3 + 1
    // + 3 + 1 + 1 = 9 characters. Without it the string would end after the first word.
    const std::wstring multi(L"one\0two\0\0", 9);
    const std::vector<BYTE> multiBytes(reinterpret_cast<const BYTE*>(multi.data()),
                                       reinterpret_cast<const BYTE*>(multi.data() + multi.size()));
    {
        const std::wstring path = folder.File(L"Sections.reg");
        auto writer = CreateCategoryBackup(kGoldenRunFolder, L"Sections", true);
        ASSERT_TRUE(writer);
        // The writer builds its path from the folder, the category name and .reg; it has to be the
        // path that the folder object will delete.
        EXPECT_EQ(writer->Path(), path);
        // Root, every ancestor and the key, each once.
        writer->WriteKeySection(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Altivo Test\\First");
        Value(*writer, nullptr, Stored(L"default text"), REG_SZ);
        Value(*writer, L"Count", Raw(DWORD{0x2A}), REG_DWORD);
        Value(*writer, L"Blob", blob, REG_BINARY);
        Value(*writer, L"Path", Stored(L"%SystemRoot%\\system32"), REG_EXPAND_SZ);
        Value(*writer, L"List", multiBytes, REG_MULTI_SZ);
        Value(*writer, L"Big", Raw(ULONGLONG{0x0102030405060708}), REG_QWORD);
        Value(*writer, L"Nothing", {}, REG_NONE);
        // A sibling adds only its own section.
        writer->WriteKeySection(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Altivo Test\\Second");
        Value(*writer, L"Name \"quoted\" \\ slash", Stored(L"C:\\dir \"x\""), REG_SZ);
        // The same key again: its section once more, with the note.
        writer->WriteKeySection(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Altivo Test\\First");
        Value(*writer, L"Again", Stored(L""), REG_SZ);
        // A root alone, and a root the format has no name for.
        writer->WriteKeySection(HKEY_CURRENT_USER, L"");
        // No value follows here, since a value without a section makes the writer fail for good.
        // The Flush further down still has to succeed, so an unknown root alone is no failure.
        writer->WriteKeySection(UnknownRoot(), L"Unknown\\Key");
        // Values of one key share their section.
        EXPECT_TRUE(BackupValue(HKEY_CURRENT_USER, L"Software\\Altivo Test", L"One", Stored(L"1").data(), 4, REG_SZ,
                                writer.get()));
        // The same key in other letter case: registry names ignore case, so this must not open a
        // second section. The size of 4 bytes is one character and its terminator.
        EXPECT_TRUE(BackupValue(HKEY_CURRENT_USER, L"software\\altivo test", L"Two", Stored(L"2").data(), 4, REG_SZ,
                                writer.get()));
        // Asked before Close, as the last word on whether everything reached the file; only then
        // are the bytes compared.
        EXPECT_TRUE(writer->Flush());
        writer->Close();
        EXPECT_TRUE(SameExport(L"regbackup\\sections_64.reg", ReadWholeFile(path)));
    }
    {
        const std::wstring path = folder.File(L"Header32.reg");
        // The folder comes with a trailing backslash this time, and the file must still land at
        // the same kind of path, without a doubled separator.
        auto writer = CreateCategoryBackup(std::wstring(kGoldenRunFolder) + L"\\", L"Header32", false);
        ASSERT_TRUE(writer);
        writer->WriteKeySection(HKEY_CLASSES_ROOT, L".altivotest");
        Value(*writer, nullptr, Stored(L"AltivoTest.File"), REG_SZ);
        EXPECT_TRUE(writer->Flush());
        writer->Close();
        EXPECT_TRUE(SameExport(L"regbackup\\header_32.reg", ReadWholeFile(path)));
    }
}

// Buffering decides only when bytes reach the file, never which.
TEST(RegFileWriter, BufferSizeDoesNotChangeTheFile)
{
    SandboxFolder folder;
    std::vector<std::string> contents;
    // Two characters are fewer than nearly any piece of text, forty fall in the middle of lines,
    // and the third is the size used for real categories. The last one serves as the reference for
    // the other two.
    for (const size_t capacity : {size_t{2}, size_t{40}, RegFileWriter::kCategoryBufferChars})
    {
        SCOPED_TRACE(capacity);
        const std::wstring path = folder.Path() + L"Buffer" + std::to_wstring(capacity) + L".reg";
        RegFileWriter writer(capacity);
        ASSERT_TRUE(writer.Open(path, true));
        writer.WriteKeySection(HKEY_CURRENT_USER, L"Software\\A");
        // A hundred bytes give over 300 characters of hex, several times the buffer of 40.
        Value(writer, L"x", std::vector<BYTE>(100, 0x5A), REG_BINARY);
        // The answer counts characters, not bytes: 11 of text and 2 for the line break.
        EXPECT_EQ(writer.Write(L"; free text\r\n"), 13u);
        writer.WriteKeySection(HKEY_CURRENT_USER, L"Software\\B");
        Value(writer, L"y", Stored(L"text"), REG_SZ);
        EXPECT_TRUE(writer.Flush());
        writer.Close();
        std::string content = ReadWholeFile(path);
        // Only the header's own path differs.
        const std::wstring name = L"Buffer" + std::to_wstring(capacity);
        // The content is UTF-16 held as bytes, so the name has to be searched for in the same
        // form. The names differ in length too, from Buffer2 upwards, so they must be cut out
        // before the comparison. If the header lacked the name, erase would throw.
        const std::string wideName(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
        content.erase(content.find(wideName), wideName.size());
        contents.push_back(content);
    }
    EXPECT_EQ(contents[0], contents[2]);
    EXPECT_EQ(contents[1], contents[2]);
}

TEST(RegFileWriter, OpeningNeverHarmsAnExistingFile)
{
    SandboxFolder folder;
    // No folder: no writer, so the caller deletes nothing.
    EXPECT_FALSE(CreateCategoryBackup(folder.Path() + L"missing", L"Category", true));

    // A file that is no export of ours is left as it is.
    const std::wstring foreign = folder.Create(L"Foreign.reg", "plain text\r\n");
    // Refusing to open is what protects the file: appending would mix an export into foreign text.
    EXPECT_FALSE(CreateCategoryBackup(folder.Path(), L"Foreign", true));
    EXPECT_EQ(ReadWholeFile(foreign), "plain text\r\n");

    // An earlier backup of that name (a run in the same second) is continued,
    // without a second header, and a discard gives it back its old bytes.
    std::string earlier;
    {
        auto first = CreateCategoryBackup(folder.Path(), L"Twice", true);
        ASSERT_TRUE(first);
        first->WriteKeySection(HKEY_CURRENT_USER, L"Software\\First");
        first->Close();
        // Read after Close, which writes out what is still buffered. These bytes are the measure
        // for both the append and the discard.
        earlier = ReadWholeFile(first->Path());
    }
    {
        auto second = CreateCategoryBackup(folder.Path(), L"Twice", true);
        ASSERT_TRUE(second);
        second->WriteKeySection(HKEY_CURRENT_USER, L"Software\\Second");
        EXPECT_TRUE(second->Flush());
        const std::string appended = ReadWholeFile(second->Path());
        // Everything from the earlier run has to stand unchanged at the start.
        EXPECT_EQ(appended.compare(0, earlier.size(), earlier), 0);
        const std::wstring added(reinterpret_cast<const wchar_t*>(appended.data() + earlier.size()),
                                 (appended.size() - earlier.size()) / sizeof(wchar_t));
        // The new writer does not know which sections the first one wrote, so it writes the root
        // and every ancestor again. The text starts with a section and not with a header.
        EXPECT_EQ(Utf8(added), "\r\n[HKEY_CURRENT_USER]\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Second]\r\n");
        // Discard takes back only what this writer appended. Deleting the whole file would lose
        // the backup of the earlier run.
        second->Discard();
        EXPECT_EQ(ReadWholeFile(second->Path()), earlier);
    }

    // A file the writer made itself is deleted by a discard.
    auto fresh = CreateCategoryBackup(folder.Path(), L"Fresh", true);
    ASSERT_TRUE(fresh);
    // Copied while the writer still holds the file, for the check after the discard.
    const std::wstring freshPath = fresh->Path();
    // The file is there as soon as the writer is, before any section or Flush.
    EXPECT_TRUE(FileExists(freshPath));
    fresh->Discard();
    EXPECT_FALSE(FileExists(freshPath));

    // Also after a close; the writer then serves another file from its start.
    RegFileWriter writer(64);
    ASSERT_TRUE(writer.Open(folder.Path() + L"One.reg", false));
    writer.WriteKeySection(HKEY_CURRENT_USER, L"Software");
    writer.Close();
    // The writer must still know after Close which file it made, or there would be nothing left to
    // delete.
    writer.Discard();
    EXPECT_FALSE(FileExists(folder.Path() + L"One.reg"));
    // The same object opens a second file. It has to forget the sections of the first one, since
    // Software was already written there and would otherwise be left out here.
    ASSERT_TRUE(writer.Open(folder.Path() + L"Two.reg", false));
    writer.WriteKeySection(HKEY_CURRENT_USER, L"Software");
    writer.Close();
    const std::string two = ReadWholeFile(folder.Path() + L"Two.reg");
    const std::wstring wide(reinterpret_cast<const wchar_t*>(two.data()), two.size() / sizeof(wchar_t));
    // Position zero means that the byte-order mark and header open the file, with nothing left
    // over from the first one.
    EXPECT_EQ(wide.find(L"\xFEFFWindows Registry Editor Version 5.00\r\n"), 0u);
    EXPECT_NE(wide.find(L"\r\n[HKEY_CURRENT_USER]\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n"), std::wstring::npos);
}

// Every case in which a backup is not whole answers false, so the caller
// keeps the registry entry.
TEST(RegFileWriter, IncompleteBackupsAreReported)
{
    SandboxFolder folder;
    RegistrySandbox registry;
    // Gives the tree one value, so that the whole-tree case has something to export.
    ASSERT_TRUE(registry.SetString(L"Tree", L"v", L"value"));
    const std::vector<BYTE> data = Stored(L"x");

    // A writer whose file never opened.
    RegFileWriter closed(64);
    // The folder is missing, so the file cannot be made. Each later call on this writer has to
    // answer false instead of dropping its data silently.
    EXPECT_FALSE(closed.Open(folder.Path() + L"missing\\x.reg", true));
    EXPECT_FALSE(closed.Flush());
    EXPECT_FALSE(BackupValue(HKEY_CURRENT_USER, registry.Path().c_str(), L"v", data.data(), 4, REG_SZ, &closed));
    EXPECT_FALSE(BackupKeyTree(HKEY_CURRENT_USER, registry.Path().c_str(), KEY_WOW64_64KEY, &closed, nullptr));
    // No writer at all counts as a failed backup too, which covers a caller whose
    // CreateCategoryBackup returned nothing.
    EXPECT_FALSE(BackupValue(HKEY_CURRENT_USER, registry.Path().c_str(), L"v", data.data(), 4, REG_SZ, nullptr));
    EXPECT_FALSE(BackupKeyTree(HKEY_CURRENT_USER, registry.Path().c_str(), KEY_WOW64_64KEY, nullptr, nullptr));

    // One way to use a writer and what must be seen afterwards. The answer of the call and that of
    // Flush are kept apart: a backup that never started leaves the writer usable, while a refused
    // write makes every later Flush fail.
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the sandbox path as an
        // argument.
        bool (*act)(RegFileWriter& writer, const std::wstring& sandbox);
        bool answer;    // of the backup call
        bool flushes;   // Flush afterwards
        bool wroteAKey; // the file holds a section
    };
    // The first four cases fail before a byte is written: Flush succeeds and the file has only its
    // header. The next three try to write something the format cannot hold, and the writer stays
    // failed. A line break in a name matters because it would start a new line of its own in the
    // export, which an import would read as another key or value. The last case is the control in
    // which everything succeeds.
    const Case cases[] = {
        {"unknown root, value",
         [](RegFileWriter& w, const std::wstring&) {
             return BackupValue(UnknownRoot(), L"Key", L"v", Stored(L"x").data(), 4, REG_SZ, &w);
         },
         false, true, false},
        {"unknown root, tree",
         [](RegFileWriter& w, const std::wstring& s) {
             return BackupKeyTree(UnknownRoot(), s.c_str(), 0, &w, nullptr);
         },
         false, true, false},
        {"missing key",
         [](RegFileWriter& w, const std::wstring& s) {
             return BackupKeyTree(HKEY_CURRENT_USER, (s + L"\\Missing").c_str(), KEY_WOW64_64KEY, &w, nullptr);
         },
         false, true, false},
        {"aborted walk",
         [](RegFileWriter& w, const std::wstring& s) {
             const std::atomic<bool> abort{true};
             return BackupKeyTree(HKEY_CURRENT_USER, s.c_str(), KEY_WOW64_64KEY, &w, &abort);
         },
         false, true, false},
        {"value without a section",
         [](RegFileWriter& w, const std::wstring&) {
             w.WriteValue(L"v", Stored(L"x").data(), 4, REG_SZ);
             return !w.HasFailed();
         },
         false, false, false},
        {"key path with a line break",
         [](RegFileWriter& w, const std::wstring& s) {
             w.WriteKeySection(HKEY_CURRENT_USER, (s + L"\\a]\r\n[HKEY_LOCAL_MACHINE\\x").c_str());
             w.WriteValue(L"v", Stored(L"x").data(), 4, REG_SZ);
             return !w.HasFailed();
         },
         false, false, false},
        {"value name with a line break",
         [](RegFileWriter& w, const std::wstring& s) {
             return BackupValue(HKEY_CURRENT_USER, s.c_str(), L"v\r\n\"evil\"=\"x\"", Stored(L"x").data(), 4, REG_SZ,
                                &w);
         },
         false, false, true},
        {"whole tree",
         [](RegFileWriter& w, const std::wstring& s) {
             const std::atomic<bool> abort{false};
             return BackupKeyTree(HKEY_CURRENT_USER, s.c_str(), KEY_WOW64_64KEY, &w, &abort);
         },
         true, true, true},
    };
    int index = 0;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        // A new writer for each case, because a failure stays with the writer. The small buffer
        // makes text reach the file early.
        RegFileWriter writer(64);
        const std::wstring path = folder.Path() + L"case" + std::to_wstring(++index) + L".reg";
        ASSERT_TRUE(writer.Open(path, true));
        EXPECT_EQ(entry.act(writer, registry.Path()), entry.answer);
        // After the backup call and before Close, in the order a caller has to follow before it
        // deletes anything.
        EXPECT_EQ(writer.Flush(), entry.flushes);
        writer.Close();
        const std::string content = ReadWholeFile(path);
        const std::wstring wide(reinterpret_cast<const wchar_t*>(content.data()), content.size() / sizeof(wchar_t));
        // A bracket right after a line break is the start of a section; the header has none.
        EXPECT_EQ(wide.find(L"\r\n[") != std::wstring::npos, entry.wroteAKey);
        // Nothing of a refused name or path may reach the file, not even the part before its line
        // break that fitted the buffer.
        EXPECT_EQ(wide.find(L"evil"), std::wstring::npos);
        EXPECT_EQ(wide.find(L"HKEY_LOCAL_MACHINE\\x"), std::wstring::npos);
    }
}

TEST(RegFileWriter, KeyTreeSkipsWow6432NodeAndStaysWhole)
{
    SandboxFolder folder;
    RegistrySandbox registry;
    // One value in the key itself and one below Wow6432Node, so the export shows what was taken
    // and what was passed over.
    ASSERT_TRUE(registry.SetString(L"App", L"native", L"1"));
    ASSERT_TRUE(registry.SetString(L"App\\Wow6432Node\\Inner", L"redirected", L"2"));
    auto writer = CreateCategoryBackup(folder.Path(), L"Wow", true);
    ASSERT_TRUE(writer);
    // Leaving out Wow6432Node is no gap in the backup: the call still answers true, unlike the
    // aborted or missing trees above.
    EXPECT_TRUE(
        BackupKeyTree(HKEY_CURRENT_USER, registry.Below(L"App").c_str(), KEY_WOW64_64KEY, writer.get(), nullptr));
    EXPECT_TRUE(writer->Flush());
    writer->Close();
    const std::string content = ReadWholeFile(folder.Path() + L"Wow.reg");
    const std::wstring wide(reinterpret_cast<const wchar_t*>(content.data()), content.size() / sizeof(wchar_t));
    EXPECT_NE(wide.find(L"\"native\"=\"1\""), std::wstring::npos);
    // Not even an empty section for the skipped key may appear, as an import would create that
    // key.
    EXPECT_EQ(wide.find(L"Wow6432Node"), std::wstring::npos);
    EXPECT_EQ(wide.find(L"redirected"), std::wstring::npos);
}

TEST(RestoreBatch, ScriptsMatchTheirGoldens)
{
    SandboxFolder folder;
    // The path comes back with a trailing backslash, as the file name is added to it directly
    // below.
    const std::wstring runFolder = folder.CreateFolder(L"Backups\\2026-12-14 12-00-00");
    struct Case
    {
        const wchar_t* golden;
        int generation;
        bool is64;
    };
    const Case cases[] = {
        {L"regbackup\\restore_64.bat", 5, true},
        {L"regbackup\\restore_32.bat", 2, false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(Utf8(entry.golden));
        const std::wstring path = runFolder + L"Restore.bat";
        // An earlier, longer script of that name is emptied first.
        WriteWholeFile(path, std::string(5000, 'x'));
        // Fresh options for each case, so nothing carries over from the one before.
        RestoreBatchOptions options;
        options.runFolder = runFolder;
        options.fileTitle = L"Restore";
        // Quotes and the percent sign are special in a batch file, where a single percent would
        // start a variable. The goldens fix how they are written.
        options.startPrompt = L"Restore the \"registry\" backup (100%) now?";
        options.windowsGeneration = entry.generation;
        options.is64BitMachine = entry.is64;
        const size_t written = WriteRestoreBatch(options);
        const std::string content = ReadWholeFile(path);
        // The answer is the number of bytes in the file. Had the 5000 old ones not been emptied
        // first, the file would be longer than what was written.
        EXPECT_EQ(written, content.size());
        EXPECT_TRUE(MatchesGolden(entry.golden, content));
    }
    RestoreBatchOptions bad;
    bad.runFolder = runFolder;
    // A title with a path in it would put the script outside its run folder, so nothing is written
    // and the answer is zero.
    bad.fileTitle = L"..\\Restore";
    EXPECT_EQ(WriteRestoreBatch(bad), 0u);
    // Put right again before the next check, so that the missing folder is the only reason left
    // for a zero.
    bad.fileTitle = L"Restore";
    bad.runFolder = folder.Path() + L"missing";
    EXPECT_EQ(WriteRestoreBatch(bad), 0u);
}
