// The main dialog over the shipped products and one shipped module at a time,
// copied from the product installation: main_flow_probe opens the module's
// details page, the dialog closes with it open and the product machine is
// destroyed as the program destroys it. The pages belong to the modules, so
// they go while the bundles unload, after the ordered stop.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"
#include "tests/support/WindowFixtures.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The texts of the trace lines, without their heads ("<time> <process>:<thread> Lnn ").
std::vector<std::string> TraceTexts(const std::string& log)
{
    std::vector<std::string> texts;
    for (const std::string& line : SplitLines(log))
    {
        const size_t level = line.find(" L");
        if (level != std::string::npos && level + 5 <= line.size())
            texts.push_back(line.substr(level + 5));
    }
    return texts;
}

bool AnyHolds(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(MainFlow, EveryShippedModulesPageOpenAtTheCloseEndsInTheOrderedStop)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    // Every shipped module with a details page of its own, and the product that hosts it. Junksweep,
    // Hivetidy, Webscrub and the mobile cleaner have none: their rows show all they found.
    const struct
    {
        const char* module;
        const char* product;
    } modules[] = {
        {"Regscrub", "norviclean"},   {"Dataminder", "norviclean"}, {"Drivefresh", "norvisafe"},
        {"Softrefresh", "norvisafe"}, {"Filerescue", "norvisafe"},  {"Appremover", "norvisafe"},
    };
    for (const auto& c : modules)
    {
        SCOPED_TRACE(c.module);
        const std::string name = c.module;
        const std::wstring wide(name.begin(), name.end());
        // Both shipped bundles with this one module: the bundles load in a moment, all modules in many.
        BundleInstallation install(L"Norviclean");
        InstallFixture& fixture = install.Fixture();
        // Named as the program, whose section of the shipped texts it reads.
        fixture.CopyFromProgramFolder(L"main_flow_probe.exe", L"Altivo.exe");
        fixture.CopyFromProgramFolder(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        for (const std::wstring& part :
             {std::wstring(L"products"), std::wstring(L"modules\\common"), L"modules\\" + wide, std::wstring(L"grafix"),
              std::wstring(L"language"), std::wstring(L"ZoStyler.dll")})
            fixture.CopyFromProductInstallation(part);
        install.WriteValue(L"SETTINGSWIZARD_SHOWN", REG_BINARY, {1});
        // No check at the start: only the page's own work runs when it closes.
        install.WriteValue(L"AUTOCHECK_ACTIVE", REG_BINARY, {0});

        const std::vector<std::string> lines = TestSupport::AnswerLines(fixture.Run(L"Altivo.exe", {L"page", wide}));
        EXPECT_EQ(lines, (std::vector<std::string>{"page " + name + " shown=1", "dialog closed", "machine destroyed"}));
        const std::vector<std::string> trace = TraceTexts(install.TraceLog());
        EXPECT_TRUE(InOrder(
            trace, {"DLG ### Close", "DLG ### Products stopped", "DLG ### Destroy BEGIN", "DLG ### Destroy DONE"}));
        // The module's page went with its bundle, after the stop.
        EXPECT_TRUE(AnyHolds(trace, std::string(c.product) + " ### Release: " + name)) << Joined(trace);
        EXPECT_FALSE(AnyHolds(trace, "CRASH")) << Joined(trace);
        // The main program finds every text it looks up, with the page open and at the close.
        EXPECT_FALSE(AnyHolds(trace, "LoadLocalizedString ## ERROR")) << Joined(trace);
    }
}
} // namespace
