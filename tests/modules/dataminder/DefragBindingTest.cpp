// The outside defragmenter binding on its logging stand-ins in testdata\common:
// initialised once and closed in order, absent or refused libraries harmless.
#include "modules/dataminder/engine/DefragBinding.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using dataminder::DefragBinding;

namespace
{
std::wstring BinFolder()
{
    wchar_t exe[MAX_PATH];
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring StandInFolder()
{
    return BinFolder() + L"testdata\\common\\";
}

std::string ReadLog(const std::wstring& folder)
{
    std::ifstream in(std::filesystem::path(folder + L"defrag.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DefragBindingOnStandIns : public testing::Test
{
  protected:
    DefragBindingOnStandIns() { DeleteFileW((StandInFolder() + L"defrag.log").c_str()); }
    ~DefragBindingOnStandIns() override { DeleteFileW((StandInFolder() + L"defrag.log").c_str()); }

    const TestSupport::SandboxFolder m_empty;
};
} // namespace

TEST_F(DefragBindingOnStandIns, InitialisesOnceAndStopsThenCleansUpWithTheSameHandle)
{
    // From the common folder, and from the program folder when the common one lacks them.
    for (const bool fromCommon : {true, false})
    {
        {
            const DefragBinding binding(fromCommon ? StandInFolder() : m_empty.Path(),
                                        fromCommon ? m_empty.Path() : StandInFolder());
            EXPECT_TRUE(binding.HasDefragmenter());
            EXPECT_TRUE(binding.HasSsdTest());
            EXPECT_EQ(binding.Folder(), StandInFolder());
            EXPECT_EQ(ReadLog(StandInFolder()), "MydInit\n");
        }
        EXPECT_EQ(ReadLog(StandInFolder()), "MydInit\nMydStop 24301 -1\nMydCleanup 24301\n") << fromCommon;
        DeleteFileW((StandInFolder() + L"defrag.log").c_str());
    }
}

TEST_F(DefragBindingOnStandIns, MissingOrUnsignedLibrariesAreNeverLoadedNorCalled)
{
    {
        const DefragBinding binding(m_empty.Path(), m_empty.Path());
        EXPECT_FALSE(binding.HasDefragmenter());
        EXPECT_FALSE(binding.HasSsdTest());
    }

    const TestSupport::SandboxFolder unsigned_;
    ASSERT_TRUE(CopyFileW((BinFolder() + L"trust_probe_mydefrag_unsigned.dll").c_str(),
                          unsigned_.Path(L"MyDefragDll.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((StandInFolder() + L"SSDTest.dll").c_str(), unsigned_.Path(L"SSDTest.dll").c_str(), FALSE));
    const TestSupport::TraceLogWatch log;
    {
        const DefragBinding binding(unsigned_.Path(), m_empty.Path());
        EXPECT_FALSE(binding.HasDefragmenter());
    }
    EXPECT_TRUE(log.Contains(L"ERROR: FATAL - Not trusted " + unsigned_.Path(L"MyDefragDll.dll")))
        << testing::PrintToString(log.NewText());
    EXPECT_EQ(ReadLog(unsigned_.Path()), "");
    EXPECT_EQ(GetModuleHandleW(unsigned_.Path(L"MyDefragDll.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW(unsigned_.Path(L"SSDTest.dll").c_str()), nullptr); // the signed half let go
}
