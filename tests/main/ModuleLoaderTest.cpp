// The module loader and the module iterator against real module DLLs: copies
// of the bundle tests' sub-module (signed like every build output) and of the
// Norviclean bundle unsigned or signed by a foreign company, in a sandbox.
#include "framework/loading/ModuleIterator.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include "framework/loading/ModuleLoader.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using TestSupport::ProgramFolder;

namespace
{
constexpr wchar_t kTestModule[] = L"testdata\\BundleTestModule\\BundleTestModule.dll";

// Gives each test a sandbox of its own. The same test DLL is copied under several names, and a
// copy goes by the name of its file in its identifier and in submodules.log, which lets a test
// tell which module was called.
class ModuleFolder : public ::testing::Test
{
  protected:
    // modules\<name>\<name>.dll with its settings; the full path.
    std::wstring AddModule(const std::wstring& name, const std::string& settings = "")
    {
        const std::wstring folder = m_sandbox.Path(L"modules\\" + name + L"\\");
        // CreateDirectoryW makes one level at a time, so the parent comes first. For a second
        // module it already exists, and that failure is ignored.
        CreateDirectoryW(m_sandbox.Path(L"modules").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        WriteSettings(name, settings);
        const std::wstring dll = folder + name + L".dll";
        EXPECT_TRUE(CopyFileW((ProgramFolder() + kTestModule).c_str(), dll.c_str(), FALSE));
        return dll;
    }
    // Replaces the whole file, so settings from an earlier call are gone. The temporary stream
    // closes at the end of the statement, which puts the text on disk before a module reads it.
    void WriteSettings(const std::wstring& name, const std::string& settings)
    {
        std::ofstream(std::filesystem::path(m_sandbox.Path(L"modules\\" + name + L"\\testmodule.ini")), std::ios::trunc)
            << "[module]\r\n"
            << settings;
    }
    // Unlike AddModule, this puts the file directly into the sandbox, without a module folder or
    // settings.
    std::wstring Copy(const wchar_t* built, const std::wstring& name)
    {
        const std::wstring path = m_sandbox.Path(name);
        EXPECT_TRUE(CopyFileW((ProgramFolder() + built).c_str(), path.c_str(), FALSE));
        return path;
    }
    // What the test modules wrote (submodules.log, two folders above each DLL).
    std::string Calls() const
    {
        // If no module has written anything the file is missing, and the result is an empty text.
        std::ifstream in(std::filesystem::path(m_sandbox.Path(L"submodules.log")));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestSupport::SandboxFolder m_sandbox;
};

std::wstring Text(IModule* module, int (IModule::*getter)(wchar_t*, int))
{
    // Zeroed first, so a getter that writes nothing gives an empty text.
    wchar_t buffer[256] = {};
    (module->*getter)(buffer, 256);
    return buffer;
}
} // namespace

// A loader holds one module. Once it has one, LoadModule returns that module even when asked for
// another path, and neither loads nor creates anything.
TEST_F(ModuleFolder, LoadsOnceAndCreatesOnce)
{
    const std::wstring first = AddModule(L"Junksweep");
    const std::wstring second = AddModule(L"Webscrub");
    ModuleLoader loader;
    IModule* module = loader.LoadModule(first.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Text(module, &IModule::GetIdentifier), L"Junksweep");

    // Other test programs write the same trace log: only lines naming our own files count.
    const TestSupport::TraceLogWatch log;
    // The watch began after the first load, so a line naming either file would have to come from
    // this call.
    EXPECT_EQ(loader.LoadModule(second.c_str()), module);
    for (const std::wstring& path : {first, second})
    {
        EXPECT_FALSE(log.OwnLinesContain(L"LOAD DLL: " + path)) << log.NewText().c_str();
        EXPECT_FALSE(log.OwnLinesContain(L"CREATE Instance of " + path)) << log.NewText().c_str();
    }
    // GetModuleHandleW takes no reference, so it can look for a loaded DLL without keeping it in
    // memory.
    EXPECT_EQ(GetModuleHandleW(second.c_str()), nullptr);

    loader.Unload();
    EXPECT_EQ(loader.GetModule(), nullptr);
    EXPECT_EQ(loader.GetLibrary(), nullptr);
    EXPECT_EQ(GetModuleHandleW(first.c_str()), nullptr);
    // The line is written by the module's own code, so the object has to be destroyed before its
    // library is freed.
    EXPECT_EQ(Calls(), "Junksweep destroyed\n");
}

TEST_F(ModuleFolder, LoadAndCreateAreLogged)
{
    const std::wstring path = AddModule(L"Junksweep");
    const TestSupport::TraceLogWatch log;
    ModuleLoader loader;
    ASSERT_NE(loader.LoadModule(path.c_str()), nullptr);
    // The DONE lines are compared only up to the opening bracket, because what follows is not
    // fixed.
    for (const std::wstring& line : {L"LOAD DLL: " + path, L"LOAD DLL DONE: " + path + L" (",
                                     L"CREATE Instance of " + path, L"CREATE Instance of " + path + L" DONE ("})
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.NewText().c_str();
}

TEST_F(ModuleFolder, UnloadFreesTheLibraryOnce)
{
    ModuleLoader fresh;
    // Unloading a loader that never loaded anything must do no harm.
    fresh.Unload();
    EXPECT_EQ(fresh.GetLibrary(), nullptr);

    const std::wstring path = AddModule(L"Junksweep");
    // A reference of our own: a second free by the loader would drop it.
    UniqueLibrary own(LoadLibraryW(path.c_str()));
    ASSERT_TRUE(own.IsValid());
    ModuleLoader loader;
    // Now there are two references, ours and the loader's. The first Unload leaves one; if the
    // second freed again, none would be left and the lookup below would find nothing.
    ASSERT_NE(loader.LoadModule(path.c_str()), nullptr);
    loader.Unload();
    loader.Unload();
    EXPECT_EQ(GetModuleHandleW(path.c_str()), own.Get());
    own.Reset();
    // With our reference gone the DLL leaves memory, which shows that the loader did give its own
    // back.
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(ModuleFolder, RefusedBundlesAreNotLoaded)
{
    const wchar_t* variants[] = {L"trust_probe_norviclean_unsigned.dll", L"trust_probe_norviclean_foreign.dll"};
    for (const wchar_t* variant : variants)
    {
        // Both variants take the same name, so the second overwrites the first. That works only
        // because the refused DLL is no longer loaded, as Windows does not let a loaded one be
        // replaced.
        const std::wstring path = Copy(variant, L"Norviclean.dll");
        const TestSupport::TraceLogWatch log;
        ModuleLoader loader;
        EXPECT_EQ(loader.LoadModule(path.c_str()), nullptr) << variant;
        EXPECT_EQ(loader.GetLibrary(), nullptr) << variant;
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << variant;
        EXPECT_TRUE(log.Contains(L"LOAD DLL: " + path)) << variant;
        EXPECT_TRUE(log.Contains(L"LOAD DLL DONE: " + path + L" (")) << variant;
        EXPECT_TRUE(log.Contains(L"ERROR: FATAL - Not trusted " + path)) << variant;
        // A refused file still gets both LOAD lines, but the loader must stop before creating an
        // instance.
        EXPECT_FALSE(log.OwnLinesContain(L"CREATE Instance of " + path)) << variant;
        // Each later call tries again, with its two lines again.
        const TestSupport::TraceLogWatch again;
        EXPECT_EQ(loader.LoadModule(path.c_str()), nullptr) << variant;
        // Looked for in the second watch, because the first already holds this line from the
        // earlier call.
        EXPECT_TRUE(again.Contains(L"LOAD DLL: " + path)) << variant;
    }
}

// A library that lacks either end of the object's life is freed at once, with
// the missing entry point named; nothing of it is called.
TEST_F(ModuleFolder, ALibraryLackingAnEntryPointIsRefusedAndFreed)
{
    const struct
    {
        const wchar_t* built;
        const wchar_t* name;
        const wchar_t* missing;
    } cases[] = {
        {L"trust_probe.dll", L"probe.dll", L"CreateInstanceOfModule"},
        {L"fixtures\\partial\\partial_exports.dll", L"partial.dll", L"DestroyInstanceOfModule"},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = Copy(c.built, c.name);
        const TestSupport::TraceLogWatch log;
        ModuleLoader loader;
        EXPECT_EQ(loader.LoadModule(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(loader.GetLibrary(), nullptr) << c.name;
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << c.name;
        EXPECT_TRUE(log.Contains(L"ERROR: LOAD DLL " + path + L" refused: no export " + c.missing))
            << c.name << "\n"
            << log.NewText().c_str();
        // The exports must be checked before the factory is called: an object made by a library
        // without the destroy function could not be given back.
        EXPECT_FALSE(log.OwnLinesContain(L"CREATE Instance of " + path)) << c.name;
    }
}

TEST_F(ModuleFolder, AFactoryThatMadeNothingIsAskedAgain)
{
    const std::wstring path = AddModule(L"Junksweep", "Create=0\r\n");
    ModuleLoader loader;
    EXPECT_EQ(loader.LoadModule(path.c_str()), nullptr);
    // Unlike a refused library, this one stays loaded; only the object is missing, so the next
    // call can ask the factory again.
    EXPECT_NE(loader.GetLibrary(), nullptr);
    // Changed while the DLL is loaded, so the second call succeeds only if the factory reads its
    // settings anew.
    WriteSettings(L"Junksweep", "Create=1\r\n");
    EXPECT_NE(loader.LoadModule(path.c_str()), nullptr);
}

TEST_F(ModuleFolder, HooksRunOnTheNamedModuleOnly)
{
    const struct
    {
        // 5 selects neither hook: the module is still created and destroyed and RunHooks still
        // returns true, but no hook is called.
        int mode;
        const char* calls;
    } cases[] = {
        {CModuleIterator::kUnregisterHook, "Hivetidy unregister\nHivetidy destroyed\n"},
        {CModuleIterator::kRegisterHook, "Hivetidy register\nHivetidy destroyed\n"},
        {5, "Hivetidy destroyed\n"},
    };
    const std::wstring hivetidy = AddModule(L"Hivetidy");
    const std::wstring regscrub = AddModule(L"Regscrub");
    for (const auto& c : cases)
    {
        // Removed before each round so that the exact comparison sees only this round's calls.
        DeleteFileW(m_sandbox.Path(L"submodules.log").c_str());
        const TestSupport::TraceLogWatch log;
        CModuleIterator modules(KvOSAL::KvPath(m_sandbox.Path(L"modules\\").c_str()));
        EXPECT_TRUE(modules.RunHooks(c.mode, L"Hivetidy")) << c.mode;
        EXPECT_EQ(Calls(), c.calls) << c.mode;
        EXPECT_TRUE(log.Contains(L"LOAD DLL: " + hivetidy)) << c.mode;
        // Regscrub lies in the same base folder but must not even be loaded.
        EXPECT_FALSE(log.OwnLinesContain(L"LOAD DLL: " + regscrub)) << c.mode;
        // The DLL is already unloaded here, although the iterator still exists.
        EXPECT_EQ(GetModuleHandleW(hivetidy.c_str()), nullptr) << c.mode;
    }
    // The base folder's own file name is dropped: a path to a file inside it names the same folder.
    CModuleIterator fromFile(KvOSAL::KvPath(m_sandbox.Path(L"modules\\anything.txt").c_str()));
    EXPECT_TRUE(fromFile.RunUnregisterHook(L"Hivetidy"));
}

TEST_F(ModuleFolder, TheAllModulesFormsWalkEveryFolder)
{
    AddModule(L"Hivetidy");
    AddModule(L"Regscrub");
    CModuleIterator modules(KvOSAL::KvPath(m_sandbox.Path(L"modules\\").c_str()));
    EXPECT_TRUE(modules.RunRegisterHooks());
    // Each module's line is searched for separately, so the test does not depend on the order in
    // which the folders are visited.
    const std::string registered = Calls();
    EXPECT_NE(registered.find("Hivetidy register\n"), std::string::npos) << registered;
    EXPECT_NE(registered.find("Regscrub register\n"), std::string::npos) << registered;
    DeleteFileW(m_sandbox.Path(L"submodules.log").c_str());
    EXPECT_TRUE(modules.RunUnregisterHooks());
    const std::string unregistered = Calls();
    EXPECT_NE(unregistered.find("Hivetidy unregister\n"), std::string::npos) << unregistered;
    EXPECT_NE(unregistered.find("Regscrub unregister\n"), std::string::npos) << unregistered;
    DeleteFileW(m_sandbox.Path(L"submodules.log").c_str());
    EXPECT_TRUE(modules.RunRegisterHook(L"Regscrub"));
    EXPECT_EQ(Calls(), "Regscrub register\nRegscrub destroyed\n");
    // A missing base folder makes the form for all modules return false too.
    EXPECT_FALSE(CModuleIterator(KvOSAL::KvPath(m_sandbox.Path(L"missing\\").c_str())).RunRegisterHooks());
}

TEST_F(ModuleFolder, HooksFindNothingWithoutTheirFolder)
{
    AddModule(L"Hivetidy", "Create=0\r\n");
    EXPECT_FALSE(CModuleIterator(KvOSAL::KvPath(m_sandbox.Path(L"missing\\").c_str())).RunUnregisterHook(L"Hivetidy"));
    const CModuleIterator modules(KvOSAL::KvPath(m_sandbox.Path(L"modules\\").c_str()));
    // Each search runs on a fresh copy, so nothing one of them changes reaches the next.
    EXPECT_FALSE(CModuleIterator(modules).RunUnregisterHook(L"Softrefresh"));
    // A DLL whose factory makes nothing is no module.
    EXPECT_FALSE(CModuleIterator(modules).RunUnregisterHook(L"Hivetidy"));
    // Not even a destroyed line appears, since no object was ever made.
    EXPECT_EQ(Calls(), "");
}
