// The update task's download and start against the local HTTPS server, whose
// "/installer/<file>" serves the installer probe: the file lands in a fresh
// folder under a safe name, is checked against its hash, and reaches the
// start seam as its command line; anything that fails leaves no file.
#include "modules/softrefresh/vidararid/OfferDownload.h"

#include "foundation/web/NorviCrypt.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace softrefresh;

namespace
{
// The start seam records what it is given and launches nothing, so these tests see the whole path
// from offer to start without an installer running. A test sets startSucceeds or a seam, calls
// DownloadAndStartInstaller, and compares its result with the recorded starts and with what
// Files() still finds on disk.
class OfferDownloadTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        // The expected hash is taken from the probe on disk, so the tests still hold after the
        // probe is built anew. SHA-256 written in hex has 64 digits; the size check stops a test
        // here if the probe could not be hashed, instead of letting a later download fail for a
        // misleading reason.
        const std::string hash = CNorviCrypt().GenerateFileHashSHA256(
            CString((TestSupport::ProgramFolder() + L"installer_probe.exe").c_str()));
        probeHash.assign(hash.begin(), hash.end());
        ASSERT_EQ(probeHash.size(), 64u);
        seams.temporaryFolder = temp.Path();
        seams.elevated = [] { return true; };
        seams.start = [this](const std::wstring& commandLine, bool asDesktopUser) {
            // Both lists grow together, so starts[i] and desktop[i] describe one call. A command
            // that opens with a quote also has its file read back, with the first and last
            // character cut off. A msiexec line opens with a letter and therefore adds nothing to
            // startedBytes.
            starts.push_back(commandLine);
            desktop.push_back(asDesktopUser);
            // What lies at the started path at that moment.
            if (commandLine.size() > 2 && commandLine.front() == L'"')
                startedBytes.push_back(TestSupport::ReadWholeFile(commandLine.substr(1, commandLine.size() - 2)));
            return startSucceeds;
        };
    }
    SoftwareUpdateOffer Offer(const std::wstring& file, const std::wstring& hash) const
    {
        SoftwareUpdateOffer offer;
        offer.productId = 22;
        offer.name = L"Editor Pro";
        offer.url = L"https://127.0.0.1:" + std::to_wstring(port) + L"/installer/" + file;
        offer.hash = hash;
        return offer;
    }
    // Every file below the temporary folder, as paths relative to it.
    std::vector<std::wstring> Files() const
    {
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW found;
        // A search that cannot open the folder gives an empty list, the same as a folder with
        // nothing in it.
        HANDLE folders = FindFirstFileW((temp.Path() + L"*").c_str(), &found);
        if (folders == INVALID_HANDLE_VALUE)
            return files;
        do
        {
            // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on
            // after a skipped entry.
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            // The entry itself is listed before its content, so an empty download folder left
            // behind also makes the list non-empty. Below a plain file the inner search fails, and
            // the loop goes on with the next entry.
            files.push_back(name);
            WIN32_FIND_DATAW inner;
            HANDLE below = FindFirstFileW((temp.Path() + name + L"\\*").c_str(), &inner);
            if (below == INVALID_HANDLE_VALUE)
                continue;
            do
                if (inner.cFileName[0] != L'.')
                    files.push_back(name + L"\\" + inner.cFileName);
            while (FindNextFileW(below, &inner));
            FindClose(below);
        } while (FindNextFileW(folders, &found));
        FindClose(folders);
        return files;
    }

    TestSupport::SandboxFolder temp;
    OfferDownloadSeams seams;
    std::wstring probeHash;
    std::vector<std::wstring> starts;
    std::vector<bool> desktop;
    std::vector<std::string> startedBytes;
    // The start seam reads this through the fixture at the moment of the call, so a test can
    // change it after SetUp.
    bool startSucceeds = true;
    std::atomic<bool> stop{false};
};
} // namespace

