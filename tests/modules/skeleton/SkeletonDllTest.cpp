// The skeleton module through its DLL's entry points, as a host drives it:
// the test copy in testdata\Skeleton, on a fixture folder.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"

#include "platform/Handles.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
// Builds on the folder of the running test program, so the current directory does not matter:
// C:\t\tests.exe leads to C:\t\testdata\Skeleton\Skeleton.dll.
std::wstring TestCopyPath()
{
    wchar_t exe[MAX_PATH];
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\')) + L"\\testdata\\Skeleton\\Skeleton.dll";
}

// The environment the test copy reads when its object is made, for one test.
class ScopedVariable
{
  public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        SetEnvironmentVariableW(m_name, value.c_str());
    }
    // Deletes the variable instead of putting an earlier value back, so a value set outside the
    // test is gone afterwards.
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // here do.
    const wchar_t* m_name;
};

std::wstring ResultText(const ModuleEntryPoints& entries, IModule* module)
{
    // The first call has no buffer and only asks for the length; the extra element leaves room for
    // the terminating zero.
    std::vector<wchar_t> buffer(static_cast<size_t>(entries.text(module, nullptr, 0)) + 1);
    entries.text(module, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

class SkeletonDll : public testing::Test
{
  protected:
    SkeletonDll() : m_folderVariable(L"ALTIVO_SKELETON_FOLDER", Folder())
    {
        // Two files the scan must count and one it must pass over. They exist before a test body
        // loads the DLL.
        m_sandbox.Create(L"one.tmp", "1");
        m_sandbox.Create(L"two.tmp", "22");
        m_sandbox.Create(L"keep.txt", "3");
    }

    std::wstring Folder() const
    {
        // Drops the trailing separator, as the module is given the folder without one.
        std::wstring folder = m_sandbox.Path();
        folder.pop_back();
        return folder;
    }

    // Must stay declared before m_folderVariable, whose initializer calls Folder() and so reads
    // this path. Destruction runs the other way round: the variable goes first, then the folder.
    const TestSupport::SandboxFolder m_sandbox;
    const ScopedVariable m_folderVariable;
};
} // namespace

TEST_F(SkeletonDll, CreatesOneObjectPerDllAndTheLastDestroyEndsIt)
{
    // Declared before everything that uses the DLL's code, so it is released last when the test
    // ends.
    const UniqueLibrary library(LoadLibraryW(TestCopyPath().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    ASSERT_NE(entries.create, nullptr);

    IModule* first = entries.create();
    IModule* second = entries.create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 2);

    // Both pointers name the same object, so this gives back one reference and first stays usable.
    // Every create needs its own destroy.
    entries.destroy(second);
    EXPECT_EQ(first->GetRefCount(), 1);
    // The last reference goes here, so first must not be used from now on.
    entries.destroy(first);

    // A create after the last destroy makes a new object with one reference.
    IModule* again = entries.create();
    // The address is not compared with first, because a new object may land in the same place. The
    // count of 1 is what shows a fresh start.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetRefCount(), 1);
    entries.destroy(again);
}

TEST_F(SkeletonDll, ChecksAndResolvesThroughTheModuleBaseAndLeavesTheFolderAlone)
{
    const UniqueLibrary library(LoadLibraryW(TestCopyPath().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    IModule* module = entries.create();
    ASSERT_NE(module, nullptr);

    entries.check(module, nullptr, 0, kDefaultRunFlags);
    EXPECT_EQ(module->GetState(), ModuleState::kChecked);
    // Two .tmp files at 10 each make 20; keep.txt does not count.
    EXPECT_EQ(entries.level(module), 20.0);
    EXPECT_EQ(ResultText(entries, module), L"2 temporary files");

    entries.resolve(module, kDefaultRunFlags);
    EXPECT_EQ(module->GetState(), ModuleState::kResolved);
    EXPECT_EQ(entries.level(module), 0.0);
    EXPECT_EQ(ResultText(entries, module), L"0 temporary files");
    // The level and text drop to zero although the files are still on disk, so a zero result here
    // does not mean that anything was deleted.
    for (const wchar_t* name : {L"one.tmp", L"two.tmp", L"keep.txt"})
        EXPECT_NE(GetFileAttributesW(m_sandbox.Path(name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    entries.destroy(module);
}

TEST_F(SkeletonDll, AnObjectThatCannotBeMadeIsLoggedUnderTheEntryPointAndAnswersNull)
{
    // Has to be set before create, since the DLL reads it while making the object.
    const ScopedVariable fail(L"ALTIVO_SKELETON_FAIL", L"1");
    const UniqueLibrary library(LoadLibraryW(TestCopyPath().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    // Started just before create, so that the text it collects belongs to that call.
    const TestSupport::TraceLogWatch log;
    // The exception stays inside the DLL: the caller sees only null, has nothing to destroy, and
    // finds the reason in the log.
    EXPECT_EQ(entries.create(), nullptr);
    EXPECT_TRUE(log.Contains(L"ERROR: CreateInstanceOfModule: exception: the skeleton was told to fail"))
        << testing::PrintToString(log.NewText());
}
