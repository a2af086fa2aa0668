// Where a driver installer lands: its file name from the package's name and
// URL, and the check of its hash and signature.
#include "modules/drivefresh/engine/DriverDownload.h"
#include "modules/drivefresh/engine/DownloadedInstaller.h"

#include "foundation/web/NorviCrypt.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>

using namespace drivefresh;

// Checks how a download gets its file name and when the finished file may be used. The name test
// is a plain table. The installer tests follow one path: Prepare picks the target in a sandbox
// folder, a probe file built with the tests is copied there in place of a real download, and
// Verify then either holds the file or deletes it. The log is watched for the reason of a refusal.
TEST(DriverDownloadTest, FileNameStaysOnePlainFileWithTheInstallersExtension)
{
    const struct
    {
        // Characters Windows forbids become "_" one by one, while ".." becomes a single "_", so
        // "a/../b" gives "a___b". Trailing dots and spaces go. Device names such as CON or LPT9
        // get a "_" in front, even with an extension, because Windows reserves them in that form
        // too; COM10 is not reserved and stays.
        const wchar_t* name;
        // Decides the extension alone: .msi when the path ends in it, in either case and without
        // the query, otherwise .exe. A folder called a.msi or a query value does not count.
        const wchar_t* url;
        const wchar_t* file;
    } cases[] = {
        {L"Display driver 25.1", L"https://dl.test/setup.exe", L"Display driver 25.1.exe"},
        {L"Chipset", L"https://dl.test/path/Chipset.MSI?x=1", L"Chipset.msi"},
        {L"Chipset", L"https://dl.test/a.msi/setup", L"Chipset.exe"},
        {L"Chipset", L"https://dl.test/download?file=a.msi", L"Chipset.exe"},
        {L"a/../b", L"https://dl.test/x.exe", L"a___b.exe"},
        {L"..\\..\\evil", L"https://dl.test/x.exe", L"____evil.exe"},
        {L"C:\\Windows\\x", L"https://dl.test/x.exe", L"C__Windows_x.exe"},
        {L"bad<>:\"|?*\t", L"https://dl.test/x.exe", L"bad________.exe"},
        {L"CON", L"https://dl.test/x.exe", L"_CON.exe"},
        {L"con.txt", L"https://dl.test/x.exe", L"_con.txt.exe"},
        {L"Nul ", L"https://dl.test/x.exe", L"_Nul.exe"},
        {L"COM1", L"https://dl.test/x.msi", L"_COM1.msi"},
        {L"LPT9", L"https://dl.test/x.exe", L"_LPT9.exe"},
        {L"COM10", L"https://dl.test/x.exe", L"COM10.exe"},
        {L"Console", L"https://dl.test/x.exe", L"Console.exe"},
        {L"name. . ", L"https://dl.test/x.exe", L"name.exe"},
        {L"", L"https://dl.test/x.exe", L"driver.exe"},
        {L"...", L"", L"_.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileNameFor(c.name, c.url), c.file) << c.name;
}

namespace
{
// The built file as the installer's download, in a folder of its own below the sandbox.
std::wstring Downloaded(CDownloadedInstaller& installer, const TestSupport::SandboxFolder& folder, const wchar_t* built,
                        const wchar_t* name)
{
    // Prepare has to come before Path, which names the target it has chosen. EXPECT is used
    // because the fatal ASSERT macros do not compile in a function that returns a value.
    EXPECT_TRUE(installer.Download().Prepare(folder.Path(), L"drivefresh-", name)) << name;
    const std::wstring target = installer.Path();
    EXPECT_TRUE(CopyFileW((TestSupport::ProgramFolder() + built).c_str(), target.c_str(), FALSE)) << built;
    return target;
}

std::wstring HashOf(const std::wstring& path)
{
    // Widening character by character is enough, since a hash in hex is plain ASCII.
    const std::string hash = CNorviCrypt().GenerateFileHashSHA256(CString(path.c_str()));
    return std::wstring(hash.begin(), hash.end());
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towupper(c));
    return text;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

TEST(DownloadedInstallerTest, ASignedFileWithTheHashInAnyCaseIsHeldUntilReleased)
{
    // Declared before the installer and so destroyed after it; an open handle could otherwise keep
    // the folder from being removed.
    TestSupport::SandboxFolder folder;
    CDownloadedInstaller installer;
    const std::wstring path = Downloaded(installer, folder, L"trust_probe.dll", L"Driver.exe");
    EXPECT_TRUE(installer.Verify(Upper(HashOf(path)), L"https://dl.test/Driver.exe"));
    EXPECT_TRUE(installer.IsHeld());
    // Held: nobody may change the checked bytes before the installer runs.
    const UniqueFileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The writer itself shares reading and writing, so the open can only fail on the sharing mode
    // of the installer's own handle.
    EXPECT_FALSE(writer);
    EXPECT_TRUE(installer.StillChecked());
    installer.Release();
    // Release gives up the hold but leaves the file in place, unlike a failed Verify.
    EXPECT_TRUE(Exists(path));
}

TEST(DownloadedInstallerTest, AWrongHashOrNoSignatureDeletesTheFile)
{
    TestSupport::SandboxFolder folder;
    TestSupport::TraceLogWatch log;
    CDownloadedInstaller hash;
    const std::wstring badHash = Downloaded(hash, folder, L"trust_probe.dll", L"Hash.exe");
    // Has the length of a SHA-256 in hex, so the comparison fails on its value and not on its
    // form.
    EXPECT_FALSE(hash.Verify(std::wstring(64, L'0'), L"https://dl.test/Hash.exe"));
    EXPECT_FALSE(Exists(badHash));
    EXPECT_TRUE(log.OwnLinesContain(L"DU: Hash Error in " + badHash + L" (https://dl.test/Hash.exe)")) << log.NewText();

    CDownloadedInstaller unsignedInstaller;
    const std::wstring unsigned_ = Downloaded(unsignedInstaller, folder, L"trust_probe_unsigned.dll", L"Unsigned.exe");
    // The hash is the file's real one, which leaves the signature as the only reason to refuse.
    EXPECT_FALSE(unsignedInstaller.Verify(HashOf(unsigned_), L"https://dl.test/Unsigned.exe"));
    EXPECT_FALSE(Exists(unsigned_));
    EXPECT_TRUE(log.OwnLinesContain(L"DU: Signature Error in " + unsigned_)) << log.NewText();

    CDownloadedInstaller missing;
    ASSERT_TRUE(missing.Download().Prepare(folder.Path(), L"drivefresh-", L"missing.exe"));
    // Nothing was copied to the prepared path, so this shows that a missing file is refused as
    // well.
    EXPECT_FALSE(missing.Verify(L"00", L"https://dl.test/missing.exe"));
}
