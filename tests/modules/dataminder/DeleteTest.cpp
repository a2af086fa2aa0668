// The scanner's deletes on a fixture partition of the prefix's real drive C,
// recycling into a fixture bin: what each delete takes, how the figures
// follow, what it refuses, and decoys (hidden, system, subfolder, excluded,
// outside the root, a file link and a folder link planted from Linux, and
// protected files reached when a folder is swapped for a link mid-delete) left
// byte-identical.
#include "modules/dataminder/engine/FileManager.h"

#include "tests/modules/dataminder/ScanTree.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

using namespace dataminder;
using namespace DataminderTest;

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;

// A sized file whose first bytes are its own name, so every file's bytes differ.
bool MarkedFile(const std::wstring& path, uint64_t bytes)
{
    if (!SizedFile(path, bytes))
        return false;
    std::fstream file(path.c_str(), std::ios::binary | std::ios::in | std::ios::out);
    const std::string marker(path.begin(), path.end());
    file.write(marker.data(), static_cast<std::streamsize>(marker.size()));
    return file.good();
}

class Deletes : public testing::Test
{
  protected:
    Deletes() : m_sandbox(Root()), m_bin(kFixtureRoot) {}

    ~Deletes() override
    {
        for (const wchar_t* made : {L"root.iso", L"Media\\own.mkv"})
            DeleteFileW((Root() + made).c_str());
    }

    static std::wstring Root() { return std::wstring(kFixtureRoot) + L"deltree\\"; }
    static std::wstring Outside() { return std::wstring(kFixtureRoot) + L"outside\\"; }
    std::wstring Path(const std::wstring& relative) const { return m_sandbox.Path(relative); }