TEST_F(OfferDownloadTest, APackageStartsThroughMsiexecAsTheDesktopUserAndAProgramAsItself)
{
    for (const wchar_t* file : {L"Setup%20Pro.Msi", L"setup.exe"})
    {
        SCOPED_TRACE(Ascii(file));
        starts.clear();
        desktop.clear();
        ASSERT_TRUE(DownloadAndStartInstaller(Offer(file, probeHash), stop, seams));
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_TRUE(desktop[0]) << "the elevated tray starts every installer as the desktop's user";
        const std::wstring& command = starts[0];
        // The list above spells the package's ending with a capital M, so this also covers an
        // ending that is not in lower case.
        const bool package = std::wstring(file).find(L".Msi") != std::wstring::npos;
        const std::wstring head = package ? L"msiexec.exe /i \"" : L"\"";
        ASSERT_EQ(command.compare(0, head.size(), head), 0) << Ascii(command);
        // Cuts the head and the closing quote: with the head of one quote, "C:\t\setup.exe" in
        // quotes loses one character at each end.
        const std::wstring path = command.substr(head.size(), command.size() - head.size() - 1);
        EXPECT_EQ(path.compare(0, temp.Path().size(), temp.Path()), 0) << "in a fresh folder of the temporary one";
        // The file must outlive a successful call, since a real installer would still be reading
        // it.
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Ascii(path);
    }
}

TEST_F(OfferDownloadTest, AWrongHashAFailedStartOrNoHashLeaveNoFileAndStartNothingMore)
{
    // As long as a real digest, so its length alone cannot be what gets it refused.
    const std::wstring wrong(64, L'0');
    EXPECT_FALSE(DownloadAndStartInstaller(Offer(L"setup.exe", wrong), stop, seams));
    EXPECT_TRUE(starts.empty());
    EXPECT_FALSE(DownloadAndStartInstaller(Offer(L"setup.exe", L""), stop, seams));
    EXPECT_TRUE(starts.empty());
    // Now the download and its hash are good and the start itself fails: the seam is reached once,
    // yet the call answers false.
    startSucceeds = false;
    EXPECT_FALSE(DownloadAndStartInstaller(Offer(L"setup.exe", probeHash), stop, seams));
    EXPECT_EQ(starts.size(), 1u);
    // Looked at once after all three runs, so a file or folder left by whichever of them fails the
    // test.
    EXPECT_TRUE(Files().empty()) << Ascii(Files().empty() ? L"" : Files()[0]);
}

TEST_F(OfferDownloadTest, AFolderSwappedAfterTheCheckNeverRunsAnotherProgram)
{
    const std::string probe = TestSupport::ReadWholeFile(TestSupport::ProgramFolder() + L"installer_probe.exe");
    ASSERT_FALSE(probe.empty());
    // Which folder of the checked file's path is moved aside and made again with another program in it.
    for (const bool downloadFolder : {true, false})
    {
        SCOPED_TRACE(downloadFolder ? "the download folder" : "the temporary folder");
        starts.clear();
        startedBytes.clear();
        bool moved = false;
        std::wstring aside;
        std::wstring place;
        std::wstring planted;
        std::wstring folder;
        // For a file X\d\setup.exe the first round moves X\d and the second moves X, so both
        // levels of the path are tried.
        seams.checked = [&](const std::wstring& path) {
            planted = path;
            folder = path.substr(0, path.find_last_of(L'\\'));
            // The sandbox path ends in a backslash; without cutting it, ".aside" would name an
            // entry inside the folder and not a sibling.
            place = downloadFolder ? folder : temp.Path().substr(0, temp.Path().size() - 1);
            aside = place + L".aside";
            moved = MoveFileExW(place.c_str(), aside.c_str(), 0) != FALSE;
            if (!moved)
                return;
            CreateDirectoryW(place.c_str(), nullptr);
            // In the first round this is the folder just made, and the call changes nothing; in
            // the second it makes the download folder inside the new temporary one.
            CreateDirectoryW(folder.c_str(), nullptr);
            TestSupport::WriteWholeFile(path, "MZ another program");
        };
        const bool started = DownloadAndStartInstaller(Offer(L"setup.exe", probeHash), stop, seams);
        // The hook refers to variables of this loop round, so it is dropped before they end.
        seams.checked = nullptr;
        if (moved)
        {
            // The planted program goes, and the moved folder comes back for the sandbox to remove.
            DeleteFileW(planted.c_str());
            // The place must be empty and gone before the folder moved aside can take its name
            // again. In the first round both names are the same folder, and the second removal
            // finds nothing.
            RemoveDirectoryW(folder.c_str());
            RemoveDirectoryW(place.c_str());
            EXPECT_TRUE(MoveFileExW(aside.c_str(), place.c_str(), 0));
        }
        // Held from the check to the start, no folder can be moved; whatever starts is what was checked.
        EXPECT_FALSE(moved);
        for (const std::string& bytes : startedBytes)
            EXPECT_TRUE(bytes == probe) << "another program was started";
        // The start seam succeeds here, so the result must be true exactly when something was
        // started.
        EXPECT_EQ(started, !starts.empty());
    }
}
