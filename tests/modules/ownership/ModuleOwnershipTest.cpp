// Every module DLL the installation ships, held by two hosts of one process in
// a fixture installation: each create gives its caller one reference, a second
// create gives the same object or a new one as the module says, and the object
// ends only with its last holder's destroy.
#include "tests/support/BundleInstallation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum class Kind
{
    kPerCreate,
    kPerDll
};

std::wstring Expected(Kind kind)
{
    // The first object keeps its mark (77) after the second holder let go;
    // a create after the last destroy gets a fresh object (state 0).
    return kind == Kind::kPerDll ? L"create: 1\nsecond: 1 2 2\nafter-one: 77 1\nafter-last: 0 1\n"
                                 : L"create: 1\nsecond: 0 1 1\nafter-one: 77 1\nafter-last: 0 1\n";
}

std::wstring WithoutCarriageReturns(std::wstring text)
{
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\r')
            out += c;
    return out;
}
} // namespace

TEST(ModuleOwnership, EveryShippedModuleHandsOutItsObjectByTheOneRule)
{
    struct Case
    {
        const wchar_t* name;
        Kind kind;
    };
    const Case cases[] = {
        {L"Appremover", Kind::kPerCreate},      {L"CPUMonitoringModule", Kind::kPerCreate},
        {L"Dataminder", Kind::kPerCreate},      {L"Drivefresh", Kind::kPerCreate},
        {L"Filerescue", Kind::kPerCreate},      {L"Heatwatch", Kind::kPerDll},
        {L"Hivetidy", Kind::kPerDll},           {L"Junksweep", Kind::kPerCreate},
        {L"Netboost", Kind::kPerDll},           {L"Netwatch", Kind::kPerCreate},
        {L"Regscrub", Kind::kPerDll},           {L"Softrefresh", Kind::kPerDll},
        {L"VidaZuzevUdiruv", Kind::kPerCreate}, {L"VidiriRurozEdovev", Kind::kPerCreate},
        {L"Webscrub", Kind::kPerCreate},        {L"ZeziVuzizRemoteModule", Kind::kPerCreate},
    };
    // The modules' settings, user content and logs stay in the installation and its own settings key.
    BundleInstallation installation(L"Norviclean");
    InstallFixture& fixture = installation.Fixture();
    fixture.CopyFromProgramFolder(L"module_holder.exe", L"module_holder.exe");
    for (const Case& c : cases)
    {
        const std::wstring dll = std::wstring(L"modules\\") + c.name + L"\\" + c.name + L".dll";
        fixture.CopyFromProgramFolder(dll, dll);
        const std::wstring output = WithoutCarriageReturns(fixture.Run(L"module_holder.exe", {c.name}));
        EXPECT_EQ(output, Expected(c.kind)) << testing::PrintToString(std::wstring(c.name));
    }
}
