// Drives the sample module DLL through its exported entry points, as an
// outside host would: loaded at run time from modules\Sample\Sample.dll.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const wchar_t* kSampleTitle = L"Sample Module";
// Without the terminator, which the title getter does count: it answers 14 for the full title.
constexpr int kSampleTitleLength = 13;
// Handed to check and resolve in place of kDefaultRunFlags, so that a run lasts long enough to be
// cancelled midway.
constexpr int kStepPauseMs = 40;

// Built from the folder of the running program, not the current directory, so the tests can be
// started from anywhere.
std::wstring SamplePath()
{
    wchar_t exe[MAX_PATH];
    // The string is built only after both arguments are evaluated, so the buffer is already filled
    // when it is copied, and the returned length ends it.
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\')) + L"\\modules\\Sample\\Sample.dll";
}

template <typename F> F Bind(HMODULE library, const char* name)
{
    // The step through void* avoids compiler warnings about casting between unrelated function
    // types. A name that is not exported gives null.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Members are initialised in the order they are declared: the library is loaded first, then its
// handle is taken, then every entry point is looked up through that handle. Moving a pointer above
// the handle would bind it from an uninitialised value.
struct SampleLibrary
{
    const UniqueLibrary library{LoadLibraryW(SamplePath().c_str())};
    HMODULE handle = library.Get();

    ModuleEntry::CreateInstance create = Bind<ModuleEntry::CreateInstance>(handle, "CreateInstanceOfModule");
    ModuleEntry::DestroyInstance destroy = Bind<ModuleEntry::DestroyInstance>(handle, "DestroyInstanceOfModule");
    ModuleEntry::GetText getTitle = Bind<ModuleEntry::GetText>(handle, "GetTitleOfModule");
    ModuleEntry::GetText getIdentifier = Bind<ModuleEntry::GetText>(handle, "GetIdentifierOfModule");
    ModuleEntry::GetText getDescription = Bind<ModuleEntry::GetText>(handle, "GetDescriptionOfModule");
    ModuleEntry::GetModuleType getType = Bind<ModuleEntry::GetModuleType>(handle, "GetModuleTypeOfModule");
    ModuleEntry::GetResultLevel getLevel = Bind<ModuleEntry::GetResultLevel>(handle, "GetResultLevelOfModule");
    ModuleEntry::GetText getResultText = Bind<ModuleEntry::GetText>(handle, "GetResultTextOfModule");
    ModuleEntry::GetText getSubResults = Bind<ModuleEntry::GetText>(handle, "GetSubResultsAsJSONOfModule");
    ModuleEntry::SetProgressCallback setProgress =
        Bind<ModuleEntry::SetProgressCallback>(handle, "SetProgressCallbackOfModule");
    ModuleEntry::GetText getCheckTitle = Bind<ModuleEntry::GetText>(handle, "GetCheckBtnTitleOfModule");
    ModuleEntry::ExecuteCheck check = Bind<ModuleEntry::ExecuteCheck>(handle, "ExecuteCheckOfModule");
    ModuleEntry::GetText getResolveTitle = Bind<ModuleEntry::GetText>(handle, "GetResolveBtnTitleOfModule");
    ModuleEntry::ExecuteResolve resolve = Bind<ModuleEntry::ExecuteResolve>(handle, "ExecuteResolveOfModule");
    ModuleEntry::GetGUICtrl getGui = Bind<ModuleEntry::GetGUICtrl>(handle, "GetGUICtrlOfModule");
    // An extra export of the sample, outside the fifteen entry points with fixed ordinals. Its
    // type is spelled out here, and the calling convention must match the DLL's.
    int(__stdcall* liveCount)() = Bind<int(__stdcall*)()>(handle, "GetLiveModuleCountOfSample");
};

// Asks twice: a null buffer gives the size needed with the terminator, for example 7 for "Sample",
// and the second call fills a buffer of just that size. The getter must answer at least 1, as the
// result is read up to the terminator.
std::wstring Text(ModuleEntry::GetText getter, IModule* module)
{
    std::vector<wchar_t> buffer(getter(module, nullptr, 0));
    getter(module, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// Passed as userData to RecordProgress. The answer goes back to the module, where false asks it to
// stop.
struct ProgressLog
{
    std::vector<double> values;
    bool answer = true;
};

// Appends without a lock, so the log is read only after the check has returned.
bool __stdcall RecordProgress(void* userData, double* percent, const wchar_t*, int)
{
    auto* log = static_cast<ProgressLog*>(userData);
    log->values.push_back(*percent);
    return log->answer;
}

// Counts in an atomic because the run reports from one thread while the test polls from another.
bool __stdcall CountProgress(void* userData, double*, const wchar_t*, int)
{
    ++*static_cast<std::atomic<int>*>(userData);
    return true;
}

// Each test gets a new fixture and thereby its own SampleLibrary and module. TearDown runs before
// the members are destroyed, so the module is given back while the library member still exists.
class ModuleContract : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so nothing is called through unbound pointers.
        ASSERT_NE(lib.handle, nullptr) << "cannot load " << testing::PrintToString(SamplePath());
        module = lib.create();
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp has failed, when there may be no module to give back.
        if (module)
            lib.destroy(module);
    }
    // Reaches members that have no entry point, such as Cancel and GetProgress. The static casts
    // check nothing at run time: they hold only as long as the sample's class derives from
    // CCheckModule by way of IUndoResolveModule.
    CCheckModule* base() { return static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(module)); }

    SampleLibrary lib;
    IModule* module = nullptr;
};
} // namespace

