// The undelete module through its DLL's entry points, as a host drives it: the
// test copy in testdata\Filerescue on the engine's stand-in, with bins and
// restore targets in sandboxes on drive C holding decoys.
#include "framework/gui/GUIModule.h"
#include "tests/modules/filerescue/BinFixture.h"
#include "tests/modules/filerescue/EngineFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace
{
// The user's folder below $Recycle.Bin in the planted bin; PlantBin puts both halves of the
// deleted file into it.
constexpr wchar_t kSid[] = L"S-1-5-21-0-0-0-1000";

// The stand-in's counting bytes, as VolumeFixture.h defines them.
std::string Counting(size_t size)
{
    std::string bytes(size, '\0');
    // The pattern repeats only after 251 bytes (index 0 gives 3, 35 gives 248, 36 gives 4). 251
    // divides neither a 4096-byte cluster nor a chunk of 256 of them, so a chunk written at
    // another chunk's offset changes the bytes and the comparison fails.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

// Appends whole copies until the size is reached, then cuts: "zone" at 10 bytes grows to 12 and is
// cut to "zonezonezo". The text must not be empty, or the loop would not end for a size above 0.
std::string Repeated(const std::string& text, size_t size)
{
    std::string bytes;
    while (bytes.size() < size)
        bytes += text;
    return bytes.substr(0, size);
}

// Every file below a folder by its relative name, with its bytes.
void ReadTree(const std::wstring& folder, const std::wstring& prefix, std::map<std::wstring, std::string>& files)
{
    WIN32_FIND_DATAW data{};
    // The folder must end in a backslash, because the wildcard and later the file names are
    // appended to it directly. If nothing can be listed, the map stays as it was.
    UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find)
        return;
    do
    {
        const std::wstring name = data.cFileName;
        // Without this skip the recursion would enter the same folder again through "." and climb
        // out of the sandbox through "..".
        if (name == L"." || name == L"..")
            continue;
        // A folder adds only its files to the map, under names such as docs\report.txt; an empty
        // folder leaves no entry.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ReadTree(folder + name + L"\\", prefix + name + L"\\", files);
        else
            files[prefix + name] = TestSupport::ReadWholeFile(folder + name);
    } while (FindNextFileW(find.Get(), &data));
}

class ScopedVariables
{
  public:
    ScopedVariables() = default;
    ~ScopedVariables()
    {
        for (const std::wstring& name : m_names)
            SetEnvironmentVariableW(name.c_str(), nullptr);
    }
    void Set(const std::wstring& name, const std::wstring& value)
    {
        SetEnvironmentVariableW(name.c_str(), value.c_str());
        // A name set several times is listed several times. That costs only a repeated deletion,
        // whose result is ignored.
        m_names.push_back(name);
    }

  private:
    std::vector<std::wstring> m_names;
};

// One module object of the test copy, with the page open unless told otherwise.
class Module
{
  public:
    Module() : m_library(LoadLibraryW((TestSupport::ProgramFolder() + L"testdata\\Filerescue\\Filerescue.dll").c_str()))
    {
        // Without a create entry the object stays null, which Made() reports. Check, Resolve,
        // Level and Text hand the pointer on unchecked, so a test asserts Made() or relies on the
        // load having worked.
        m_entries = std::make_unique<ModuleEntryPoints>(m_library.Get());
        m_module = m_entries->create ? m_entries->create() : nullptr;
        auto set = reinterpret_cast<ModuleEntry::SetProgressCallback>(
            reinterpret_cast<void*>(GetProcAddress(m_library.Get(), "SetProgressCallbackOfModule")));
        // The DLL gets this object's own address as the user pointer, so a Module has to stay
        // where it was built for as long as the module object lives.
        if (m_module && set)
            set(m_module, &Module::Progress, this);
    }
    ~Module()
    {
        // This body runs before the members go, so the object is destroyed while its DLL is still
        // loaded.
        if (m_module)
            m_entries->destroy(m_module);
    }

    [[nodiscard]] bool Made() const { return m_module != nullptr; }
    [[nodiscard]] HMODULE Library() const { return m_library.Get(); }
    [[nodiscard]] IModule* Object() const { return m_module; }
    void Check() { m_entries->check(m_module, nullptr, 0, kDefaultRunFlags); }
    void Resolve() { m_entries->resolve(m_module, kDefaultRunFlags); }
    [[nodiscard]] double Level() const { return m_entries->level(m_module); }
    [[nodiscard]] std::wstring Text() const
    {
        // The buffer starts zeroed, so a module that writes nothing reads as an empty text. The
        // case without an open page expects exactly that.
        std::vector<wchar_t> buffer(256);
        m_entries->text(m_module, buffer.data(), static_cast<int>(buffer.size()));
        return buffer.data();
    }
    // Two unchecked downcasts lead from the interface to the implementation class. They hold only
    // for an object of this module's kind, and they let a test call Cancel on the class itself
    // instead of going through an entry point.
    CCheckModule* Base() { return static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(m_module)); }

    // Answers every progress report; false refuses it.
    std::function<bool(double)> onProgress;

  private:
    // A plain static function, since the entry point takes a function pointer and a user pointer.
    // It finds its Module through the latter and asks onProgress; with no handler set every report
    // is accepted.
    static bool __stdcall Progress(void* user, double* percent, const wchar_t*, int)
    {
        auto* self = static_cast<Module*>(user);
        return !self->onProgress || self->onProgress(*percent);
    }

    // Declared first and therefore released last: the entry points and the object's code lie in
    // this library.
    UniqueLibrary m_library;
    std::unique_ptr<ModuleEntryPoints> m_entries;
    IModule* m_module = nullptr;
};

