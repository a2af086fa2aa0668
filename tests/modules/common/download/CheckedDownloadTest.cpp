// The checked download against the local HTTPS server on 127.0.0.1: a folder
// of its own that nobody can move while it is held, the start only of what was
// checked, and answers stopped past their limit with nothing left behind.
#include "modules/common/download/CheckedDownload.h"

#include "foundation/web/NorviCrypt.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
std::wstring HashOf(const std::wstring& path)
{
    const std::string hash = CNorviCrypt().GenerateFileHashSHA256(CString(path.c_str()));
    return std::wstring(hash.begin(), hash.end());
}

class CheckedDownloadTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        probeHash = HashOf(TestSupport::ProgramFolder() + L"installer_probe.exe");
        ASSERT_EQ(probeHash.size(), 64u);
        temporary = sandbox.CreateFolder(L"temp");
    }

    [[nodiscard]] bool Fetched(CheckedDownload& download, const wchar_t* path, uint64_t limit)
    {
        CZoHTTPComunicator http;
        const bool fetched = download.Fetch(http, WebTest::Url(path), port, limit, nullptr);
        state = http.GetState();
        return fetched;
    }

    TestSupport::SandboxFolder sandbox;
    std::wstring temporary;
    std::wstring probeHash;
    int state = 0;
};
} // namespace

TEST_F(CheckedDownloadTest, TheCheckedFileStaysInAHeldFolderOfItsOwnUntilItStarts)
{
    std::wstring folder;
    std::wstring path;
    {
        CheckedDownload download;
        ASSERT_TRUE(download.Prepare(temporary, L"test-", L"setup.exe"));
        folder = download.Folder();
        path = download.Path();
        EXPECT_EQ(folder.rfind(temporary + L"test-", 0), 0u);
        EXPECT_EQ(path, folder + L"setup.exe");
        // Its own access list is given at its making; Wine keeps none given so (it reports its default),
        // so only the hold is seen here.
        ASSERT_TRUE(Fetched(download, L"/installer/setup.exe", kMaxDownloadBytes));
        ASSERT_TRUE(download.Check(probeHash));
        EXPECT_TRUE(download.StillChecked());

        // After the check nobody can swap the folder, nor one above it, nor write the file.
        for (const std::wstring& moved :
             {folder.substr(0, folder.size() - 1), temporary.substr(0, temporary.size() - 1),
              sandbox.Path().substr(0, sandbox.Path().size() - 1)})
        {
            EXPECT_FALSE(MoveFileExW(moved.c_str(), (moved + L".aside").c_str(), 0)) << Ascii(moved);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << Ascii(moved);
        }
        const UniqueFileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_FALSE(writer);
        EXPECT_TRUE(download.StillChecked());
        EXPECT_EQ(HashOf(path), probeHash);
        download.Release();
        EXPECT_FALSE(download.StillChecked());
    }
    // Released, the installer's file stays where it started from.
    EXPECT_EQ(HashOf(path), probeHash);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

TEST_F(CheckedDownloadTest, AWrongHashAFailedAnswerOrADownloadLetGoLeaveNothing)
{
    {
        CheckedDownload download;
        ASSERT_TRUE(download.Prepare(temporary, L"test-", L"setup.exe"));
        ASSERT_TRUE(Fetched(download, L"/installer/setup.exe", kMaxDownloadBytes));
        EXPECT_FALSE(download.Check(std::wstring(64, L'0')));
        EXPECT_FALSE(download.StillChecked());
    }
    {
        CheckedDownload download;
        ASSERT_TRUE(download.Prepare(temporary, L"test-", L"setup.exe"));
        EXPECT_FALSE(Fetched(download, L"/status/404", kMaxDownloadBytes));
        EXPECT_FALSE(download.Check(probeHash));
    }
    {
        // Checked, but never started.
        CheckedDownload download;
        ASSERT_TRUE(download.Prepare(temporary, L"test-", L"setup.exe"));
        ASSERT_TRUE(Fetched(download, L"/installer/setup.exe", kMaxDownloadBytes));
        ASSERT_TRUE(download.Check(probeHash));
    }
    // A name that is no plain file name gets no folder at all.
    CheckedDownload refused;
    for (const wchar_t* name : {L"", L"..\\setup.exe", L"sub\\setup.exe", L"C:\\setup.exe", L"setup.exe:stream"})
        EXPECT_FALSE(refused.Prepare(temporary, L"test-", name)) << Ascii(name);
    EXPECT_TRUE(TestSupport::EntriesOf(temporary).empty()) << Ascii(TestSupport::EntriesOf(temporary).front());
}

TEST_F(CheckedDownloadTest, AnAnswerPastItsLimitIsStoppedAndLeavesNoFile)
{
    const struct
    {
        const wchar_t* path;
        uint64_t limit;
        bool fetched;
    } cases[] = {
        // Announced longer than the limit: not read at all.
        {L"/big/2000000", 100000, false},
        {L"/big/100000", 100000, true},
        // No length announced: stopped once it goes past the limit.
        {L"/nolength", 10000, false},
        {L"/nolength", 20000, true},
    };
    for (const auto& c : cases)
    {
        CheckedDownload download;
        ASSERT_TRUE(download.Prepare(temporary, L"test-", L"setup.exe"));
        EXPECT_EQ(Fetched(download, c.path, c.limit), c.fetched) << Ascii(c.path) << " " << c.limit;
        if (!c.fetched)
        {
            EXPECT_EQ(state, CZoHTTPComunicator::kStateTooLarge) << Ascii(c.path);
            EXPECT_EQ(GetFileAttributesW(download.Path().c_str()), INVALID_FILE_ATTRIBUTES) << Ascii(c.path);
        }
        else
        {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            ASSERT_TRUE(GetFileAttributesExW(download.Path().c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ(data.nFileSizeLow, static_cast<DWORD>(c.limit));
        }
    }
    EXPECT_TRUE(TestSupport::EntriesOf(temporary).empty());
    EXPECT_EQ(DownloadLimitFor(3145728), 3145728u);
    EXPECT_EQ(DownloadLimitFor(0), kMaxDownloadBytes);
    EXPECT_EQ(DownloadLimitFor(-1), kMaxDownloadBytes);
}