TEST_F(ModuleContract, EveryEntryPointHasItsFixedOrdinal)
{
    // The position in this list is the ordinal minus one, so GetTitleOfModule, third here, must be
    // ordinal 3. Keep the order: hosts may bind by number.
    const char* names[] = {"CreateInstanceOfModule",      "DestroyInstanceOfModule",  "GetTitleOfModule",
                           "GetIdentifierOfModule",       "GetDescriptionOfModule",   "GetModuleTypeOfModule",
                           "GetResultLevelOfModule",      "GetResultTextOfModule",    "GetSubResultsAsJSONOfModule",
                           "SetProgressCallbackOfModule", "GetCheckBtnTitleOfModule", "ExecuteCheckOfModule",
                           "GetResolveBtnTitleOfModule",  "ExecuteResolveOfModule",   "GetGUICtrlOfModule"};
    for (int ordinal = 1; ordinal <= 15; ++ordinal)
    {
        const FARPROC byName = GetProcAddress(lib.handle, names[ordinal - 1]);
        ASSERT_NE(byName, nullptr) << names[ordinal - 1];
        // MAKEINTRESOURCEA passes the number in place of a name pointer, so both lookups must end
        // at the same function.
        EXPECT_EQ(byName, GetProcAddress(lib.handle, MAKEINTRESOURCEA(ordinal))) << names[ordinal - 1];
    }
}

TEST_F(ModuleContract, TitleGetterFollowsTheTextRule)
{
    // With a null buffer the length is ignored and the full size is the answer.
    EXPECT_EQ(lib.getTitle(module, nullptr, 0), kSampleTitleLength + 1);
    EXPECT_EQ(lib.getTitle(module, nullptr, 99), kSampleTitleLength + 1);

    wchar_t buffer[32];
    // The filler shows which characters a call really wrote.
    wmemset(buffer, L'#', 32);
    // Room for one character holds just the terminator; the next one must stay untouched.
    EXPECT_EQ(lib.getTitle(module, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], L'#');

    wmemset(buffer, L'#', 32);
    // The text is cut to fit: four characters and the terminator make the 5 that is answered.
    EXPECT_EQ(lib.getTitle(module, buffer, 5), 5);
    EXPECT_STREQ(buffer, L"Samp");

    // With room to spare, the answer is the 14 characters written, not the buffer's 32.
    EXPECT_EQ(lib.getTitle(module, buffer, 32), kSampleTitleLength + 1);
    EXPECT_STREQ(buffer, kSampleTitle);

    EXPECT_EQ(Text(lib.getIdentifier, module), L"Sample");
    EXPECT_FALSE(Text(lib.getDescription, module).empty());
    EXPECT_EQ(Text(lib.getCheckTitle, module), L"Check");
    EXPECT_EQ(Text(lib.getResolveTitle, module), L"Fix");
    EXPECT_EQ(lib.getType(module), ModuleType::kGuiModuleBase);
}

TEST_F(ModuleContract, CheckReportsProgressLevelTextAndSubResults)
{
    ProgressLog progress;
    // Must be set before the check, or the log stays empty.
    lib.setProgress(module, &RecordProgress, &progress);
    EXPECT_EQ(module->GetState(), ModuleState::kInitial);
    lib.check(module, nullptr, 0, kDefaultRunFlags);

    EXPECT_EQ(module->GetState(), ModuleState::kChecked);
    // The level is not the sum of the sub-results, which would be 10 + 20 + 12.5 = 42.5.
    EXPECT_DOUBLE_EQ(lib.getLevel(module), 42.0);
    EXPECT_EQ(Text(lib.getResultText, module), L"3 problems found");
    ASSERT_FALSE(progress.values.empty());
    // Starts at the second value, as each is compared with the one before; equal values are
    // allowed.
    for (size_t i = 1; i < progress.values.size(); ++i)
        EXPECT_GE(progress.values[i], progress.values[i - 1]);
    EXPECT_DOUBLE_EQ(progress.values.back(), 100.0);

    // Only the null-buffer call counts the terminator, hence the minus one.
    const int jsonLength = lib.getSubResults(module, nullptr, 0) - 1;
    ASSERT_GT(jsonLength, 2);
    wchar_t one[2] = {L'#', L'#'};
    // Here this getter differs from the title getter, which answers 1 and writes a terminator.
    EXPECT_EQ(lib.getSubResults(module, one, 1), jsonLength) << "length 1 answers the JSON length";
    EXPECT_EQ(one[0], L'#') << "length 1 writes nothing at all";
    std::vector<wchar_t> whole(jsonLength + 1, L'#');
    // A full read answers the length without the terminator, again unlike the title getter.
    EXPECT_EQ(lib.getSubResults(module, whole.data(), jsonLength + 1), jsonLength);
    EXPECT_EQ(std::wstring(whole.data()),
              L"[{\"SRLevel\":10.000000,\"SRText\":\"First \\\"sample\\\" problem\",\"SRType\":1},"
              L"{\"SRLevel\":20.000000,\"SRText\":\"Second problem\",\"SRType\":2},"
              L"{\"SRLevel\":12.500000,\"SRText\":\"Third\",\"SRType\":1}]");
}