class FilerescueDll : public testing::Test
{
  protected:
    FilerescueDll() : m_hostLog(m_bins.Path(L"host.log"))
    {
        m_environment.Set(L"ALTIVO_FILERESCUE_PAGE", L"1");
        m_environment.Set(L"ALTIVO_FILERESCUE_HOSTLOG", m_hostLog);
        // Gives the two fixture drives fixed identities, so neither has to exist on the machine
        // running the test.
        m_environment.Set(L"ALTIVO_FILERESCUE_VOLUMES", L"S:\\=vol-s;T:\\=vol-t");
        m_environment.Set(L"ALTIVO_FILERESCUE_FAKE_FILES", L"1");
    }

    // A bin on the sandbox drive holding one file deleted from C:\Users\Ann\Documents.
    void PlantBin(const std::wstring& name, const std::string& bytes)
    {
        const std::wstring own = std::wstring(L"drive\\$Recycle.Bin\\") + kSid + L"\\";
        // The recycle bin keeps a deleted file as a pair with a shared suffix: $IAB12CD.txt
        // records the size, the deletion time and the old path, $RAB12CD.txt holds the content.
        // The recorded size is taken from the same bytes, so the two agree.
        m_bins.Create(own + L"$IAB12CD.txt", binfixture::DollarIVersion2(static_cast<int64_t>(bytes.size()), 5,
                                                                         L"C:\\Users\\Ann\\Documents\\" + name));
        m_bins.Create(own + L"$RAB12CD.txt", bytes);
        // The variable names the drive root, the folder above $Recycle.Bin, and not the bin
        // itself.
        m_environment.Set(L"ALTIVO_FILERESCUE_BINS", m_bins.Path(L"drive\\"));
    }

    // Names the restore target and the files to pick. The tests here keep the default "*", with
    // which everything found is restored.
    void RestoreInto(const TestSupport::SandboxFolder& target, const std::wstring& pick = L"*")
    {
        m_environment.Set(L"ALTIVO_FILERESCUE_TARGET", target.Path());
        m_environment.Set(L"ALTIVO_FILERESCUE_PICK", pick);
    }

    // Reads the log afresh at each call, one entry a line, so the order of the calls is kept and
    // back() is the latest one.
    [[nodiscard]] std::vector<std::string> HostCalls() const
    {
        std::vector<std::string> lines;
        std::istringstream text(TestSupport::ReadWholeFile(m_hostLog));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Has to stay ahead of m_hostLog, whose path is made from this sandbox while the members are
    // initialised.
    TestSupport::SandboxFolder m_bins;
    std::wstring m_hostLog;
    ScopedVariables m_environment;
};

// Puts numbered files of three bytes under the given volume line: a count of 2 adds f0.txt and
// f1.txt, both "abc". The line must end in a line break, or the first file would run into it.
std::string Files(const std::string& line, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "file | f" + std::to_string(i) + ".txt | 1 | 0 | 0 | :3:abc\n";
    return line + text;
}
} // namespace