    void MakeTree()
    {
        ASSERT_NE(GetFileAttributesW((Root() + L"Media\\linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
        ASSERT_TRUE(MarkedFile(Root() + L"root.iso", 15 * kMiB));
        ASSERT_TRUE(MarkedFile(Root() + L"Media\\own.mkv", 12 * kMiB));
        // The file link's target, large enough to be listed through the link.
        ASSERT_TRUE(MarkedFile(Outside() + L"target.mkv", 14 * kMiB));

        ASSERT_TRUE(MarkedFile(Path(L"Movies\\film.mkv"), 20 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\clip.mkv"), 12 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\small.mkv"), 1 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\notes.txt"), 2 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\hidden.mkv"), 30 * kMiB));
        ASSERT_TRUE(AddAttributes(Path(L"Movies\\hidden.mkv"), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\system.mkv"), 30 * kMiB));
        ASSERT_TRUE(AddAttributes(Path(L"Movies\\system.mkv"), FILE_ATTRIBUTE_SYSTEM));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\Sub\\deep.mkv"), 15 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Movies\\Excluded\\kept.mkv"), 15 * kMiB));

        ASSERT_TRUE(MarkedFile(Path(L"Photos\\a.jpg"), 12 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Photos\\b.jpg"), 11 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Photos\\c.jpg"), 1 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Photos\\v.mkv"), 11 * kMiB));

        ASSERT_TRUE(MarkedFile(Path(L"Stuck\\locked.mkv"), 12 * kMiB));
        ASSERT_TRUE(MarkedFile(Path(L"Stuck\\free.mkv"), 13 * kMiB));

        for (const std::wstring& decoy : Decoys())
            m_decoyBytes[decoy] = TestSupport::ReadWholeFile(decoy);
    }

    std::vector<std::wstring> Decoys() const
    {
        return {Path(L"Movies\\hidden.mkv"),         Path(L"Movies\\system.mkv"), Path(L"Movies\\Sub\\deep.mkv"),
                Path(L"Movies\\Excluded\\kept.mkv"), Outside() + L"target.mkv",   Outside() + L"readme.txt"};
    }

    void ExpectDecoysUntouched()
    {
        for (const auto& [path, bytes] : m_decoyBytes)
            EXPECT_TRUE(TestSupport::ReadWholeFile(path) == bytes)
                << "changed: " << std::string(path.begin(), path.end());
        EXPECT_NE(GetFileAttributesW((Root() + L"Media\\linked").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesW((Root() + L"Media\\alias.mkv").c_str()), INVALID_FILE_ATTRIBUTES);
    }

    void Scan()
    {
        ScannerSeams seams = OnePartition(Root(), {Path(L"Movies\\Excluded\\")});
        seams.recycle = [this](const std::wstring& path) {
            m_recycled.push_back(path);
            if (path.find(L"locked") != std::wstring::npos)
            {
                SetLastError(ERROR_SHARING_VIOLATION);
                return false;
            }
            const std::wstring target =
                m_bin.Path(std::to_wstring(m_recycled.size()) + L"-" + path.substr(path.find_last_of(L'\\') + 1));
            return MoveFileExW(path.c_str(), target.c_str(), 0) != FALSE;
        };
        seams.deleteStep = [this](DeleteStep step, const std::wstring& path) {
            if (m_onStep)
                m_onStep(step, path);
        };
        seams.track = [this](const std::wstring& label, const std::wstring& value) {
            m_events.push_back(label + L"=" + value);
        };
        m_scanner = std::make_unique<CFileManager>(seams);
        Listener listener;
        m_scanner->StartScan(0);
        ASSERT_TRUE(WaitScanned(*m_scanner, 0, listener));
    }

    // The row of the folder with that path, or the folder count when there is none.
    uint32_t RowOf(const std::wstring& folder) const
    {
        uint32_t row = 0;
        for (; row < m_scanner->GetFolderCount(); ++row)
        {
            if (m_scanner->GetFolder(row)->path == folder)
                break;
        }
        return row;
    }

    int32_t FileIndexOf(uint32_t row, const std::wstring& name) const
    {
        const auto& files = m_scanner->GetFolder(row)->files;
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (files[i].name == name)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    const PartitionRecord& Partition() const { return *m_scanner->GetPartition(0); }

    const TestSupport::SandboxFolder m_sandbox;
    const TestSupport::SandboxFolder m_bin;
    std::unique_ptr<CFileManager> m_scanner;
    std::vector<std::wstring> m_recycled;
    std::vector<std::wstring> m_events;
    std::map<std::wstring, std::string> m_decoyBytes;
    std::function<void(DeleteStep step, const std::wstring& path)> m_onStep;
};

// Puts the stage folder (which holds a link) in the place of the tree's folder, the
// folder itself moved aside; Restore puts both back.
class Swap
{
  public:
    Swap(std::wstring place, std::wstring stage) : m_place(std::move(place)), m_stage(std::move(stage)) {}
    ~Swap() { Restore(); }
    Swap(const Swap&) = delete;
    Swap& operator=(const Swap&) = delete;

    [[nodiscard]] bool Make()
    {
        if (!MoveFileExW(m_place.c_str(), Aside().c_str(), 0))
            return false;
        if (MoveFileExW(m_stage.c_str(), m_place.c_str(), 0))
            return m_made = true;
        (void)MoveFileExW(Aside().c_str(), m_place.c_str(), 0);
        return false;
    }

    void Restore()
    {
        if (!m_made)
            return;
        m_made = false;
        EXPECT_TRUE(MoveFileExW(m_place.c_str(), m_stage.c_str(), 0));
        EXPECT_TRUE(MoveFileExW(Aside().c_str(), m_place.c_str(), 0));
    }

    [[nodiscard]] bool Made() const { return m_made; }

  private:
    std::wstring Aside() const { return m_place + L".aside"; }

    std::wstring m_place;
    std::wstring m_stage;
    bool m_made = false;
};
} // namespace

TEST_F(Deletes, OneListedFileIsRecycledAndTheFiguresFollow)
{
    MakeTree();
    Scan();
    const uint32_t movies = RowOf(Path(L"Movies\\"));
    ASSERT_LT(movies, m_scanner->GetFolderCount());
    const FolderRecord& folder = *m_scanner->GetFolder(movies);
    const uint64_t sizeBefore = folder.size;
    const uint64_t freeBefore = Partition().freeBytes;
    const uint64_t videoBefore = Partition().groupBytes[kGroupVideo];
    const uint32_t rowsBefore = m_scanner->GetRowCount();

    DeleteReport report;
    ASSERT_TRUE(m_scanner->DeleteItem(movies, FileIndexOf(movies, L"film.mkv"), &report));
    EXPECT_EQ(m_recycled, std::vector<std::wstring>{Path(L"Movies\\film.mkv")});
    EXPECT_EQ(report.recycledBytes, 20 * kMiB);
    EXPECT_EQ(folder.size, sizeBefore - 20 * kMiB);
    EXPECT_EQ(folder.listedFiles, 1);
    EXPECT_EQ(FileIndexOf(movies, L"film.mkv"), -1);
    EXPECT_FALSE(folder.changed);
    EXPECT_EQ(Partition().freeBytes, freeBefore + 20 * kMiB);
    EXPECT_EQ(Partition().groupBytes[kGroupVideo], videoBefore - 20 * kMiB);
    EXPECT_EQ(m_scanner->GetRowCount(), rowsBefore - 1);
    EXPECT_EQ(m_events, std::vector<std::wstring>{L"DATAMANAGER_DELETED_MB=20"}); // 20,971,520 / 1000 / 1000
    EXPECT_EQ(GetFileAttributesW(Path(L"Movies\\film.mkv").c_str()), INVALID_FILE_ATTRIBUTES);

    // A file index the folder no longer has recycles nothing.
    EXPECT_FALSE(m_scanner->DeleteItem(movies, 5));
    ExpectDecoysUntouched();
}

TEST_F(Deletes, AWholeFolderLosesOnlyItsOwnCountedFiles)
{
    MakeTree();
    Scan();
    const uint32_t movies = RowOf(Path(L"Movies\\"));
    ASSERT_LT(movies, m_scanner->GetFolderCount());
    const uint64_t freeBefore = Partition().freeBytes;

    DeleteReport report;
    ASSERT_TRUE(m_scanner->DeleteItem(movies, -1, &report));
    std::sort(m_recycled.begin(), m_recycled.end());
    EXPECT_EQ(m_recycled, (std::vector<std::wstring>{Path(L"Movies\\clip.mkv"), Path(L"Movies\\film.mkv"),
                                                     Path(L"Movies\\notes.txt"), Path(L"Movies\\small.mkv")}));
    EXPECT_TRUE(report.notDeleted.empty());
    EXPECT_EQ(report.recycledBytes, 35 * kMiB);
    EXPECT_EQ(Partition().freeBytes, freeBefore + 35 * kMiB);
    EXPECT_TRUE(m_scanner->GetFolder(movies)->changed);
    // The subfolder keeps its files and its own record.
    EXPECT_LT(RowOf(Path(L"Movies\\Sub\\")), m_scanner->GetFolderCount());
    ExpectDecoysUntouched();
}

TEST_F(Deletes, RefusesTheRootLinksAndWhatItCannotRecycle)
{
    MakeTree();
    Scan();
    const uint64_t freeBefore = Partition().freeBytes;

    // The scanned root (a drive root on a real machine) is never emptied.
    const uint32_t root = RowOf(Root());
    ASSERT_LT(root, m_scanner->GetFolderCount());
    DeleteReport refused;
    EXPECT_FALSE(m_scanner->DeleteItem(root, -1, &refused));
    EXPECT_EQ(refused.notDeleted, std::vector<std::wstring>{Root()});

    // The file link is listed by the walk with its target's size, but never recycled.
    const uint32_t media = RowOf(Root() + L"Media\\");
    ASSERT_LT(media, m_scanner->GetFolderCount());
    const int32_t alias = FileIndexOf(media, L"alias.mkv");
    ASSERT_GE(alias, 0);
    EXPECT_FALSE(m_scanner->DeleteItem(media, alias));
    DeleteReport linked;
    EXPECT_FALSE(m_scanner->DeleteItem(media, -1, &linked));
    EXPECT_EQ(linked.notDeleted, std::vector<std::wstring>{Root() + L"Media\\alias.mkv"});
    EXPECT_EQ(linked.recycledBytes, 12 * kMiB); // own.mkv went
    EXPECT_FALSE(m_scanner->GetFolder(media)->changed);

    // A file the bin refuses: false, the real bytes, the rest still listed.
    const uint32_t stuck = RowOf(Path(L"Stuck\\"));
    ASSERT_LT(stuck, m_scanner->GetFolderCount());
    DeleteReport partial;
    EXPECT_FALSE(m_scanner->DeleteItem(stuck, -1, &partial));
    EXPECT_EQ(partial.notDeleted, std::vector<std::wstring>{Path(L"Stuck\\locked.mkv")});
    EXPECT_EQ(partial.recycledBytes, 13 * kMiB);
    const FolderRecord& left = *m_scanner->GetFolder(stuck);
    EXPECT_FALSE(left.changed);
    EXPECT_EQ(left.size, 12 * kMiB);
    ASSERT_EQ(left.files.size(), 1u);
    EXPECT_EQ(left.files[0].name, L"locked.mkv");

    EXPECT_EQ(Partition().freeBytes, freeBefore + 12 * kMiB + 13 * kMiB);
    for (const std::wstring& path : m_recycled)
        EXPECT_EQ(path.find(L"alias"), std::wstring::npos);
    ExpectDecoysUntouched();
}

TEST_F(Deletes, GroupAndSizeTakesExactlyTheCountedListedFiles)
{
    MakeTree();
    Scan();
    const uint32_t photos = RowOf(Path(L"Photos\\"));
    ASSERT_LT(photos, m_scanner->GetFolderCount());
    EXPECT_EQ(m_scanner->GetFolder(photos)->group, kGroupPhoto);
    const uint64_t minimum = 11 * kMiB + 1;
    EXPECT_EQ(m_scanner->CountGroupAndSize(kGroupPhoto, minimum, photos), 1u);
    EXPECT_EQ(m_scanner->CountGroupAndSize(kGroupPhoto, 11 * kMiB, photos), 2u);
    EXPECT_EQ(m_scanner->CountGroupAndSize(kGroupAudio, 0, photos), 0u);

    // Nothing counted: nothing taken, the folder stays.
    EXPECT_FALSE(m_scanner->DeleteByGroupAndSize(kGroupAudio, 0, photos, -1));
    EXPECT_FALSE(m_scanner->GetFolder(photos)->changed);
    // A file row is not a group-and-size delete.
    EXPECT_FALSE(m_scanner->DeleteByGroupAndSize(kGroupPhoto, minimum, photos, 0));

    const uint64_t photoBefore = Partition().groupBytes[kGroupPhoto];
    DeleteReport report;
    ASSERT_TRUE(m_scanner->DeleteByGroupAndSize(kGroupPhoto, minimum, photos, -1, &report));
    EXPECT_EQ(m_recycled, std::vector<std::wstring>{Path(L"Photos\\a.jpg")});
    EXPECT_EQ(report.recycledBytes, 12 * kMiB);
    EXPECT_EQ(Partition().groupBytes[kGroupPhoto], photoBefore - 12 * kMiB);
    EXPECT_TRUE(m_scanner->GetFolder(photos)->changed);
    for (const wchar_t* kept : {L"Photos\\b.jpg", L"Photos\\c.jpg", L"Photos\\v.mkv"})
        EXPECT_NE(GetFileAttributesW(Path(kept).c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectDecoysUntouched();
}

TEST_F(Deletes, AFolderSwappedForALinkAtAnyStepNeverLetsAProtectedFileGo)
{
    MakeTree();
    const std::wstring protectedRoot = std::wstring(kFixtureRoot) + L"protected\\";
    const std::wstring swaps = std::wstring(kFixtureRoot) + L"swaps\\";
    for (int k = 0; k < 6; ++k)
    {
        const std::wstring name = L"s" + std::to_wstring(k) + L".mkv";
        ASSERT_TRUE(MarkedFile(Path(L"Swap\\Top\\Mid\\" + name), 11 * kMiB));
        for (const std::wstring& decoy : {protectedRoot + L"Mid\\" + name, protectedRoot + L"Top\\Mid\\" + name})
        {
            m_decoyBytes[decoy] = TestSupport::ReadWholeFile(decoy);
            ASSERT_FALSE(m_decoyBytes[decoy].empty()) << "not planted: " << std::string(decoy.begin(), decoy.end());
        }
    }
    Scan();
    const uint32_t mid = RowOf(Path(L"Swap\\Top\\Mid\\"));
    ASSERT_LT(mid, m_scanner->GetFolderCount());

    const struct
    {
        DeleteStep step;
        const wchar_t* place; // the tree's folder the stage replaces
        const wchar_t* stage;
    } cases[] = {
        // The file's folder becomes a link (its parent is replaced by a stage holding it) ...
        {DeleteStep::Starting, L"Swap\\Top", L"folder"},
        {DeleteStep::FoldersHeld, L"Swap\\Top", L"folder"},
        {DeleteStep::Checked, L"Swap\\Top", L"folder"},
        // ... and the folder above it does.
        {DeleteStep::Starting, L"Swap", L"parent"},
        {DeleteStep::FoldersHeld, L"Swap", L"parent"},
        {DeleteStep::Checked, L"Swap", L"parent"},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const auto& c = cases[k];
        const std::wstring name = L"s" + std::to_wstring(k) + L".mkv";
        const std::wstring file = Path(L"Swap\\Top\\Mid\\" + name);
        const std::wstring label = std::wstring(c.place) + L" at step " + std::to_wstring(static_cast<int>(c.step));
        Swap swap(Path(c.place), swaps + c.stage);
        bool tried = false;
        m_onStep = [&](DeleteStep step, const std::wstring& path) {
            if (step != c.step || path != file || tried)
                return;
            tried = true;
            (void)swap.Make();
        };
        const int32_t index = FileIndexOf(mid, name);
        ASSERT_GE(index, 0) << std::string(label.begin(), label.end());
        DeleteReport report;
        const bool deleted = m_scanner->DeleteItem(mid, index, &report);
        m_onStep = nullptr;
        const bool swapped = swap.Made();
        swap.Restore();

        EXPECT_TRUE(tried) << std::string(label.begin(), label.end());
        // Before anything is held the swap goes through, and the delete refuses the link; once the
        // folders are held none of them can be moved.
        EXPECT_EQ(swapped, c.step == DeleteStep::Starting) << std::string(label.begin(), label.end());
        EXPECT_EQ(deleted, !swapped) << std::string(label.begin(), label.end());
        EXPECT_EQ(GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES, deleted)
            << std::string(label.begin(), label.end());
        EXPECT_EQ(report.notDeleted, swapped ? std::vector<std::wstring>{file} : std::vector<std::wstring>{})
            << std::string(label.begin(), label.end());
        ExpectDecoysUntouched();
    }
}