TEST_F(ModuleContract, ResolveEndsResolvedAndCancelOnACheckedModuleGivesResolveAborted)
{
    lib.check(module, nullptr, 0, kDefaultRunFlags);
    // Resolving clears the findings as well as the level, so the list is down to two brackets, 3
    // with the terminator.
    lib.resolve(module, kDefaultRunFlags);
    EXPECT_EQ(module->GetState(), ModuleState::kResolved);
    EXPECT_DOUBLE_EQ(lib.getLevel(module), 0.0);
    EXPECT_EQ(lib.getSubResults(module, nullptr, 0), 3) << "an empty list is []";

    // A resolved module can be checked again and has findings once more.
    lib.check(module, nullptr, 0, kDefaultRunFlags);
    ASSERT_EQ(module->GetState(), ModuleState::kChecked);
    // Nothing is running at this point, yet the cancel still changes the state.
    base()->Cancel(true);
    EXPECT_EQ(module->GetState(), ModuleState::kResolveAborted);
}

TEST_F(ModuleContract, CancelFromAnotherThreadAbortsARunningCheckOrResolve)
{
    struct Case
    {
        const char* name;
        int runningState;
        int abortedState;
        std::function<void()> run;
    };
    // The order matters: the resolve starts on the module that the cancelled check left behind, so
    // it also shows that a resolve can run from kCheckAborted.
    const Case cases[] = {
        {"check", ModuleState::kChecking, ModuleState::kCheckAborted,
         [&] { lib.check(module, nullptr, 0, kStepPauseMs); }},
        {"resolve", ModuleState::kResolving, ModuleState::kResolveAborted, [&] { lib.resolve(module, kStepPauseMs); }},
    };
    std::atomic<int> shown{0};
    lib.setProgress(module, &CountProgress, &shown);
    for (const Case& c : cases)
    {
        // Cancelled once the run has shown progress: a report of 0 after the
        // cancel would start the shown value anew.
        shown = 0;
        std::thread runner(c.run);
        // The first report proves that the run has begun; a cancel before that could come too
        // early to hit it.
        while (shown == 0)
            Sleep(1);
        // Not an ASSERT: leaving the test here would destroy a thread that was not joined, which
        // ends the whole program.
        EXPECT_EQ(module->GetState(), c.runningState) << c.name;
        base()->Cancel(true);
        // The aborted state is final only once the run has returned, so the join comes before the
        // checks.
        runner.join();
        EXPECT_EQ(module->GetState(), c.abortedState) << c.name;
        // A cancelled run also ends at 100, so this value does not tell success from an abort.
        EXPECT_DOUBLE_EQ(base()->GetProgress(), 100.0) << c.name;
    }
}

TEST_F(ModuleContract, ProgressCallbackAnsweringFalseCancels)
{
    ProgressLog progress;
    progress.answer = false;
    lib.setProgress(module, &RecordProgress, &progress);
    lib.check(module, nullptr, 0, kDefaultRunFlags);
    EXPECT_EQ(module->GetState(), ModuleState::kCheckAborted);
    // The callback gets no closing 100 either.
    EXPECT_EQ(progress.values.size(), 1u) << "the module stops at the first refused step";
}

TEST_F(ModuleContract, GuiPageIsReachedByCrossCastOnly)
{
    EXPECT_EQ(lib.getGui(nullptr), 0);
    // The type is a set of bits; the GUI bit announces that the cast below will succeed.
    ASSERT_TRUE(lib.getType(module) & ModuleType::kGui);
    IGuiModule* gui = dynamic_cast<IGuiModule*>(module);
    ASSERT_NE(gui, nullptr);
    const INT_PTR page = lib.getGui(gui);
    EXPECT_NE(page, 0);
    // The entry point hands out the page's address as a number, so it must equal the pointer from
    // the interface.
    EXPECT_EQ(page, reinterpret_cast<INT_PTR>(gui->GetGUICtrl())) << "the page is created once and kept";
    gui->ReleaseGUICtrl();
}