TEST_F(FilerescueDll, TheCheckCountsFoundFilesOnlyOnceThePageIsOpen)
{
    // The level equals the number of files up to 100 and stays there, while the text keeps the
    // full number: 250 files give level 100 and text "250". Without an open page the text is empty
    // rather than "0", which tells "not searched" from "nothing found".
    const struct
    {
        const char* what;
        size_t files;
        bool pageOpen;
        double level;
        const wchar_t* text;
    } cases[] = {
        {"3 files", 3, true, 3.0, L"3"},
        {"250 files", 250, true, 100.0, L"250"},
        {"none", 0, true, 0.0, L"0"},
        {"before the page", 3, false, 0.0, L""},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own fixture name, count1 to count4, and so its own fixture text and
        // its own call log.
        EngineFixture engine(L"count" + std::to_wstring(++number), Files("volume | S:\\ | NTFS\n", c.files));
        m_environment.Set(L"ALTIVO_FILERESCUE_PAGE", c.pageOpen ? L"1" : L"0");
        Module module;
        ASSERT_TRUE(module.Made()) << c.what;
        module.Check();
        EXPECT_EQ(module.Level(), c.level) << c.what;
        EXPECT_EQ(module.Text(), c.text) << c.what;
        // The scan must appear in the log exactly when the page was open, so the last case also
        // proves that the engine was left alone.
        EXPECT_EQ(Has(engine.Calls(), "Scan S:\\ mode 12 ok"), c.pageOpen) << c.what;
    }
    // Every check ends with the page told.
    EXPECT_EQ(HostCalls(), std::vector<std::string>(4, "OnCheckFinished"));

    // One object per call, of the page modules' type, named as its folder, with its page made once.
    Module first;
    // The entry points are looked up a second time in the same loaded library, so a second object
    // can be made beside the first and compared with it.
    const ModuleEntryPoints entries(first.Library());
    IModule* second = entries.create();
    EXPECT_NE(second, first.Object());
    entries.destroy(second);
    const auto type = reinterpret_cast<int(__stdcall*)(IModule*)>(
        reinterpret_cast<void*>(GetProcAddress(first.Library(), "GetModuleTypeOfModule")));
    const auto identifier = reinterpret_cast<int(__stdcall*)(IModule*, wchar_t*, int)>(
        reinterpret_cast<void*>(GetProcAddress(first.Library(), "GetIdentifierOfModule")));
    ASSERT_TRUE(type && identifier);
    EXPECT_EQ(type(first.Object()), 0x21F);
    wchar_t name[64] = {};
    identifier(first.Object(), name, 64);
    EXPECT_STREQ(name, L"Filerescue");
    IGuiModule* gui = static_cast<CGUIModule*>(first.Base());
    CZoCtrl* page = gui->GetGUICtrl();
    EXPECT_NE(page, nullptr);
    // Asking again must return the same page, not a new one.
    EXPECT_EQ(gui->GetGUICtrl(), page);
}

TEST_F(FilerescueDll, ABaseCancelKeepsTheEngineFilesFoundAndSkipsTheBins)
{
    // The bin holds a file that would raise the count to 3 if the search still went on to the bins
    // after the cancel.
    PlantBin(L"Notes.txt", "notes");
    EngineFixture engine(L"basecancel", Files("volume | S:\\ | NTFS\n", 2) +
                                            "volume | T:\\ | NTFS\nprogress | 0 | 5000\n"
                                            "file | t.txt | 1 | 0 | 0 | :3:abc\n");
    Module module;
    module.onProgress = [&](double percent) {
        // The second volume's report of 5000 (56.25 %): the host stops the module.
        if (percent > 50.0 && percent < 100.0)
            module.Base()->Cancel(true);
        // The report itself is accepted, so what stops the check is Cancel on the module and not a
        // refused report. The next test covers the refusal.
        return true;
    };
    module.Check();
    // Two files of S: remain. Neither t.txt of the volume being scanned at the cancel nor the
    // bin's Notes.txt is counted.
    EXPECT_EQ(module.Level(), 2.0);
    EXPECT_EQ(module.Text(), L"2");
}

