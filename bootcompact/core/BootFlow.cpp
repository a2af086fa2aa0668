/*
 * Runs one boot of the compaction program, from the command line to the choice between loading
 * Windows and restarting. RunBoot builds a BootRun, which loads the configuration, acts on its
 * Mode, and then writes back the file and the log whatever happened before. Most of the work runs
 * on a second thread while the first shows progress and enforces a time limit; the two share the
 * progress and status fields. The Mode stored at the end decides what the next boot does, so the
 * program works as a state machine spread over several boots. FinishBoot must come after RunBoot,
 * because it may restart the machine and nothing is saved after that.
 */
#include "bootcompact/core/BootFlow.h"

#include "bootcompact/core/BootConfig.h"
#include "bootcompact/core/HiveSteps.h"
#include "bootcompact/core/Keyboard.h"
#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/core/NtLogfile.h"

namespace bootcompact
{
namespace
{
constexpr wchar_t kControlKey[] = L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control";
constexpr uint32_t kStartOptionsChars = 4096;
constexpr uint32_t kWrapColumns = 74;
constexpr uint32_t kMessagePauseMs = 3000;
constexpr uint32_t kRestartPauseMs = 7000;
constexpr uint32_t kShutdownPrivilege = 19;
constexpr uint32_t kBootMarkOffset = 10;
// The mark is written at offset 10, so a file must have at least 11 bytes for the write to stay
// inside it.
constexpr int64_t kBootStatusMinBytes = 11;
// The most a run adds to the file it writes back: the status keys of Session
// and, for every hive index, its four backup paths and two sizes, each with
// its key name and quotes.
constexpr int64_t kRunGrowthChars = kHiveIndexes * (4 * (kHivePathChars + 32) + 2 * 64) + 16 * 64;
// Worked out with 2-byte characters: 128 * (4 * 1056 + 128) + 1024 is 558080 characters, or
// 1116160 bytes. StartUp needs this much room below kIniMaxBytes. A new key written during a run
// must be counted in kRunGrowthChars.
constexpr int64_t kRunGrowthBytes = kRunGrowthChars * static_cast<int64_t>(sizeof(wchar_t));

// Indexed by the mode number itself, so entry 0 stands for kModeUnknown and the order must follow
// BootMode. A null entry means that no progress line is shown for that mode, as for the last
// three.
const wchar_t* const kProgressTexts[] = {nullptr,
                                         L"IDR_DEFRAG_EXE_OPTIMIZE_KEY",
                                         L"IDR_DEFRAG_EXE_DEFRAGMENT_KEY",
                                         L"IDR_DEFRAG_EXE_OPTIMIZE_FILE",
                                         L"IDR_DEFRAG_EXE_DEFRAGMENT_FILE",
                                         L"IDR_DEFRAG_EXE_BACKUP",
                                         L"IDR_DEFRAG_EXE_RESTORE",
                                         L"IDR_DEFRAG_EXE_MEASURING",
                                         nullptr,
                                         nullptr,
                                         nullptr};

// Holds the state of one boot. Members are built in the order of their declaration, and m_keys and
// m_step are given m_log and other members, so those must stay declared before them. The object
// also has to outlive the worker thread, which gets a pointer to it.
class BootRun
{
  public:
    explicit BootRun(NtLayer& layer)
        : m_layer(layer), m_log(layer), m_ini(layer), m_console(layer, kNarrowLineWidth),
          m_keys(layer, m_log), m_step{layer, m_ini, m_log, &m_progress}
    {
    }
    void Run(const BootParameters& parameters, BootResult* result);

  private:
    bool StartUp(const BootParameters& parameters);
    void Dispatch();
    PromptAnswer Prompt();
    void RunWorker();
    void EndPhase();
    void LogVersion();
    // The configuration file on disk again; false (logged) when it could not be written.
    bool WriteConfigBack();
    static uint32_t WorkerProc(void* argument);
    uint32_t Worker();
    void Pause(uint32_t milliseconds) { m_layer.Delay(milliseconds); }

