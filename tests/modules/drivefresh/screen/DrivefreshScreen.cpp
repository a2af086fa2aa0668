// Sets up a throw-away installation with the driver page's show program, the
// shipped texts and the skin pictures, offers four packages through the local
// HTTPS server's driver route (whose test CA it trusts in the prefix, as the
// page tests do) and runs the show program for one view of the page, so
// scripts/screenshots.sh can photograph it:
//
//   drivefresh_screen list|pending|allclear <seconds>
#include "tests/foundation/WebTestServer.h"
#include "tests/modules/drivefresh/screen/DriverScreenPackages.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WindowFixtures.h"

#include "foundation/web/NorviCrypt.h"

#include <cstdio>
#include <string>

namespace
{
constexpr int kExitNoServer = 2;

std::wstring Package(int id, const std::wstring& name, const std::wstring& path, const std::wstring& hash,
                     const wchar_t* size, const wchar_t* date, int listId)
{
    return L"\t<Package>\n\t\t<Id>" + std::to_wstring(id) + L"</Id>\n\t\t<Name>" + name +
           L"</Name>\n\t\t<DownloadURL>https://127.0.0.1" + path + L"</DownloadURL>\n\t\t<Sha256>" + hash +
           L"</Sha256>\n\t\t<Size>" + size + L"</Size>\n\t\t<Date>" + date + L"</Date>\n\t\t<ListId>" +
           std::to_wstring(listId) + L"</ListId>\n\t</Package>\n";
}

// The service's answer: none for the all-clear view, else four packages, the
// first of which trickles so that its download lasts.
std::string Answer(const std::wstring& view)
{
    std::wstring packages;
    if (view != L"allclear")
    {
        const std::string digest =
            CNorviCrypt().GenerateFileHashSHA256(CString((TestSupport::ProgramFolder() + L"update_patch.exe").c_str()));
        const std::wstring hash(digest.begin(), digest.end());
        const std::wstring patch = L"/update/patch/update_patch.exe";
        packages =
            Package(DriverScreen::kDownloadingId, L"Display adapter driver 27.20", L"/drip", hash, L"3145728",
                    L"2024-02-29", 0) +
            Package(DriverScreen::kPendingId, L"High Definition Audio driver 6.0.9", patch, hash, L"3145728",
                    L"2023-11-14", 1) +
            Package(DriverScreen::kIgnoredId, L"USB camera driver 1.4", patch, hash, L"1048576", L"2022-06-01", 2) +
            Package(DriverScreen::kOfferedId, L"Ethernet controller driver 12.19", patch, hash, L"5242880",
                    L"2024-01-08", 3);
    }
    return Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n" + packages + L"</DriverUpdate>\n");
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring view = argc > 1 ? argv[1] : L"list";
    const std::wstring seconds = argc > 2 ? argv[2] : L"10";
    const INTERNET_PORT port = WebTest::ServerPort();
    if (port == 0 || !WebTest::TrustTestAuthority())
    {
        std::printf("no local web test server, or its CA cannot be trusted\n");
        return kExitNoServer;
    }
    const std::wstring tag = L"driverscreen-" + view;
    const std::wstring answer = TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag;
    CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\driver").c_str(), nullptr);
    TestSupport::WriteWholeFile(answer + L".xml", Answer(view));

    InstallFixture fixture;
    fixture.CopyFromProgramFolder(L"drivefresh_page_show.exe", L"drivefresh_page_show.exe");
    TestSupport::CopySkin(fixture);
    for (const wchar_t* file : {L"RizoduvavUruziva32.dll", L"RuVizuva.dll"})
        fixture.CopyFromProgramFolder(file, file);
    fixture.CopyFromProgramFolder(L"fixtures\\drivefresh\\Texts.ini", L"language\\Texts.ini");
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user") + L"\\\r\n");
    CreateDirectoryW(fixture.PathOf(L"user").c_str(), nullptr);
    const std::wstring output = fixture.Run(L"drivefresh_page_show.exe", {view, std::to_wstring(port), tag, seconds});
    std::printf("%ls\n", output.c_str());
    for (const wchar_t* extension : {L".xml", L".received"})
        DeleteFileW((answer + extension).c_str());
    return 0;
}