TEST_F(FilerescueDll, AHostThatRefusesProgressKeepsTheResultItHad)
{
    EngineFixture engine(L"hostcancel", Files("volume | S:\\ | NTFS\nprogress | 0 | 5000 | 10000\n", 2));
    Module module;
    module.Check();
    ASSERT_EQ(module.Level(), 2.0);
    // Rewrites the text of the running fixture, found by its name "hostcancel", so a second check
    // that ran to its end would count 5 files.
    TestSupport::WriteWholeFile(TestSupport::ProgramFolder() + L"testdata\\common\\undelete-hostcancel.txt",
                                Files("volume | S:\\ | NTFS\nprogress | 0 | 5000 | 10000\n", 5));
    // Accepts the reports at the start and at the end and refuses those between, so the refusal
    // arrives in the middle of the scan.
    module.onProgress = [](double percent) { return percent == 0.0 || percent >= 100.0; };
    module.Check();
    EXPECT_TRUE(Has(engine.Calls(), "Scan S:\\ mode 12 cancelled")) << Joined(engine.Calls());
    // The 2 comes from the first check; a refused check must neither publish a part of the 5 files
    // nor reset the level to 0.
    EXPECT_EQ(module.Level(), 2.0);
    EXPECT_EQ(module.Text(), L"2");
    EXPECT_EQ(HostCalls(), std::vector<std::string>(2, "OnCheckFinished"));
}

TEST_F(FilerescueDll, TheWatchdogCancelsTheEngineCooperatively)
{
    // Every reading of the watchdog's clock moves it an hour on: the third passes 120 minutes. The scan goes
    // on until it is cancelled, so only the watchdog can end it.
    m_environment.Set(L"ALTIVO_FILERESCUE_CLOCK_STEP", L"3600000");
    EngineFixture engine(L"watchdog", "volume | S:\\ | NTFS\nfault | hold\nfile | a.txt | 1 | 0 | 0 | :3:abc\n");
    // Created before the check, so the timeout line falls into the stretch of the log it watches.
    const TestSupport::TraceLogWatch trace;
    Module module;
    module.Check();
    const std::vector<std::string> calls = engine.Calls();
    EXPECT_TRUE(Has(calls, "Scan S:\\ mode 12 cancelled")) << Joined(calls);
    // Even after a timeout the engine is wound down in order: releasing the volumes is the last
    // call it gets.
    EXPECT_EQ(calls.back(), "FreeVolumes");
    EXPECT_TRUE(trace.OwnLinesContain(L"Filerescue_ExecuteCheckInternal() ### Timeout occurred!"));
    // A timed-out check keeps the result it had.
    EXPECT_EQ(module.Level(), 0.0);
    EXPECT_EQ(HostCalls(), std::vector<std::string>{"OnCheckFinished"});
}

