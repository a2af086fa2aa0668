// Sets up a throw-away installation with the shipped texts, the skin pictures
// and a few program icons, and shows the uninstall page there for the given
// seconds, so scripts/screenshots.sh can photograph it:
//
//   appremover_screen <seconds>
#include "tests/support/InstallFixture.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    const std::wstring seconds = argc > 1 ? argv[1] : L"10";
    InstallFixture fixture;
    fixture.CopyFromProgramFolder(L"appremover_page_show.exe", L"appremover_page_show.exe");
    for (const wchar_t* file :
         {L"all.png", L"logo.png", L"styles.ini", L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        fixture.CopyFromProgramFolder(std::wstring(L"grafix\\") + file, std::wstring(L"grafix\\") + file);
    for (const wchar_t* file : {L"ZoStyler.dll", L"RizoduvavUruziva32.dll", L"RuVizuva.dll"})
        fixture.CopyFromProgramFolder(file, file);
    for (const wchar_t* icon : {L"disc.png", L"square.png", L"triangle.png", L"note.png"})
        fixture.CopyFromProgramFolder(std::wstring(L"fixtures\\appremover\\") + icon, std::wstring(L"icons\\") + icon);
    fixture.CopyFromProgramFolder(L"fixtures\\appremover\\Texts.ini", L"language\\Texts.ini");
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user") + L"\\\r\n");
    CreateDirectoryW(fixture.PathOf(L"user").c_str(), nullptr);
    const std::wstring answer = fixture.Run(L"appremover_page_show.exe", {seconds, fixture.PathOf(L"icons")});
    std::printf("%ls\n", answer.c_str());
    return 0;
}