    NtLayer& m_layer;
    NtLogfile m_log;
    NtIniFile m_ini;
    Console m_console;
    KeyboardInput m_keys;
    StepContext m_step;
    PrivilegeState m_privileges{};
    // Written by the step on the worker thread through m_step and read by the polling loop in
    // RunWorker, hence volatile. The worker sets it to 100 as its last act before returning.
    volatile int m_progress = 0;
    // The worker stores its step's result here before it exits, and RunWorker reads it once the
    // thread has ended, to choose the closing message.
    volatile NtStatus m_stepStatus = kSuccess;
    int m_mode = kModeUnknown;
    bool m_safeBoot = false;
    // Set only when the file loaded and its rewritten size fits. While it is false EndPhase does
    // not write the file.
    bool m_iniLoaded = false;
    bool m_keysStarted = false;
    // Above zero means that the run ends in a restart. Dispatch and RunWorker raise it, and
    // EndPhase and the result read it.
    int m_reboots = 0;
    // Above zero makes EndPhase leave the boot status file alone. Only the restart after a
    // BootFailTest restore raises it.
    int m_unmarked = 0;
    wchar_t m_bootStatus[kTextChars]{};
    wchar_t m_commandLine[kTextChars]{};
    wchar_t m_configPath[kTextChars]{};
    wchar_t m_restartText[kTextChars]{};
    wchar_t m_loadText[kTextChars]{};
};

void BootRun::Run(const BootParameters& parameters, BootResult* result)
{
    // These texts are set before StartUp, which can fail before the translations are read, so the
    // result has something to show in each case.
    TextCopy(m_restartText, kTextChars, L"Reboot will be performed...");
    TextCopy(m_loadText, kTextChars, L"Operating system will be loaded...");
    if (StartUp(parameters))
        Dispatch();
    // Runs after a failed start too, since the boot status, the configuration and the log are each
    // settled there according to how far the run got.
    EndPhase();
    result->reboot = m_reboots > 0;
    result->lineWidth = m_console.Width();
    result->emptyLinesShown = m_console.EmptyLinesShown();
    TextCopy(result->restartText, kTextChars, m_restartText);
    TextCopy(result->loadText, kTextChars, m_loadText);
}

void BootRun::LogVersion()
{
    m_log.Line(6, "Start Registry Defrag Version: 1.0.0.%d (from: %s)", kVersionBuild, kVersionDate);
    m_log.Line(6, "  with Commandline: %ls", m_commandLine);
}

bool BootRun::StartUp(const BootParameters& parameters)
{
    m_layer.ExpandEnvironment(L"%SYSTEMROOT%\\bootstat.dat", m_bootStatus, kTextChars);
    // The width must be known before the first text is shown, and it is handed on through the
    // result so that FinishBoot uses the same one.
    m_console.SetWidth(LineWidthFor(m_layer.VersionWord()));

    auto* options = static_cast<wchar_t*>(m_layer.Alloc((kStartOptionsChars + 2) * sizeof(wchar_t)));
    if (options)
    {
        uint32_t type = 0;
        uint32_t size = kStartOptionsChars * sizeof(wchar_t);
        if (!Failed(m_layer.RegReadValue(kControlKey, L"SystemStartOptions", &type, options, &size)) &&
            (type == kRegSz || type == kRegExpandSz || type == kRegMultiSz))
        {
            const uint32_t chars = size / sizeof(wchar_t);
            // A multi-string value holds several strings with a zero between them, and a search
            // would stop at the first. Each zero with more text behind it becomes a semicolon:
            // "A", 0, "SAFEBOOT", 0, 0 turns into "A;SAFEBOOT", with the closing zeros kept.
            for (uint32_t i = 0; type == kRegMultiSz && i + 1 < chars; ++i)
            {
                if (options[i] == 0 && options[i + 1] != 0)
                    options[i] = L';';
            }
            if (FindNoCase(options, L"SAFEBOOT", kStartOptionsChars) >= 0)
            {
                m_layer.DebugPrint("Save Mode is not supported\n");
                // Only noted here. The start goes on so that the mode is known and the log is open
                // when Dispatch reports it.
                m_safeBoot = true;
            }
        }
        m_layer.Free(options);
    }

    TextCopy(m_commandLine, kTextChars, parameters.commandLine);
    ConfigPathFor(m_commandLine, parameters.currentDirectory, m_configPath, kTextChars);
    wchar_t logPath[kTextChars];
    // The log is opened before the configuration so that a load error can be recorded. Without a
    // log nothing is done at all, and the configuration is not even read.
    if (!LogPathFor(m_layer, m_configPath, logPath, kTextChars) || Failed(m_log.Open(logPath)))
    {
        m_log.Close();
        m_layer.DebugPrint("NtLogfile creation error\n");
        return false;
    }
    // A starting level for the messages before the file's own LogLevel is known. That key replaces
    // it below, and the current level is passed as the default.
    m_log.SetLevel(6);
    if (m_ini.Create(m_configPath) == 0)
    {
        m_layer.DebugPrint("Error init ini file\n");
        LogVersion();
        // Nothing of a file that did not load whole is acted on, nor written over it.
        if (!m_ini.LoadedWhole())
            m_log.Line(3, "Error 0x%08X, the file did not load whole and is left as it is",
                       static_cast<uint32_t>(m_ini.LastStatus()));
        m_log.Line(3, "Error init ini file -> exit");
        return false;
    }
    // A file that could not be written back with this run's keys in it would lose the run's outcome and its
    // next mode, and the same step would run at every boot: nothing is done, and the file stays as it is.
    int64_t rewrite = 0;
    NtStatus measured = m_ini.RewriteBytes(&rewrite);
    // The file is judged by its size after a rewrite plus the largest growth of a run, not by its
    // size now. A file that would fit today but might not after the step is refused before the
    // step begins.
    if (!Failed(measured) && rewrite + kRunGrowthBytes > kIniMaxBytes)
        measured = kFileTooLarge;
    if (Failed(measured))
    {
        m_layer.DebugPrint("Error init ini file\n");
        LogVersion();
        m_log.Line(3, "Error 0x%08X, the file could not be written back with this run's keys: it is left as it is",
                   static_cast<uint32_t>(measured));
        m_log.Line(3, "Error init ini file -> exit");
        return false;
    }
    // From here on EndPhase writes the file back, even when the mode below turns out to be absent
    // or unknown.
    m_iniLoaded = true;
    (void)m_ini.SelectSection(kSessionSection);
    m_log.SetLevel(m_ini.ReadNumber(L"LogLevel", m_log.Level()));
    LookupText(&m_ini, L"IDR_DEFRAG_EXE_RESTART", m_restartText, kTextChars);
    LookupText(&m_ini, L"IDR_DEFRAG_EXE_LOAD_OS", m_loadText, kTextChars);

    wchar_t mode[kTextChars];
    uint32_t size = kTextChars;
    (void)m_ini.SelectSection(kSessionSection);
    if (m_ini.ReadText(L"Mode", nullptr, mode, &size) == 0)
    {
        m_log.Line(3, "Error - no Mode found -> exit");
        return false;
    }
    m_mode = ModeNumber(mode);
    if (m_mode == kModeUnknown)
    {
        m_log.Line(3, "Mode = \"%ls\" is not supported -> exit", mode);
        return false;
    }
    LogVersion();
    return true;
}

// Shows the question and waits up to kKeyWaitMs for an answer, which AnswerFor derives from the
// key. The keyboard is still running on return, so the caller has to stop it: Dispatch does so on
// an abort, RunWorker otherwise.
PromptAnswer BootRun::Prompt()
{
    m_console.EmptyLines();
    m_keys.Start();
    m_keysStarted = true;
    // Keys pressed before the question appeared must not count as an answer to it.
    m_keys.EmptyQueue();
    wchar_t message[kLongTextChars];
    LookupText(&m_ini, L"IDR_DEFRAG_EXE_START_MESSAGE", message, kTextChars);
    // Blanks, control characters and quotes at both ends go.
    uint32_t start = 0;
    uint32_t length = TextLength(message);
    // The start moves up first and the end then stops at it, so a text of nothing but blanks and
    // quotes ends as an empty string.
    while (start < length && (message[start] <= 32 || message[start] == L'"'))
        ++start;
    while (length > start && (message[length - 1] <= 32 || message[length - 1] == L'"'))
        --length;
    message[length] = 0;
    wchar_t question[kLongTextChars];
    TextCopy(question, kLongTextChars, message + start);
    // Wrapped before the prompt mark is added, so the mark is not counted in the line length.
    WrapStartMessage(question);
    TextAppend(question, kLongTextChars, L"\r\n> ?");
    m_console.Display(question);
    return AnswerFor(m_keys.WaitForKey(kKeyWaitMs));
}

// Decides what this boot does with the mode. Safe boot and the two skip modes end at once and
// leave the stored mode as it is. RegRestore runs here on the calling thread, without a time
// limit. The compaction modes need a backup and the user's consent first, and the rest goes
// straight to the worker.
void BootRun::Dispatch()
{
    if (m_safeBoot)
    {
        if (m_mode >= kModeBootFailTest)
            m_log.Line(3, "\"SAVE BOOT\" and BootFail detected -> exit");
        else
            m_log.Line(3, "Windows \"SAVE BOOT\" is not supported -> exit");
        return;
    }
    if (m_mode == kModeBootFailSkip || m_mode == kModeAbortSkip)
    {
        m_log.Line(3, m_mode == kModeBootFailSkip ? "Mode BootFailSkip -> exit" : "Mode AbortSkip -> exit");
        return;
    }
    // Covers modes 1 to 4. RegBackup, SkipAll and BootFailTest are outside it, so they run with
    // neither a backup nor a question first.
    const bool compaction = m_mode >= kModeRegCompact && m_mode <= kModePageDefrag;
    if (compaction)
    {
        (void)SetNeededPrivilege(m_step, m_privileges);
        // The backup comes before the question, so the user is asked only when there is something
        // to go back to.
        if (Failed(BackupRegFiles(m_step)))
        {
            // Nothing is compacted without a backup; the next boot measures.
            SetMode(m_ini, m_log, ModeName(kModeSkipAll));
            return;
        }
        (void)ResetPrivilege(m_step, m_privileges);
    }
    if (m_mode == kModeRegRestore)
    {
        (void)SetNeededPrivilege(m_step, m_privileges);
        // Starts as Refused, the value that stands for a restore that touched nothing.
        RestoreOutcome outcome = RestoreOutcome::Refused;
        m_stepStatus = RestoreRegFiles(m_step, &outcome);
        // Windows never loads while a hive is not whole: the mode stays, and the restore runs again first.
        if (outcome != RestoreOutcome::Unsettled)
            SetMode(m_ini, m_log, ModeName(outcome == RestoreOutcome::Refused ? kModeAbortSkip : kModeSkipAll));
        (void)ResetPrivilege(m_step, m_privileges);
        // A restore that touched nothing needs no restart.
        if (outcome != RestoreOutcome::Refused)
            ++m_reboots;
        return;
    }
    if (compaction && Prompt() == PromptAnswer::Abort)
    {
        m_log.Line(12, "Aborted by user");
        m_console.MessageLine(&m_ini, L"IDR_DEFRAG_EXE_ABORT");
        Pause(kMessagePauseMs);
        (void)m_ini.SelectSection(kSessionSection);
        (void)m_ini.Set(L"CompactStatus", L"compacting aborted");
        // AbortSkip makes later boots end at once in Dispatch, so an abort is not followed by the
        // same question at the next boot. No restart is counted and Windows loads.
        SetMode(m_ini, m_log, ModeName(kModeAbortSkip));
        m_keys.Stop();
        Pause(kMessagePauseMs);
        return;
    }
    RunWorker();
}

// Starts the worker, shows its progress until it ends or passes kWorkerLimitMs, and then turns its
// exit code into the restart and mark counters. If the thread cannot be started, the stored mode
// stays and no restart is asked for.
void BootRun::RunWorker()
{
    (void)SetNeededPrivilege(m_step, m_privileges);
    Handle worker = nullptr;
    if (Failed(m_layer.ThreadStart(&BootRun::WorkerProc, this, &worker)))
    {
        m_console.EmptyLines();
        m_log.Line(3, "Error, the task could not be started");
        m_console.MessageLine(&m_ini, L"IDR_DEFRAG_EXE_THREAD_ERROR");
        Pause(kMessagePauseMs);
        if (m_keysStarted)
            m_keys.Stop();
        Pause(kMessagePauseMs);
        return;
    }
    const uint64_t start = m_layer.NowMs();
    wchar_t text[kTextChars];
    const bool hasText = kProgressTexts[m_mode] != nullptr;
    if (hasText)
    {
        LookupText(&m_ini, kProgressTexts[m_mode], text, kTextChars);
        m_console.EmptyLines();
    }
    // Starts as still active so that a failed query leaves the loop running. Only a real exit code
    // or the time limit ends it.
    uint32_t code = static_cast<uint32_t>(kStillActive);
    NtStatus queried = kSuccess;
    do
    {
        if (m_progress > 100)
            m_progress = 100;
        // The carriage return goes back to the start of the line, so each update overwrites the
        // one before.
        if (hasText)
            m_console.DisplayFormatted(L"\r%ls  %d%%", text, m_progress);
        if (m_layer.NowMs() - start > kWorkerLimitMs)
            break;
        Pause(kProgressPollMs);
        queried = m_layer.ThreadExitCode(worker, &code);
    } while (Failed(queried) || code == static_cast<uint32_t>(kStillActive));
    if (hasText)
    {
        m_console.DisplayFormatted(L"\r%ls  %d%%", text, 100);
        Pause(kProgressPollMs);
    }
    // Asked again because the worker may have finished after the last query. A worker that ended
    // just at the limit is then treated as finished and not terminated.
    queried = m_layer.ThreadExitCode(worker, &code);
    const bool running = Failed(queried) || code == static_cast<uint32_t>(kStillActive);
    if (running && m_layer.NowMs() - start > kWorkerLimitMs)
    {
        m_console.EmptyLines();
        m_log.Line(3, "Error, the task has reached its time limit.");
        m_console.MessageLine(&m_ini, L"IDR_DEFRAG_EXE_THREAD_HUNG");
        Pause(kMessagePauseMs);
        m_log.Line(3, "Call NtTerminateThread");
        // A compaction cut short may have registered a swap: with a good backup the
        // next boot restores; otherwise nothing is retried, so no boot hangs again.
        wchar_t backup[32];
        uint32_t size = 32;
        (void)m_ini.SelectSection(kSessionSection);
        const bool backedUp =
            m_ini.ReadText(L"BackupStatus", nullptr, backup, &size) > 0 && StartsWithNoCase(backup, L"backup success");
        const bool compacting = m_mode == kModeRegCompact || m_mode == kModeVorEvurez;
        // A restore cut short may have left a hive half switched: it runs again before Windows loads.
        const bool restoring = m_mode == kModeBootFailTest;
        // AbortSkip is the choice when nothing better holds. With a good backup, a RegCompact cut
        // short gives RegRestore and a BootFailTest cut short gives BootFailTest again, while a
        // PageDefrag gives AbortSkip even with the backup.
        int next = kModeAbortSkip;
        if (backedUp && restoring)
            next = kModeBootFailTest;
        else if (backedUp && compacting)
            next = kModeRegRestore;
        // The next mode, the file and the log go to disk before the thread is terminated, so the
        // outcome is kept even if the machine does not get past the termination.
        SetMode(m_ini, m_log, ModeName(next));
        (void)WriteConfigBack();
        (void)m_log.Flush();
        (void)m_layer.ThreadTerminate(worker, kThreadKilled);
        Pause(1000);
        ++m_reboots;
    }
    else
    {
        m_console.MessageLine(&m_ini,
                              Failed(m_stepStatus) ? L"IDR_DEFRAG_EXE_THREAD_ERROR" : L"IDR_DEFRAG_EXE_THREAD_SUCCESS");
        Pause(kMessagePauseMs);
        // Both restart codes lead to a restart. kExitRestartUnmarked also keeps EndPhase from
        // marking this boot as successful.
        if (code == kExitRestart || code == kExitRestartUnmarked)
            ++m_reboots;
        if (code == kExitRestartUnmarked)
            ++m_unmarked;
    }
    m_layer.HandleClose(worker);
    wchar_t complete[kLongTextChars];
    LookupText(&m_ini, L"IDR_DEFRAG_EXE_COMPLETE", complete, kLongTextChars);
    // The closing text is padded so that it covers the progress line it is written over.
    m_console.Pad(complete, kLongTextChars);
    // The buffer is larger than the text's own, to leave room for the carriage return put in
    // front.
    wchar_t line[kLongTextChars + 2];
    FormatText(line, kLongTextChars + 2, L"\r%ls", complete);
    m_console.Display(line);
    Pause(1000);
    if (m_keysStarted)
        m_keys.Stop();
    Pause(kMessagePauseMs);
}

bool BootRun::WriteConfigBack()
{
    const NtStatus status = m_ini.WriteBack();
    if (!Failed(status))
        return true;
    m_log.Line(3, "Error 0x%08X writing back \"%ls\"", static_cast<uint32_t>(status), m_configPath);
    return false;
}

// The thread entry has to be a plain function, so the object travels as the argument and the call
// goes on to Worker.
uint32_t BootRun::WorkerProc(void* argument)
{
    return static_cast<BootRun*>(argument)->Worker();
}

// Runs the step of the stored mode and stores the mode for the next boot. A RegCompact that
// succeeds stores SkipAll and restarts; that boot measures, stores BootFailTest and lets Windows
// load. A boot that still finds BootFailTest restores the hives from the backup.
uint32_t BootRun::Worker()
{
    m_progress = 0;
    const uint64_t start = m_layer.NowMs();
    m_log.Line(12, "Start: VorEvurezTreadProc");
    wchar_t modeName[kTextChars];
    uint32_t size = kTextChars;
    (void)m_ini.SelectSection(kSessionSection);
    if (m_ini.ReadText(L"Mode", nullptr, modeName, &size) == 0)
        modeName[0] = 0;
    // The mode is taken from the configuration again, not from m_mode, so a Mode stored since
    // StartUp would be the one obeyed.
    const int mode = ModeNumber(modeName);
    if (mode >= kModeRegCompact && mode <= kModeRegRestore)
        m_console.EmptyLines();
    if (mode == kModeUnknown || mode == kModeAbortSkip)
    {
        m_log.Line(6, "VorEvurezTreadProc unresolved mode %ls", modeName);
        return kExitUnresolved;
    }
    m_log.Line(12, "VorEvurezTreadProc detect mode %ls", ModeName(mode));
    (void)SetNeededPrivilege(m_step, m_privileges);
    NtStatus status = kSuccess;
    uint32_t code = kExitRestart;
    // Stays null when the stored mode is to be kept, and SetMode is then skipped.
    const wchar_t* next = nullptr;
    const char* name = "";
    RestoreOutcome restored = RestoreOutcome::Whole;
    switch (mode)
    {
    case kModeRegCompact:
        status = CompactRegFiles(m_step);
        // A failed compaction sends the next boot to RegRestore, and a successful one to SkipAll,
        // which measures. Both need the restart that code already holds.
        next = ModeName(Failed(status) ? kModeRegRestore : kModeSkipAll);
        name = "CompactRegFiles";
        break;
    case kModeVorEvurez:
    case kModePageOptimize:
    case kModePageDefrag:
        m_log.Line(12, mode == kModeVorEvurez      ? "Call Reg Defrag"
                       : mode == kModePageOptimize ? "Call Page Optimize"
                                                   : "Call Page Defrag");
        m_progress = 0;
        m_progress = 99;
        status = kNotImplemented;
        next = ModeName(mode == kModeVorEvurez ? kModeRegRestore : kModeSkipAll);
        name = mode == kModeVorEvurez      ? "DefragRegFiles"
               : mode == kModePageOptimize ? "OptimizePageFiles"
                                           : "DefragPageFiles";
        break;
    case kModeRegBackup:
        status = BackupRegFiles(m_step);
        next = ModeName(kModeSkipAll);
        code = kExitContinue;
        name = "BackupRegFiles";
        break;
    case kModeRegRestore:
        status = RestoreRegFiles(m_step, &restored);
        // Unsettled hives keep the mode: the restore runs again before Windows loads.
        next = restored == RestoreOutcome::Unsettled ? nullptr
               : restored == RestoreOutcome::Refused ? ModeName(kModeAbortSkip)
                                                     : ModeName(kModeSkipAll);
        code = restored == RestoreOutcome::Refused ? kExitContinue : kExitRestart;
        name = "RestoreRegFiles";
        break;
    case kModeSkipAll:
        status = MeasureRegFiles(m_step);
        Pause(1000);
        // Stored before Windows is let load, so a boot that finds it unchanged takes the restore
        // path.
        next = ModeName(kModeBootFailTest);
        code = kExitContinue;
        name = "SkipAll Measure";
        break;
    case kModeBootFailTest:
        status = RestoreRegFiles(m_step, &restored);
        next = restored == RestoreOutcome::Unsettled ? nullptr
               : restored == RestoreOutcome::Refused ? ModeName(kModeAbortSkip)
                                                     : ModeName(kModeBootFailSkip);
        // A restore that touched nothing needs no restart.
        code = restored == RestoreOutcome::Refused ? kExitContinue : kExitRestartUnmarked;
        name = "BootFailTest Restore";
        break;
    default: // BootFailSkip
        Pause(1000);
        code = kExitContinue;
        break;
    }
    if (next)
        SetMode(m_ini, m_log, next);
    // Must be stored before the function returns, since RunWorker reads it as soon as it sees the
    // exit code.
    m_stepStatus = status;
    (void)ResetPrivilege(m_step, m_privileges);
    if (Failed(status))
        m_log.Line(3, "Error 0x%08X in: VorEvurezTreadProc in Function: %s", static_cast<uint32_t>(status), name);
    m_log.Line(12, "Stop:  VorEvurezTreadProc (Duration: %d ms)", static_cast<int>(m_layer.NowMs() - start));
    m_progress = 100;
    return code;
}

// Closes the run in a fixed order: boot status, configuration, log. The configuration goes before
// the log because a failed write is logged, and the log must still be open for that.
void BootRun::EndPhase()
{
    // The boot status file is only ever changed in place: never created, never grown.
    if (m_unmarked == 0 && m_bootStatus[0] && m_layer.FileAttributes(m_bootStatus) != kNoFile)
    {
        Handle file = nullptr;
        int64_t size = 0;
        NtStatus status = m_layer.FileOpen(m_bootStatus, true, false, &file);
        if (!Failed(status))
        {
            status = m_layer.FileSize(file, &size);
            // A shorter file is left alone without counting as an error: status is still a
            // success, so no message follows. A file of 10 bytes ends at offset 9 and has no byte
            // 10 to set.
            if (!Failed(status) && size >= kBootStatusMinBytes)
            {
                const uint8_t mark = 1;
                uint32_t written = 0;
                status = m_layer.FileSeek(file, kBootMarkOffset);
                if (!Failed(status))
                    status = m_layer.FileWrite(file, &mark, 1, &written);
                if (!Failed(status))
                    status = m_layer.FileFlush(file);
            }
            m_layer.FileClose(file);
        }
        if (Failed(status))
            m_layer.DebugPrint("Exception in NtMarkWindowsBootAsSuccessful\n");
    }
    if (m_iniLoaded)
    {
        if (!WriteConfigBack())
            m_layer.DebugPrint("Exception in delete cfg\n");
        m_ini.Release();
    }
    if (m_log.IsOpen())
    {
        m_log.Line(6, m_reboots > 0 ? "Init: Reboot..." : "Load operating system...");
        if (Failed(m_log.Flush()))
            m_layer.DebugPrint("Exception in delete logfile\n");
        m_log.Close();
    }
}
} // namespace

// Takes what follows the first ".exe " as a file name relative to the current directory.
// "defrag.exe  a.cfg" with "C:\x" gives "C:\x\a.cfg". Without that match, as when the line ends in
// ".exe", the path stays empty and the log falls back to its default place.
void ConfigPathFor(const wchar_t* commandLine, const wchar_t* currentDirectory, wchar_t* out, uint32_t capacity)
{
    out[0] = 0;
    const int at = FindNoCase(commandLine, L".exe ");
    if (at < 0)
        return;
    // Skips the five characters of ".exe " itself; further blanks are skipped below.
    const wchar_t* rest = commandLine + at + 5;
    while (*rest && *rest <= 32)
        ++rest;
    TextCopy(out, capacity, currentDirectory);
    AddBackslash(out, capacity);
    TextAppend(out, capacity, rest);
}

// Breaks a long message into lines by turning blanks into line feeds in place, so the text never
// grows and needs no larger buffer. The default English message has 60 characters and stays on one
// line.
void WrapStartMessage(wchar_t* text)
{
    wchar_t* rest = text;
    while (TextLength(rest) > kWrapColumns)
    {
        bool wrapped = false;
        // A blank after a comma is preferred, searched backwards so that the line is as long as
        // possible. A comma at index 74 still counts, which gives a line of 75 characters. The
        // check for zero keeps a comma at the very end from losing the terminator.
        for (uint32_t i = kWrapColumns; i >= 1 && !wrapped; --i)
        {
            if (rest[i] == L',' && rest[i + 1] != 0 && rest[i + 1] <= 32)
            {
                rest[i + 1] = L'\n';
                rest += i + 2;
                wrapped = true;
            }
        }
        // Without such a comma, a blank before a character above 64, such as a letter, will do.
        // Blanks before digits or most punctuation are passed over.
        for (uint32_t i = kWrapColumns; i >= 1 && !wrapped; --i)
        {
            if (rest[i] <= 32 && rest[i + 1] > 64)
            {
                rest[i] = L'\n';
                rest += i + 1;
                wrapped = true;
            }
        }
        // With no place to break, the rest stays as one long line. Returning here also keeps the
        // loop from running forever, as rest would not move.
        if (!wrapped)
            return;
    }
}

void RunBoot(NtLayer& layer, const BootParameters& parameters, BootResult* result)
{
    BootRun run(layer);
    run.Run(parameters, result);
}

void FinishBoot(NtLayer& layer, const BootResult& result)
{
    // The run's own console is gone by now, so its width and its empty-line state are carried over
    // in the result.
    Console console(layer, result.lineWidth, result.emptyLinesShown);
    console.EmptyLines();
    console.Display(L"\r\n");
    if (!result.reboot)
    {
        console.Display(result.loadText);
        layer.DebugPrint("Start operating system\n");
        return;
    }
    console.Display(result.restartText);
    layer.DebugPrint("call NtShutdown Reboot\n");
    // Each call with the shutdown privilege enabled for it and put back after it.
    const auto withShutdownPrivilege = [&layer](NtStatus (NtLayer::*call)()) {
        bool was = false;
        (void)layer.AdjustPrivilege(kShutdownPrivilege, true, &was);
        // The status is kept before the privilege is put back, so the second adjustment cannot
        // replace it.
        const NtStatus status = (layer.*call)();
        (void)layer.AdjustPrivilege(kShutdownPrivilege, was, nullptr);
        return status;
    };
    NtStatus status = withShutdownPrivilege(&NtLayer::ShutdownReboot);
    // The last two codes mean that a shutdown is already under way, so a second request is not
    // needed.
    if (!Failed(status) || status == kSystemShutdown || status == kShutdownInProgress)
        return;
    // A refused restart is tried once more after 7 seconds. If that fails too, another 7 seconds
    // pass before the power action is used as the last resort.
    layer.Delay(kRestartPauseMs);
    if (!Failed(withShutdownPrivilege(&NtLayer::ShutdownReboot)))
        return;
    layer.Delay(kRestartPauseMs);
    layer.DebugPrint("call NtSetPowerState\n");
    (void)withShutdownPrivilege(&NtLayer::PowerActionReset);
}
} // namespace bootcompact