// One restore of every kind into a target holding decoys named like the files.
TEST_F(FilerescueDll, ARestoreWritesNewFilesBesideTheDecoysAndLeavesThemAlone)
{
    PlantBin(L"Notes.txt", "notes from the bin");
    EngineFixture engine(L"restore", "volume | S:\\ | NTFS | 4096\n"
                                     "file | docs\\report.txt | 1 | 0 | 0 | :3000:\n"
                                     "file | one.bin | 2 | 0 | 0 | :1:\n"
                                     "file | big.bin | 1 | 0 | 0 | :2500000:\n"
                                     "file | zoned.txt | 1 | 0 | 0 | :10:zone;Zone.Identifier:5:z\n"
                                     "file | secret.doc | 1 | 16384 | 0 | :6000:raw\n"
                                     "file | dup.txt | 3 | 0 | 0 | :5:aaaaa\n"
                                     "file | dup.txt | 1 | 0 | 0 | :5:bbbbb\n");
    TestSupport::SandboxFolder target;
    // With report.txt and report (1).txt both taken, the restored report has to move on to report
    // (2).txt.
    const std::map<std::wstring, std::string> decoys = {
        {L"report.txt", "decoy report"}, {L"report (1).txt", "decoy report one"}, {L"Notes.txt", "decoy notes"}};
    for (const auto& [name, bytes] : decoys)
        target.Create(name, bytes);
    RestoreInto(target);
    Module module;
    module.Check();
    // Seven engine entries and one bin file make 7 and not 8, because the two dup.txt entries
    // count as one file.
    ASSERT_EQ(module.Level(), 7.0);
    module.Resolve();

    // Starting from the decoys puts their old bytes among the expectations, so an overwritten
    // decoy fails the comparison.
    std::map<std::wstring, std::string> expected = decoys;
    // The file lies directly in the target: its source folder docs is not made again.
    expected[L"report (2).txt"] = Counting(3000);
    expected[L"one.bin"] = Counting(1);
    expected[L"big.bin"] = Counting(2500000);
    expected[L"zoned.txt"] = "zonezonezo";
    // The additional stream becomes a file of its own beside zoned.txt, its five bytes being "z"
    // repeated.
    expected[L"zoned.txt.stream-Zone.Identifier"] = "zzzzz";
    expected[L"secret.doc.bak"] = Repeated("raw", 6000);
    // Of the two entries with one path, the one whose first number is 1 is restored, not the one
    // with 3.
    expected[L"dup.txt"] = "bbbbb";
    // A file from the bin steps aside with "_1", unlike the engine's files, which get a number in
    // brackets.
    expected[L"Notes_1.txt"] = "notes from the bin";
    std::map<std::wstring, std::string> actual;
    ReadTree(target.Path(), L"", actual);
    // Equal sizes rule out additional files, such as a leftover partial one, which the loop over
    // the expected names would not notice.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [name, bytes] : expected)
        EXPECT_TRUE(actual.count(name) && actual[name] == bytes) << Utf8(name);
    EXPECT_EQ(HostCalls().back(), "OnRestoreFinished true 7");
    // One read of the 1-byte file, three chunks of 256 clusters for the big one.
    const std::vector<std::string> calls = engine.Calls();
    // A chunk is 256 clusters of 4096 bytes, 1048576 bytes in all, so 2500000 bytes need two full
    // chunks and a shorter third.
    EXPECT_TRUE(Has(calls, "CloseStream 1 chunks"));
    EXPECT_TRUE(Has(calls, "CloseStream 3 chunks"));
}

