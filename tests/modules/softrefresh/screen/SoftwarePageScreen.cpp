// Sets up a throw-away installation with the shipped texts and the skin
// pictures, and runs softrefresh_page_show in it, so scripts/screenshots.sh can
// photograph the software update page:
//
//   softrefresh_page_screen <seconds> [allok]
#include "tests/support/InstallFixture.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments{argc > 1 ? argv[1] : L"10"};
    if (argc > 2)
        arguments.push_back(argv[2]);
    InstallFixture fixture;
    fixture.CopyFromProgramFolder(L"softrefresh_page_show.exe", L"softrefresh_page_show.exe");
    for (const wchar_t* file :
         {L"all.png", L"logo.png", L"styles.ini", L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        fixture.CopyFromProgramFolder(std::wstring(L"grafix\\") + file, std::wstring(L"grafix\\") + file);
    for (const wchar_t* file : {L"ZoStyler.dll", L"RizoduvavUruziva32.dll", L"RuVizuva.dll"})
        fixture.CopyFromProgramFolder(file, file);
    fixture.CopyFromProgramFolder(L"fixtures\\softrefresh\\Texts.ini", L"language\\Texts.ini");
    fixture.CopyFromProgramFolder(L"fixtures\\softrefresh\\alpha_probe.exe", L"icons\\program.exe");
    fixture.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + fixture.PathOf(L"user") + L"\\\r\n");
    CreateDirectoryW(fixture.PathOf(L"user").c_str(), nullptr);
    const std::wstring answer = fixture.Run(L"softrefresh_page_show.exe", arguments);
    std::printf("%ls\n", answer.c_str());
    return 0;
}
