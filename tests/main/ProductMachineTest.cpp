// The product machine, its products and their hosts, end to end under Wine:
// hosting_probe (a host without windows) runs in a throw-away installation
// with both bundles and the bundle tests' sub-module under the listed names.
#include "main/hosting/NorviProduct.h"
#include "tests/support/BundleInstallation.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The sub-modules of both bundles, a few of each kind; the others are missing
// and the bundles leave them out.
const struct
{
    const wchar_t* name;
    const wchar_t* settings;
} kSubModules[] = {
    {L"Junksweep", L"Level=30\r\nText=3\r\n"},
    {L"Regscrub", L"Level=0\r\n"},
    // No text of its own: the product shows the level rounded up.
    {L"Hivetidy", L"Level=42.3\r\n"},
    {L"Dataminder", L"Level=5\r\n"},
    {L"Webscrub", L"Level=10\r\nText=1\r\n"},
    // A switch as well: type bits 0x20 and 0x02 beside the check module's.
    {L"Drivefresh", L"Level=0\r\nSwitch=1\r\nType=0x32F\r\n"},
};

class HostingInstallation
{
  public:
    HostingInstallation() : m_install(L"Norviclean")
    {
        m_install.Fixture().CopyFromProgramFolder(L"hosting_probe.exe", L"hosting_probe.exe");
        AddProduct(L"Norvisafe", L"products\\Norvisafe\\Norvisafe.dll");
        for (const auto& module : kSubModules)
            m_install.AddSubModule(module.name, module.settings);
    }

    // A product folder holding a copy of a file of the build under the folder's name.
    void AddProduct(const std::wstring& folder, const std::wstring& built)
    {
        m_install.Fixture().CopyFromProgramFolder(built, L"products\\" + folder + L"\\" + folder + L".dll");
    }
    void AddEmptyProductFolder(const std::wstring& folder)
    {
        m_install.Fixture().WriteText(L"products\\" + folder + L"\\readme.txt", L"no bundle here");
    }
    void RemoveDefaultProducts()
    {
        for (const wchar_t* name : {L"Norviclean", L"Norvisafe"})
        {
            const std::wstring folder = m_install.Fixture().PathOf(std::wstring(L"products\\") + name);
            DeleteFileW((folder + L"\\" + name + L".dll").c_str());
            RemoveDirectoryW(folder.c_str());
        }
    }

    std::vector<std::string> Run(const std::vector<std::wstring>& arguments)
    {
        return SplitLines(Utf8(m_install.Fixture().Run(L"hosting_probe.exe", arguments)));
    }
    std::string TraceLog() const { return m_install.TraceLog(); }
    std::string SubModuleCalls() const { return m_install.SubModuleCalls(); }
    void AddTexts(const std::wstring& sections) { m_install.WriteTexts(kDefaultTexts + sections); }

  private:
    BundleInstallation m_install;
};

std::string Text(const std::vector<std::string>& lines)
{
    return Joined(lines);
}
} // namespace

// Check all, one resolution and one switch by index, a check of all cancelled in the middle,
// the stop that follows, and the shutdown: every event in its order.
TEST(ProductMachine, EndToEnd)
{
    HostingInstallation install;
    const std::vector<std::string> lines = install.Run({L"e2e"});
    ASSERT_FALSE(lines.empty());
    // The thread count is the process's, which the platform may change on its own.
    EXPECT_EQ(lines.back().rfind("threads joined", 0), 0u) << lines.back();
    const std::vector<std::string> transcript(lines.begin(), lines.end() - 1);
    EXPECT_TRUE(MatchesGolden(L"main\\hosting_e2e.txt", Text(transcript))) << Text(transcript);

    // The check by index ran that one sub-module with the flags given.
    const std::string calls = install.SubModuleCalls();
    EXPECT_NE(calls.find("Hivetidy check 1\n"), std::string::npos) << calls;

    const std::string trace = install.TraceLog();
    // The bundles name themselves in lower case.
    for (const char* line : {"InitModInfo norviclean done", "InitModInfo Hivetidy done", "Destroy norviclean",
                             "Destroy norvisafe", "norviclean - LOAD Junksweep ("})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

TEST(ProductMachine, BusyAndIdleOncePerOverlap)
{
    HostingInstallation install;
    const std::vector<std::string> lines = install.Run({L"busy", L"50"});
    EXPECT_TRUE(InOrder(lines, {"busy loops=50 failures=0 late calls=0"})) << Text(lines);
}

TEST(ProductMachine, HostsComeAndGoWhileEventsFlow)
{
    HostingInstallation install;
    const std::vector<std::string> lines = install.Run({L"hosts", L"50"});
    EXPECT_TRUE(InOrder(lines, {"host loops=50 failures=0"})) << Text(lines);
}

TEST(ProductMachine, ProductsFromTheirFolders)
{
    HostingInstallation install;
    install.RemoveDefaultProducts();
    install.AddEmptyProductFolder(L"A");
    install.AddProduct(L"Bclean", L"products\\Norviclean\\Norviclean.dll");
    install.AddProduct(L"Cfastsafe", L"products\\Norvisafe\\Norvisafe.dll");
    install.AddProduct(L"DClean", L"products\\Norviclean\\Norviclean.dll");
    install.AddProduct(L"Eunsigned", L"trust_probe_norviclean_unsigned.dll");
    install.AddProduct(L"Fmodule", L"testdata\\BundleTestModule\\BundleTestModule.dll");
    // A bundle reads its texts from the section named after its file.
    install.AddTexts(L"[Bclean]\r\nIDS_SHORTDESC=Cleans\r\nIDS_BTN_CHECK=Scan\r\nIDS_BTN_SOLVE=Clean\r\n"
                     L"IDS_BTN_CHECK_AGAIN=Scan again\r\n");
    const std::vector<std::string> lines = install.Run({L"products"});
    EXPECT_TRUE(MatchesGolden(L"main\\hosting_products.txt", Text(lines))) << Text(lines);
    EXPECT_NE(install.TraceLog().find("Not trusted"), std::string::npos);
}

TEST(ProductMachine, AProductWithoutItsModuleAnswersStateZeroForEveryIndex)
{
    CNorviProduct product(L"NoSuchProduct", 0);
    EXPECT_EQ(product.GetModuleState(), 0);
    for (const int index : {-1, 0, 1, 99})
        EXPECT_EQ(product.GetSubModuleState(index), 0) << index;
}