TEST_F(FilerescueDll, ARestoreThatCannotFinishSaysSoOnceAndLeavesNoPartialFile)
{
    // Each row checks one file and then restores it under one hindrance. The import rows show that
    // code 87 still counts as restored while code 5 does not.
    const struct
    {
        const char* what;
        std::string volumes;
        std::string volumesAtRestore; // empty: unchanged
        std::wstring encryption;
        std::wstring importError;
        // Applies to the restore only, since the callback is set after the check has ended.
        bool refuseRestoreProgress;
        std::string finished;
        // Names expected beside the decoy, each with the nine bytes "rawrawraw".
        std::vector<std::wstring> written;
    } cases[] = {
        {"a target on a source volume",
         "volume | C:\\ | NTFS\nfile | a.txt | 1 | 0 | 0 | :3:abc\n",
         "",
         L"0",
         L"0",
         false,
         "OnRestoreFinished false 0",
         {}},
        {"a file not found again",
         "volume | S:\\ | NTFS\nfile | a.txt | 1 | 0 | 0 | :3:abc\n",
         "volume | S:\\ | NTFS\nfile | a.txt | 1 | 0 | 0 | :4:abcd\n",
         L"0",
         L"0",
         false,
         "OnRestoreFinished false 0",
         {}},
        {"clusters failing mid-file",
         "volume | S:\\ | NTFS | 4096\nfault | readfail | 2\nfile | big.bin | 1 | 0 | 0 | :2500000:\n",
         "",
         L"0",
         L"0",
         false,
         "OnRestoreFinished false 0",
         {}},
        {"a cancel",
         "volume | S:\\ | NTFS\nfile | a.txt | 1 | 0 | 0 | :3:abc\n",
         "",
         L"0",
         L"0",
         true,
         "OnRestoreFinished false 0",
         {}},
        {"a raw import",
         "volume | S:\\ | NTFS\nfile | s.doc | 1 | 16384 | 0 | :9:raw\n",
         "",
         L"1",
         L"0",
         false,
         "OnRestoreFinished true 1",
         {L"s.doc"}},
        {"a raw import answering 87",
         "volume | S:\\ | NTFS\nfile | s.doc | 1 | 16384 | 0 | :9:raw\n",
         "",
         L"1",
         L"87",
         false,
         "OnRestoreFinished true 1",
         {L"s.doc"}},
        {"a failed raw import",
         "volume | S:\\ | NTFS\nfile | s.doc | 1 | 16384 | 0 | :9:raw\n",
         "",
         L"1",
         L"5",
         false,
         "OnRestoreFinished false 0",
         {}},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        const std::wstring name = L"fail" + std::to_wstring(++number);
        EngineFixture engine(name, c.volumes);
        TestSupport::SandboxFolder target;
        // Carries the name of the file that most of the failing rows try to restore, so an
        // overwritten decoy or a second copy beside it would show.
        target.Create(L"a.txt", "decoy");
        RestoreInto(target);
        m_environment.Set(L"ALTIVO_FILERESCUE_ENCRYPTION", c.encryption);
        m_environment.Set(L"ALTIVO_FILERESCUE_IMPORT_ERROR", c.importError);
        // The log is shared by all rows; deleting it makes the count of finished reports below
        // that of one row.
        DeleteFileW(m_hostLog.c_str());
        Module module;
        module.Check();
        ASSERT_EQ(module.Level(), 1.0) << c.what;
        // Swapped between check and restore: the file found with 3 bytes now has 4, so the restore
        // does not recognise it and reports failure.
        if (!c.volumesAtRestore.empty())
            TestSupport::WriteWholeFile(TestSupport::ProgramFolder() + L"testdata\\common\\undelete-" + name + L".txt",
                                        c.volumesAtRestore);
        module.onProgress = [&](double) { return !c.refuseRestoreProgress; };
        module.Resolve();
        const std::vector<std::string> host = HostCalls();
        // rfind at position 0 tests for the beginning of the line, whatever result follows it.
        EXPECT_EQ(std::count_if(host.begin(), host.end(),
                                [](const std::string& line) { return line.rfind("OnRestoreFinished", 0) == 0; }),
                  1)
            << c.what;
        EXPECT_EQ(host.back(), c.finished) << c.what;
        std::map<std::wstring, std::string> actual;
        ReadTree(target.Path(), L"", actual);
        std::map<std::wstring, std::string> expected = {{L"a.txt", "decoy"}};
        for (const std::wstring& file : c.written)
            expected[file] = "rawrawraw";
        EXPECT_EQ(actual, expected) << c.what;
    }
}

TEST_F(FilerescueDll, WithoutAdministratorRightsOnlyTheBinsAreSearchedAndRestored)
{
    m_environment.Set(L"ALTIVO_FILERESCUE_ADMIN", L"0");
    PlantBin(L"Notes.txt", "notes");
    EngineFixture engine(L"notadmin", Files("volume | S:\\ | NTFS\n", 2));
    TestSupport::SandboxFolder target;
    RestoreInto(target);
    Module module;
    module.Check();
    // Only the bin's file counts; the engine fixture's two files would have made it 3.
    EXPECT_EQ(module.Level(), 1.0);
    module.Resolve();
    EXPECT_EQ(TestSupport::ReadWholeFile(target.Path(L"Notes.txt")), "notes");
    EXPECT_EQ(HostCalls().back(), "OnRestoreFinished true 1");
    // Covers the check and the restore alike, as the log is read after both.
    for (const std::string& call : engine.Calls())
        EXPECT_EQ(call.rfind("OpenVolume", 0), std::string::npos) << call;
}
