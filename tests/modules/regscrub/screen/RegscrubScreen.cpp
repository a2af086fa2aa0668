// Sets up a throw-away installation with the test copy of the registry
// cleaner, the shipped texts and the skin pictures, plants problems in a
// registry sandbox, and shows the details page after a check for the given
// seconds, so scripts/screenshots.sh can photograph it:
//
//   regscrub_screen <seconds>
#include "tests/modules/regscrub/ScanSandbox.h"
#include "tests/support/InstallFixture.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    const std::wstring seconds = argc > 1 ? argv[1] : L"10";
    regscrub_test::ScanSandbox sandbox;
    (void)regscrub_test::PlantProblemsAndDecoys(sandbox);
    SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", sandbox.registry.Path().c_str());

    InstallFixture fixture;
    fixture.CopyFromProgramFolder(L"regscrub_details.exe", L"regscrub_details.exe");
    fixture.CopyFromProgramFolder(L"testdata\\Regscrub\\Regscrub.dll", L"modules\\Regscrub\\Regscrub.dll");
    for (const wchar_t* file :
         {L"all.png", L"logo.png", L"styles.ini", L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        fixture.CopyFromProgramFolder(std::wstring(L"grafix\\") + file, std::wstring(L"grafix\\") + file);
    for (const wchar_t* file : {L"ZoStyler.dll", L"RizoduvavUruziva32.dll", L"RuVizuva.dll"})
        fixture.CopyFromProgramFolder(file, file);
    fixture.CopyFromProgramFolder(L"fixtures\\regscrub\\Texts.ini", L"language\\Texts.ini");
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user") + L"\\\r\n");
    CreateDirectoryW(fixture.PathOf(L"user").c_str(), nullptr);
    const std::wstring answer = fixture.Run(L"regscrub_details.exe", {seconds});
    std::printf("%ls\n", answer.c_str());
    return 0;
}
