// The one writer every file is replaced through, on a planted tree: a link at
// the name a save once wrote through first, or at the file's own name, is never
// written through, and the decoys behind them stay byte for byte; and the
// folders a write below a shared folder holds, which refuse a link on the way.
#include "foundation/paths/FileReplace.h"
#include "foundation/files/FolderBelow.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "platform/FinalPath.h"

#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>

namespace
{
std::wstring Tree()
{
    return TestSupport::ProgramFolder() + L"replace-links\\";
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FinalPathAt(const std::wstring& path)
{
    const UniqueFileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? Lower(FinalPathOf(handle.Get())) : L"missing";
}

SimpleXMLElement Document()
{
    SimpleXMLElement document(L"Doc", L"");
    document.AddChild(L"Value", L"new");
    return document;
}
} // namespace

TEST(FileReplace, ALinkAtTheOldTemporaryNameOrAtTheFileIsNeverWrittenThrough)
{
    const std::wstring save = Tree() + L"save\\";
    const std::wstring partialDecoy = Tree() + L"outside\\partial.xml";
    const std::wstring targetDecoy = Tree() + L"outside\\target.xml";
    const std::string partialBytes = TestSupport::ReadWholeFile(partialDecoy);
    const std::string targetBytes = TestSupport::ReadWholeFile(targetDecoy);
    ASSERT_FALSE(partialBytes.empty()) << "the tree is planted";
    const std::string plainBytes = "plain bytes";
    const struct
    {
        const char* name;
        std::function<bool(const std::wstring& path)> write;
    } writes[] = {
        {"SaveToFile", [](const std::wstring& path) { return Document().SaveToFile(path.c_str()); }},
        {"SaveToFileReadBack", [](const std::wstring& path) { return Document().SaveToFileReadBack(path.c_str()); }},
        {"SaveToWideFile", [](const std::wstring& path) { return Document().SaveToWideFile(path.c_str()); }},
        {"ReplaceFileContents",
         [&plainBytes](const std::wstring& path) { return ReplaceFileContents(path.c_str(), plainBytes); }},
    };
    for (const auto& write : writes)
    {
        for (const wchar_t* name : {L"doc.xml", L"linked.xml"})
        {
            const std::wstring path = save + name;
            ASSERT_TRUE(write.write(path)) << write.name << " " << path;
            EXPECT_EQ(TestSupport::ReadWholeFile(partialDecoy), partialBytes) << write.name << " " << path;
            EXPECT_EQ(TestSupport::ReadWholeFile(targetDecoy), targetBytes) << write.name << " " << path;
            EXPECT_EQ(FinalPathAt(path), FinalPathAt(save) + L"\\" + name) << "a file of its own: " << write.name;
            const std::string written = TestSupport::ReadWholeFile(path);
            const bool plain = write.name == std::string("ReplaceFileContents");
            const bool wide = write.name == std::string("SaveToWideFile");
            EXPECT_TRUE(plain ? written == plainBytes : wide || written.find("<Value>new</Value>") != std::string::npos)
                << write.name;
        }
        EXPECT_EQ(FinalPathAt(save + L"doc.xml.partial"), FinalPathAt(partialDecoy)) << "the link is left as it was";
    }
    EXPECT_EQ(TestSupport::EntriesOf(save).size(), 3u) << "no temporary file is left";
}

// What a write below a shared folder holds: every folder from the base down,
// none a link, made where missing; a refusal makes nothing and is traced.
TEST(FolderBelow, EveryFolderFromTheBaseDownIsItsOwnOrNothingIsHeld)
{
    const std::wstring held = Tree() + L"held";
    const std::wstring outside = Tree() + L"outside";
    const TestSupport::TraceLogWatch log;
    const struct
    {
        const char* name;
        std::wstring base;
        std::wstring relative;
        bool make;
        bool held;
    } cases[] = {
        {"real folders", held, L"real\\inner", false, true},
        {"the base alone", held + L"\\real", L"", false, true},
        {"a folder made on the way", held, L"real\\made\\deeper", true, true},
        {"a missing folder not made", held, L"real\\absent", false, false},
        {"a link below the base", held, L"linked", true, false},
        {"a folder below a link", held, L"linked\\new", true, false},
        {"the base a link", held + L"\\linked", L"", true, false},
        {"a step out of the base", held, L"real\\..\\linked", true, false},
    };
    for (const auto& c : cases)
    {
        FolderBelow folder;
        const bool made = c.make ? folder.Make(c.base, c.relative) : folder.Open(c.base, c.relative);
        EXPECT_EQ(made, c.held) << c.name;
        if (!c.held)
        {
            EXPECT_TRUE(folder.Path().empty()) << c.name;
            continue;
        }
        const std::wstring expected = c.relative.empty() ? c.base : c.base + L"\\" + c.relative;
        EXPECT_EQ(folder.Path(), expected + L"\\") << c.name;
        EXPECT_EQ(Lower(folder.FinalPath()), FinalPathAt(expected) + L"\\") << c.name;
    }
    EXPECT_EQ(GetFileAttributesW((outside + L"\\new").c_str()), INVALID_FILE_ATTRIBUTES)
        << "nothing made behind a link";
    EXPECT_EQ(GetFileAttributesW((held + L"\\real\\absent").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(log.Contains(L"is a link or no folder of its own"));
    RemoveDirectoryW((held + L"\\real\\made\\deeper").c_str());
    RemoveDirectoryW((held + L"\\real\\made").c_str());
}

// While held, the folders cannot be renamed: nobody can swap a link in between a check and a write.
TEST(FolderBelow, AHeldFolderCannotBeRenamed)
{
    const TestSupport::SandboxFolder sandbox;
    (void)sandbox.CreateFolder(L"base\\sub");
    FolderBelow folder;
    ASSERT_TRUE(folder.Open(sandbox.Path(L"base"), L"sub"));
    EXPECT_FALSE(MoveFileExW(sandbox.Path(L"base\\sub").c_str(), sandbox.Path(L"base\\moved").c_str(), 0));
    EXPECT_FALSE(MoveFileExW(sandbox.Path(L"base").c_str(), sandbox.Path(L"moved").c_str(), 0));
    folder.Release();
    EXPECT_TRUE(MoveFileExW(sandbox.Path(L"base\\sub").c_str(), sandbox.Path(L"base\\moved").c_str(), 0));
}

// Another process moves the folder away and back while saves run: the held
// chain keeps it in place for the length of each save, so every save lands
// whole where it was aimed or fails with the target as it was, and no
// temporary file is left behind in either place.
TEST(FileReplace, AFolderMovedBackAndForthDuringSavesLeavesNoTemporaryAndNoHalfSave)
{
    constexpr int kSaves = 300;
    const TestSupport::SandboxFolder sandbox;
    (void)sandbox.CreateFolder(L"target");
    const std::wstring target = sandbox.Path(L"target");
    const std::wstring moved = sandbox.Path(L"moved");
    ASSERT_TRUE(ReplaceFileContents(CString((target + L"\\doc.xml").c_str()), "save -1"));
    std::atomic<bool> saving{true};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (saving.load())
            if (MoveFileExW(target.c_str(), moved.c_str(), 0))
            {
                ++swaps;
                // Nothing holds the moved folder: it goes back at once.
                const auto until = std::chrono::steady_clock::now() + TestSupport::kHangGuard;
                while (!MoveFileExW(moved.c_str(), target.c_str(), 0) && std::chrono::steady_clock::now() < until)
                    Sleep(0);
            }
    });
    std::string last = "save -1";
    int landed = 0;
    for (int i = 0; i < kSaves; ++i)
    {
        const std::string bytes = "save " + std::to_string(i);
        if (ReplaceFileContents(CString((target + L"\\doc.xml").c_str()), bytes))
        {
            last = bytes;
            ++landed;
        }
    }
    saving = false;
    swapper.join();
    EXPECT_GT(landed, 0);
    EXPECT_EQ(TestSupport::ReadWholeFile(target + L"\\doc.xml"), last) << swaps.load() << " swaps";
    EXPECT_EQ(TestSupport::EntriesOf(target + L"\\").size(), 1u) << "no temporary file is left";
    EXPECT_EQ(GetFileAttributesW(moved.c_str()), INVALID_FILE_ATTRIBUTES);
}
