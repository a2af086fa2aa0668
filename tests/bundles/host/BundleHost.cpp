// A plain host of a bundle DLL for the tests. It loads products\<Name>\<Name>.dll
// beside itself, binds the exports by name, and runs the commands of its
// command line in order, printing one line per notification and per answer:
//
//   BundleHost load Norviclean callbacks 7 host A check update result destroy
//
// Notifications print as "host <name> <event> <index> ..." (an INorviProductModuleHost
// added with AddHost) and "cb <user data> <event> <index> ..." (the exported
// callbacks); millisecond counts in log texts print as "#".
#include "tests/bundles/host/BundleApi.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include "platform/Handles.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <source_location>
#include <string>
#include <vector>

namespace
{
constexpr std::chrono::milliseconds kPoll{10};
// Counted in wchar_t, not bytes, as the text getters expect their length.
constexpr int kTextBuffer = 4096;

// Keeps a line and its newline together when notifications of an asynchronous run print from
// another thread than the commands.
std::mutex g_printLock;
BundleApi g_api;
// The module that the commands act on; load, create and use change it.
INorviProductModule* g_module = nullptr;
// Modules in the order of their creation, the first one at 0. Destroy leaves its entry in place,
// so the indexes given to use do not shift.
std::vector<INorviProductModule*> g_modules;
// Whole runs ended since the start of the process, counted by the exported callbacks for every
// module that has them. It is not reset between runs.
std::atomic<int> g_runEnds{0};
// The index at which a recording host cancels. -2 means not armed, as -1 already stands for the
// whole run and sub-modules count from 0.
std::atomic<int> g_cancelAt{-2};
// The index at which the exported progress callback answers false, with -2 again for not armed.
std::atomic<int> g_refuseAt{-2};

// Flushed line by line, so that what was printed survives if the process ends abruptly later.
void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_printLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// %g drops trailing zeros and keeps six significant digits: 50.0 prints as 50 and 33.33333333 as
// 33.3333.
std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Durations differ from run to run, so "(125ms)" becomes "(#ms)" and the line can be compared. A
// null text prints as empty.
std::string LogText(const wchar_t* text)
{
    static const std::regex milliseconds("\\([0-9]+ms\\)");
    return std::regex_replace(Utf8(text ? text : L""), milliseconds, "(#ms)");
}

// Compares with the module in use at the moment of printing, so the same module's lines gain the
// suffix once use or create has switched to another one.
std::string Who(INorviProductModule* module)
{
    return module == g_module ? "" : " (other module)";
}

// The user data is no address but the number given to the callbacks command, carried in the
// pointer: callbacks 7 yields the prefix "cb 7 ".
std::string CallbackPrefix(void* userData)
{
    return "cb " + std::to_string(reinterpret_cast<INT_PTR>(userData)) + " ";
}

// The first cancel or refusal asked for by the command line, at the given index.
bool ShouldStopAt(std::atomic<int>& trigger, int index)
{
    // Compares and disarms in one step, so a trigger fires once even if several threads or hosts
    // report the same index. Armed with 1, index 0 answers false, the first 1 answers true and
    // resets it to -2, and the next 1 answers false. The local copy is needed because a failed
    // exchange writes the current value into it.
    int expected = index;
    return trigger.compare_exchange_strong(expected, -2);
}

// A null percent prints as -1. The answer is false just once, at the index given to refuse-at, and
// true otherwise.
bool __stdcall OnProgress(void* userData, INorviProductModule* module, double* percent, int index)
{
    Print(CallbackPrefix(userData) + "Progress " + std::to_string(index) + " " + Number(percent ? *percent : -1) +
          Who(module));
    return !ShouldStopAt(g_refuseAt, index);
}

void __stdcall OnLog(void* userData, INorviProductModule* module, int level, const wchar_t* text, int)
{
    Print(CallbackPrefix(userData) + "Log " + std::to_string(level) + " " + LogText(text) + Who(module));
}

void __stdcall OnLoadBegin(void* userData, INorviProductModule* module)
{
    Print(CallbackPrefix(userData) + "LoadBegin" + Who(module));
}

void __stdcall OnLoadEnd(void* userData, INorviProductModule* module)
{
    Print(CallbackPrefix(userData) + "LoadEnd" + Who(module));
}

// Defines one exported callback per event. Only an end event with index -1, the whole run, raises
// the counter that wait reads; the end of sub-module 1 is printed but not counted. The line is
// printed before the count goes up, so it is out before a waiting command continues.
#define RUN_CALLBACK(Event, countsEnd)                                                                                 \
    void __stdcall On##Event(void* userData, INorviProductModule* module, int index)                                   \
    {                                                                                                                  \
        Print(CallbackPrefix(userData) + #Event " " + std::to_string(index) + Who(module));                            \
        if (countsEnd && index == -1)                                                                                  \
            ++g_runEnds;                                                                                               \
    }
RUN_CALLBACK(CheckBegin, false)
RUN_CALLBACK(CheckEnd, true)
RUN_CALLBACK(SolveBegin, false)
RUN_CALLBACK(SolveEnd, true)
RUN_CALLBACK(SwitchBegin, false)
RUN_CALLBACK(SwitchEnd, true)

class RecordingHost : public INorviProductModuleHost
{
  public:
    // The alive flag is fixed here: true for the host command, false for dead-host.
    RecordingHost(std::string name, bool alive) : m_name(std::move(name)), m_alive(alive) {}

    // Load events carry no index, so Say falls back to its default and prints none.
    void OnLoadBegin(INorviProductModule* module) override { Say("LoadBegin", module); }
    void OnLoadEnd(INorviProductModule* module) override { Say("LoadEnd", module); }
    void OnCheckBegin(INorviProductModule* module, int index) override { Say("CheckBegin", module, index); }
    void OnCheckEnd(INorviProductModule* module, int index) override { Say("CheckEnd", module, index); }
    void OnSwitchBegin(INorviProductModule* module, int index) override { Say("SwitchBegin", module, index); }
    void OnSwitchEnd(INorviProductModule* module, int index) override { Say("SwitchEnd", module, index); }
    void OnSolveBegin(INorviProductModule* module, int index) override { Say("SolveBegin", module, index); }
    void OnSolveEnd(INorviProductModule* module, int index) override { Say("SolveEnd", module, index); }

    // This interface hands over no percentage, so it is read back from the module during the
    // notification. The answer is true even when cancelling: a host added with AddHost stops a run
    // through Cancel, while the exported callback does it by its answer.
    bool OnProgress(INorviProductModule* module, int index) override
    {
        std::string line =
            "host " + m_name + " Progress " + std::to_string(index) + " " + Number(module->GetProgress());
        // Index -1 reports the whole run and has no entry of its own; for a sub-module its own
        // progress follows the total, as in "Progress 1 50 entry 100".
        if (index >= 0)
            line += " entry " + Number(module->GetProgressByIndex(index));
        Print(line + Who(module));
        // The trigger is shared by all recording hosts, so with several of them the first to see
        // the index cancels. The Progress line is already printed then and comes before whatever
        // the cancel brings about.
        if (ShouldStopAt(g_cancelAt, index))
            g_api.Cancel(module);
        return true;
    }

    void OnLog(INorviProductModule* module, int level, const wchar_t* text, int) override
    {
        Print("host " + m_name + " Log " + std::to_string(level) + " " + LogText(text) + Who(module));
    }

    void OnProductEvent(INorviProductModule* module) override { Say("ProductEvent", module); }
    // Answers the constructor's flag and nothing else, so a dead-host still prints any
    // notification it is sent.
    bool IsHostAlive() override { return m_alive; }

  private:
    // -100 marks an event without an index; -1 cannot serve for that, since it is the real index
    // of a whole run and has to be printed.
    void Say(const char* event, INorviProductModule* module, int index = -100)
    {
        std::string line = "host " + m_name + " " + event;
        if (index != -100)
            line += " " + std::to_string(index);
        Print(line + Who(module));
    }

    std::string m_name;
    bool m_alive;
};

// Owns the hosts until the process ends, because AddHost is given a bare pointer. Each is
// allocated on its own, so its address stays the same when the vector grows.
std::vector<std::unique_ptr<RecordingHost>> g_hosts;

// Takes any export with the signature of GetTitle and prints its answer before the text.
std::string Text(decltype(&GetTitleOfModule) getter)
{
    // Zeroed first, so a getter that writes nothing yields an empty text instead of stack
    // contents.
    wchar_t buffer[kTextBuffer] = {};
    const int answer = getter(g_module, buffer, kTextBuffer);
    return std::to_string(answer) + " " + Utf8(buffer);
}

// Calls through the module's interface instead of an export, and drops the getter's answer.
std::string TableText(int (INorviProductModule::*getter)(wchar_t*, int))
{
    wchar_t buffer[kTextBuffer] = {};
    (g_module->*getter)(buffer, kTextBuffer);
    return Utf8(buffer);
}

// One sub-module's text by index: the getter's answer and the text.
std::string IndexText(int index, int (INorviProductModule::*getter)(int, wchar_t*, int))
{
    wchar_t buffer[kTextBuffer] = {};
    const int answer = (g_module->*getter)(index, buffer, kTextBuffer);
    return std::to_string(answer) + " \"" + Utf8(buffer) + "\"";
}

// Like IndexText, for the result getters, which take one more argument; -1 is passed for it.
std::string IndexResultText(int index, int (INorviProductModule::*getter)(int, wchar_t*, int, int))
{
    wchar_t buffer[kTextBuffer] = {};
    const int answer = (g_module->*getter)(index, buffer, kTextBuffer, -1);
    return std::to_string(answer) + " \"" + Utf8(buffer) + "\"";
}

// The default argument is evaluated at the call, so the place handed on is that of the waiting
// command and not of this wrapper.
bool WaitFor(const std::function<bool()>& done, const std::source_location& where = std::source_location::current())
{
    return TestSupport::WaitFor(done, TestSupport::kHangGuard, kPoll, where);
}

// Registers on the current module alone: a module created afterwards needs its own callbacks
// command. Without one its runs are not counted, and a wait for them times out.
void SetAllCallbacks(void* userData)
{
    g_api.SetOnProgress(g_module, userData, &OnProgress);
    g_api.SetOnLog(g_module, userData, &OnLog);
    g_api.SetOnLoadBegin(g_module, userData, &OnLoadBegin);
    g_api.SetOnLoadEnd(g_module, userData, &OnLoadEnd);
    g_api.SetOnCheckBegin(g_module, userData, &OnCheckBegin);
    g_api.SetOnCheckEnd(g_module, userData, &OnCheckEnd);
    g_api.SetOnSolveBegin(g_module, userData, &OnSolveBegin);
    g_api.SetOnSolveEnd(g_module, userData, &OnSolveEnd);
    g_api.SetOnSwitchBegin(g_module, userData, &OnSwitchBegin);
    g_api.SetOnSwitchEnd(g_module, userData, &OnSwitchEnd);
}

// Calls every export that answers a failure value for a null module.
void NullExports()
{
    wchar_t buffer[16] = {};
    Print("null LoadModules " + std::to_string(g_api.LoadModules(nullptr)));
    Print("null GetModulesCount " + std::to_string(g_api.GetModulesCount(nullptr)));
    Print("null GetShortDescription " + std::to_string(g_api.GetShortDescription(nullptr, buffer, 16)));
    Print("null GetResultLevelByIndex " + Number(g_api.GetResultLevelByIndex(nullptr, 0, -1)));
    Print("null GetIdentifierByIndex " + std::to_string(g_api.GetIdentifierByIndex(nullptr, 0, buffer, 16)));
    Print("null GetModuleTypeByIndex " + std::to_string(g_api.GetModuleTypeByIndex(nullptr, 0)));
    Print("null GetSwitchStateByIndex " + std::to_string(g_api.GetSwitchStateByIndex(nullptr, 0, nullptr, 0, 0)));
    Print("null IsResolvable " + std::to_string(g_api.IsResolvable(nullptr)));
    Print("null IsBusy " + std::to_string(g_api.IsBusy(nullptr)));
    Print("null HasGUI " + std::to_string(g_api.HasGUI(nullptr)));
    Print("null GetTitle " + std::to_string(g_api.GetTitle(nullptr, buffer, 16)));
    Print("null GetModuleType " + std::to_string(g_api.GetModuleType(nullptr)));
    // Prints 1 when the cast answered null, so 1 is the failure value here.
    Print("null CastToSwitch " + std::to_string(g_api.CastToSwitch(nullptr) == nullptr));
    // These calls give no answer to print; reaching "null done" shows that all of them returned.
    g_api.Destroy(nullptr);
    g_api.Cancel(nullptr);
    g_api.ExecuteCheck(nullptr, -1);
    g_api.ExecuteCheckByIndex(nullptr, 0, -1);
    g_api.ExecuteAsyncCheck(nullptr, -1);
    g_api.SetOnCheckBegin(nullptr, nullptr, &OnCheckBegin);
    Print("null done");
}

// One command with its arguments; false when it is unknown or failed.
bool RunCommand(const std::vector<std::wstring>& args, size_t& at)
{
    // From here on at points to the first argument, and each read moves it on, so a command has to
    // take exactly its own arguments or the next command starts at the wrong word.
    const std::wstring command = args[at++];
    // Past the end this yields an empty text, which nextInt turns into 0. It does not recognise
    // commands: in "callbacks check" the word check is consumed as the number 0.
    auto next = [&]() -> std::wstring { return at < args.size() ? args[at++] : L""; };
    // Base 0 lets the command line give hexadecimal, so 0x10 is 16; a leading zero means octal, so
    // 010 is 8.
    auto nextInt = [&]() { return static_cast<int>(wcstol(next().c_str(), nullptr, 0)); };

    if (command == L"load")
    {
        const std::wstring name = next();
        const std::wstring path = TestSupport::ProgramFolder() + L"products\\" + name + L"\\" + name + L".dll";
        // Frees the DLL on every early return below; only a fully bound bundle is released from it
        // and stays loaded.
        UniqueLibrary library(LoadLibraryW(path.c_str()));
        if (!library)
        {
            Print("load failed " + std::to_string(GetLastError()));
            return false;
        }
        const std::string problems = g_api.Bind(library.Get());
        Print("load exports" + (problems.empty() ? std::string(" ok") : problems));
        // A bundle with a hole in its table is not driven: the hole would be called.
        if (!problems.empty())
        {
            return false;
        }
        // The bound functions are called by later commands: the bundle stays loaded for the host's life.
        (void)library.Release();
        g_module = g_api.Create();
        // Recorded even when it is null, which then fails the command and ends the host.
        g_modules.push_back(g_module);
        return g_module != nullptr;
    }
    if (command == L"create")
    {
        g_module = g_api.Create();
        g_modules.push_back(g_module);
        // Prints the number of modules, not the index: after "create 2" the new module is reached
        // with use 1.
        Print("create " + std::to_string(g_modules.size()));
        return g_module != nullptr;
    }
    if (command == L"use")
    {
        // at() throws for an index outside the list, and a negative number becomes a huge one and
        // throws as well.
        g_module = g_modules.at(static_cast<size_t>(nextInt()));
        return true;
    }
    if (command == L"callbacks")
        SetAllCallbacks(reinterpret_cast<void*>(static_cast<INT_PTR>(nextInt())));
    else if (command == L"host" || command == L"dead-host")
    {
        // The host is stored before its pointer is handed out, so it has its lasting owner by the
        // time the module can call it.
        g_hosts.push_back(std::make_unique<RecordingHost>(Utf8(next()), command == L"host"));
        g_module->AddHost(g_hosts.back().get());
    }
    else if (command == L"null-host")
        Print("add-host null " + std::to_string(g_module->AddHost(nullptr)));
    else if (command == L"cancel-at")
        g_cancelAt = nextInt();
    else if (command == L"refuse-at")
        g_refuseAt = nextInt();
    else if (command == L"check")
        g_api.ExecuteCheck(g_module, -1);
    else if (command == L"check-flags")
        g_api.ExecuteCheck(g_module, nextInt());
    else if (command == L"resolve")
        g_api.ExecuteResolve(g_module, -1);
    else if (command == L"check-index")
        g_api.ExecuteCheckByIndex(g_module, nextInt(), -1);
    else if (command == L"resolve-index")
        g_api.ExecuteResolveByIndex(g_module, nextInt(), -1);
    else if (command == L"switch-index")
        g_api.ExecuteSwitchByIndex(g_module, nextInt(), -1);
    else if (command == L"async-check")
        g_api.ExecuteAsyncCheck(g_module, -1);
    else if (command == L"async-resolve")
        g_api.ExecuteAsyncResolve(g_module, -1);
    else if (command == L"async-check-index")
        g_api.ExecuteCheckAsyncByIndex(g_module, nextInt(), -1);
    else if (command == L"async-resolve-index")
        g_api.ExecuteResolveAsyncByIndex(g_module, nextInt(), -1);
    else if (command == L"async-switch-index")
        g_api.ExecuteSwitchAsyncByIndex(g_module, nextInt(), -1);
    else if (command == L"cancel")
        g_api.Cancel(g_module);
    else if (command == L"wait")
    {
        // A total since the start, not a number of further runs: async-check wait 1 async-resolve
        // wait 2. With 0 the first condition holds at once and only the busy state is awaited.
        const int ends = nextInt();
        // The end is notified from within the run, so the module may still be busy at that point;
        // the second wait lets it become idle before the next command.
        if (!WaitFor([&] { return g_runEnds.load() >= ends; }) || !WaitFor([] { return !g_api.IsBusy(g_module); }))
        {
            Print("wait timed out");
            return false;
        }
    }
    else if (command == L"wait-busy")
    {
        // Looks once per poll, so the run has to stay busy for longer than that, for example held
        // by a file that release deletes later.
        if (!WaitFor([] { return g_api.IsBusy(g_module); }))
        {
            Print("wait-busy timed out");
            return false;
        }
    }
    else if (command == L"sleep")
        Sleep(static_cast<DWORD>(nextInt()));
    else if (command == L"release")
    {
        // Lets a run go on that a sub-module holds while this file of the installation is there.
        const std::wstring hold = TestSupport::ProgramFolder() + next();
        // Deleting the file is the signal itself, so a file that is not there fails the command
        // and prints the error code.
        if (!DeleteFileW(hold.c_str()))
        {
            Print("release failed " + std::to_string(GetLastError()));
            return false;
        }
    }
    else if (command == L"set-state")
        g_module->SetState(nextInt());
    else if (command == L"count")
        Print("count " + std::to_string(g_api.GetModulesCount(g_module)));
    else if (command == L"loaded")
        Print("loaded " + std::to_string(g_module->GetLoadedCount()));
    else if (command == L"modules")
    {
        const int count = g_api.GetModulesCount(g_module);
        for (int i = 0; i < count; ++i)
        {
            // Declared inside the loop to start empty each time; a name that is not written cannot
            // show the previous sub-module's.
            wchar_t name[kTextBuffer] = {};
            g_api.GetIdentifierByIndex(g_module, i, name, kTextBuffer);
            // The flags print in hexadecimal here and in decimal by the flags command: 0x95 is 149
            // there.
            Print("module " + std::to_string(i) + " " + Utf8(name) + " kind " +
                  std::to_string(g_module->GetSubModuleKind(i)) + " flags 0x" +
                  [&] {
                      char hex[16];
                      std::snprintf(hex, sizeof hex, "%x", g_module->GetSubModuleFlags(i));
                      return std::string(hex);
                  }() +
                  " state " + std::to_string(g_module->GetStateByIndex(i)) + " level " +
                  Number(g_api.GetResultLevelByIndex(g_module, i, -1)));
        }
    }
    else if (command == L"sub-texts")
    {
        // A sub-module's own type and texts, each with the bundle's answer.
        const int index = nextInt();
        // Starts each line with the index, so the texts of several sub-modules can be told apart
        // in one output.
        const std::string prefix = "sub " + std::to_string(index) + " ";
        Print(prefix + "type " + std::to_string(g_module->GetModuleTypeByIndex(index)));
        Print(prefix + "title " + IndexText(index, &INorviProductModule::GetTitleByIndex));
        Print(prefix + "check " + IndexText(index, &INorviProductModule::GetCheckBtnTitleByIndex));
        Print(prefix + "resolve " + IndexText(index, &INorviProductModule::GetResolveBtnTitleByIndex));
        Print(prefix + "text " + IndexResultText(index, &INorviProductModule::GetResultTextByIndex));
        Print(prefix + "description " + IndexResultText(index, &INorviProductModule::GetResultDescriptionByIndex));
        Print(prefix + "details " + IndexResultText(index, &INorviProductModule::GetResultDetailsByIndex));
    }
    else if (command == L"flags")
    {
        const int index = nextInt();
        Print("flags " + std::to_string(index) + " " + std::to_string(g_module->GetSubModuleFlags(index)));
    }
    else if (command == L"kind")
    {
        const int index = nextInt();
        Print("kind " + std::to_string(index) + " " + std::to_string(g_module->GetSubModuleKind(index)));
    }
    else if (command == L"progress-of")
    {
        const int index = nextInt();
        Print("progress " + std::to_string(index) + " " + Number(g_module->GetProgressByIndex(index)));
    }
    else if (command == L"level-of")
    {
        const int index = nextInt();
        Print("level " + std::to_string(index) + " " + Number(g_api.GetResultLevelByIndex(g_module, index, -1)));
    }
    else if (command == L"state")
        Print("state " + std::to_string(g_module->GetState()));
    else if (command == L"busy")
        Print("busy " + std::to_string(g_api.IsBusy(g_module)));
    else if (command == L"update")
        g_module->UpdateResult();
    else if (command == L"result")
    {
        wchar_t text[kTextBuffer] = {};
        wchar_t description[kTextBuffer] = {};
        wchar_t details[kTextBuffer] = {};
        g_api.GetResultText(g_module, text, kTextBuffer, -1);
        g_module->GetResultDescription(description, kTextBuffer, -1);
        g_module->GetResultDetails(details, kTextBuffer, -1);
        Print("result level " + Number(g_api.GetResultLevel(g_module, -1)) + " text \"" + Utf8(text) +
              "\" description \"" + Utf8(description) + "\" details \"" + Utf8(details) + "\"");
    }
    else if (command == L"images")
        Print("images " + TableText(&INorviProductModule::GetImagesAsJSON));
    else if (command == L"subresults")
    {
        // With 0 or less the export gets a null buffer and only its answer is printed. A larger
        // length must not exceed kTextBuffer, as the export is told that it may fill that many
        // characters.
        const int length = nextInt();
        wchar_t buffer[kTextBuffer];
        // Filled with x instead of zeros, so a missing terminator becomes visible: the text then
        // runs on in x up to the given length, where wcsnlen stops.
        wmemset(buffer, L'x', kTextBuffer);
        const int answer = g_api.GetSubResultsAsJSON(g_module, length > 0 ? buffer : nullptr, length, -1);
        Print("subresults " + std::to_string(answer) + " " +
              (length > 0 ? Utf8(std::wstring(buffer, wcsnlen(buffer, static_cast<size_t>(length)))) : ""));
    }
    else if (command == L"enable")
    {
        // Read in a statement of its own, since the order in which call arguments are evaluated is
        // not fixed: with both reads inside the call, "enable 1 0" could swap index and value.
        const int index = nextInt();
        g_module->SetSubModuleEnabled(index, nextInt() != 0);
    }
    else if (command == L"enabled")
    {
        const int index = nextInt();
        Print("enabled " + std::to_string(index) + " " + std::to_string(g_module->IsSubModuleEnabled(index)));
    }
    else if (command == L"resolvable")
        Print("resolvable " + std::to_string(g_api.IsResolvable(g_module)));
    else if (command == L"automatic")
        Print("automatic " + std::to_string(g_api.HasAutomaticSolutions(g_module)));
    else if (command == L"switch-state")
    {
        const int index = nextInt();
        // No buffer is passed, so the answer alone is shown.
        Print("switch-state " + std::to_string(index) + " " +
              std::to_string(g_api.GetSwitchStateByIndex(g_module, index, nullptr, 0, 0)));
    }
    else if (command == L"texts")
    {
        Print("title " + Text(g_api.GetTitle));
        Print("identifier " + Text(g_api.GetIdentifier));
        Print("short " + Text(g_api.GetShortDescription));
        Print("type " + std::to_string(g_api.GetModuleType(g_module)));
        // Prints 1 when the module can be cast to a switch module and 0 when the cast answers
        // null.
        Print("cast-switch " + std::to_string(g_api.CastToSwitch(g_module) == nullptr ? 0 : 1));
    }
    else if (command == L"null-exports")
        NullExports();
    else if (command == L"destroy")
    {
        // The current module is not changed by this, so create or use has to come before any
        // further command that needs a module. The line below follows whatever is printed during
        // the destruction.
        g_api.Destroy(g_module);
        Print("destroyed");
    }
    else
    {
        Print("unknown command " + Utf8(command));
        return false;
    }
    // Success means that the command ran; an answer such as -1 is printed and left to the reader
    // of the output to judge.
    return true;
}
} // namespace

// Runs the words after the program name until one command fails: exit code 2 then, with the rest
// skipped, and 0 when all succeeded or none were given. The loop has no step of its own because
// RunCommand moves at past the command and its arguments.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> args(argv + 1, argv + argc);
    for (size_t at = 0; at < args.size();)
    {
        if (!RunCommand(args, at))
            return 2;
    }
    return 0;
}