TEST_F(ModuleContract, VidaRaridHolderAnswersNullOutOfRange)
{
    auto* holder = dynamic_cast<IVidaRaridHolder*>(module);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetVidaRarid(-1), nullptr);
    // The count is one past the last valid index, and this holds for an empty holder too.
    EXPECT_EQ(holder->GetVidaRarid(holder->GetVidaRaridCount()), nullptr);
}

// The creator holds one reference and every AddRef one more for a further
// holder; each gives its own back through entry point 2, and only the last
// one deletes the object.
TEST(ModuleLifetime, TheLastHoldersDestroyDeletesTheObject)
{
    SampleLibrary lib;
    ASSERT_NE(lib.handle, nullptr);
    lib.destroy(nullptr); // accepted
    // Later counts are compared with this one, so modules alive from elsewhere do not disturb the
    // test.
    const int before = lib.liveCount();

    for (int addRefs : {0, 1, 2})
    {
        IModule* module = lib.create();
        ASSERT_NE(module, nullptr) << addRefs;
        EXPECT_EQ(module->GetRefCount(), 1) << addRefs;
        for (int i = 0; i < addRefs; ++i)
            module->AddRef();
        // With 2 AddRefs there are 3 references: this loop gives back two, leaving 2 and then 1,
        // and the destroy after it gives back the last.
        for (int holders = addRefs + 1; holders > 1; --holders)
        {
            lib.destroy(module);
            // Checked before GetRefCount and fatal on failure, because an object deleted too early
            // must not be called.
            ASSERT_EQ(lib.liveCount(), before + 1) << addRefs << " AddRefs, " << holders - 1 << " holders left";
            EXPECT_EQ(module->GetRefCount(), holders - 1) << addRefs;
        }
        lib.destroy(module);
        EXPECT_EQ(lib.liveCount(), before) << addRefs;
    }
}

// A host's null object never reaches the module: every entry point answers its
// failure value and names itself in the trace log.
TEST(ModuleEntryPoints, ANullObjectGetsTheFailureValueAndANamedLine)
{
    SampleLibrary lib;
    ASSERT_NE(lib.handle, nullptr);
    // Wraps a getter into a test to run later. It is captured by value, since the parameter is
    // gone by the time the table is worked through.
    auto text = [](ModuleEntry::GetText getter) {
        return [getter] { return getter(nullptr, nullptr, 0) == ModuleEntry::kTextFailure; };
    };
    // Entry points with no value to compare use the comma operator to answer true; for them the
    // trace line is the real check.
    const struct
    {
        const wchar_t* entry;
        std::function<bool()> failed;
    } cases[] = {
        {L"DestroyInstanceOfModule", [&] { return lib.destroy(nullptr), true; }},
        {L"GetTitleOfModule", text(lib.getTitle)},
        {L"GetIdentifierOfModule", text(lib.getIdentifier)},
        {L"GetDescriptionOfModule", text(lib.getDescription)},
        {L"GetModuleTypeOfModule", [&] { return lib.getType(nullptr) == ModuleEntry::kTypeFailure; }},
        {L"GetResultLevelOfModule", [&] { return lib.getLevel(nullptr) == ModuleEntry::kLevelFailure; }},
        {L"GetResultTextOfModule", text(lib.getResultText)},
        {L"GetSubResultsAsJSONOfModule", text(lib.getSubResults)},
        {L"SetProgressCallbackOfModule", [&] { return lib.setProgress(nullptr, &CountProgress, nullptr), true; }},
        {L"GetCheckBtnTitleOfModule", text(lib.getCheckTitle)},
        {L"ExecuteCheckOfModule", [&] { return lib.check(nullptr, nullptr, 0, kDefaultRunFlags), true; }},
        {L"GetResolveBtnTitleOfModule", text(lib.getResolveTitle)},
        {L"ExecuteResolveOfModule", [&] { return lib.resolve(nullptr, kDefaultRunFlags), true; }},
        {L"GetGUICtrlOfModule", [&] { return lib.getGui(nullptr) == ModuleEntry::kGuiFailure; }},
    };
    for (const auto& c : cases)
    {
        // Created before the call and anew for each case, so that the watch is in place when the
        // line is written.
        const TestSupport::TraceLogWatch log;
        // Must come before the log check: this is the call that writes the line.
        EXPECT_TRUE(c.failed()) << testing::PrintToString(std::wstring(c.entry));
        EXPECT_TRUE(log.Contains(std::wstring(L"ERROR: ") + c.entry + L": called without its object"))
            << testing::PrintToString(std::wstring(c.entry));
    }
}
