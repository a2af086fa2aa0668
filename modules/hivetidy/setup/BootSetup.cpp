/*
 * Puts the files, the logon job and the BootExecute entry in place as one transaction.
 * PrepareBootCompaction runs the steps in order and reports each finished one to an Installation
 * object, whose destructor undoes them on any early return unless Keep was called.
 * PlaceTrustedProgram checks a program through an open handle and copies from that same handle,
 * moving an existing target aside first. BootExecute is changed last, so the entry does not exist
 * before the files it needs, and it has no undo step of its own.
 */
#include "modules/hivetidy/setup/BootSetup.h"

#include "modules/hivetidy/setup/BootSetupRules.h"
#include "platform/Handles.h"

#include <vector>

namespace hivetidy
{

namespace
{
// Copies what the verified handle holds, never through the path again, into
// a new file; a partial copy is removed.
bool CopyFromHandle(HANDLE source, const std::wstring& target)
{
    // Reading the file for the signature check may have moved the handle's position, so the copy
    // starts again from the beginning.
    if (SetFilePointer(source, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    UniqueFileHandle out(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out)
        return false;
    std::vector<char> buffer(1 << 16);
    // A read of 0 bytes is the end of the file and the only successful way out. A file of 150,000
    // bytes takes reads of 65,536, 65,536 and 18,928 bytes, then the 0.
    for (;;)
    {
        DWORD read = 0;
        if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            break;
        if (read == 0)
            return true;
        DWORD written = 0;
        if (!WriteFile(out.Get(), buffer.data(), read, &written, nullptr) || written != read)
            break;
    }
    // The target was opened without sharing, so it must be closed before it can be deleted.
    out.Reset();
    DeleteFileW(target.c_str());
    return false;
}

// The steps done so far, undone in reverse on failure.
class Installation
{
  public:
    Installation(const BootSetupSeams& seams, regtools::MyLogfile& log) : m_seams(seams), m_log(log) {}
    ~Installation()
    {
        if (m_kept)
            return;
        // The job goes first, so it is gone before the program it starts.
        if (!m_task.empty() && m_seams.deleteTask)
            (void)m_seams.deleteTask(m_task);
        // Newest first: after a failure at BootExecute that is the follow-up program, the data
        // folder's copy, the configuration file, then Bootcompact. Each path is deleted before its
        // aside file is moved back, because the move does not replace an existing file.
        for (auto file = m_files.rbegin(); file != m_files.rend(); ++file)
        {
            if (!DeleteFileW(file->path.c_str()))
                m_log.Print(TraceLevel::kWarning, "Undo: deleting %ls failed (%lu)", file->path.c_str(),
                            GetLastError());
            if (!file->aside.empty() && !MoveFileExW(file->aside.c_str(), file->path.c_str(), 0))
                m_log.Print(TraceLevel::kError, "Undo: %ls could not be put back from %ls (%lu)", file->path.c_str(),
                            file->aside.c_str(), GetLastError());
        }
    }
    // A copy would undo the same steps a second time when it is destroyed.
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // A file put in place; what it replaced waits under aside until the end.
    void Placed(const std::wstring& path, const std::wstring& aside) { m_files.push_back({path, aside}); }
    void TaskCreated(const std::wstring& name) { m_task = name; }
    // Call this only after the last step has succeeded: it gives up the replaced files, so nothing
    // can be put back afterwards.
    void Keep()
    {
        m_kept = true;
        for (const File& file : m_files)
            if (!file.aside.empty())
                DeleteFileW(file.aside.c_str());
    }

  private:
    struct File
    {
        std::wstring path;
        std::wstring aside;
    };
    const BootSetupSeams& m_seams;
    regtools::MyLogfile& m_log;
    std::vector<File> m_files;
    std::wstring m_task;
    bool m_kept = false;
};

// Copies a program of ours into place when its signature is the maker's.
bool PlaceTrustedProgram(const std::wstring& source, const std::wstring& target, const std::wstring& sessionId,
                         const BootSetupSeams& seams, Installation& installation, regtools::MyLogfile& log)
{
    // Others may read the file but not write, rename or delete it while this handle is open, which
    // lasts until the function returns. A link at the source path is opened as itself and not
    // followed.
    UniqueFileHandle file(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // An empty trusted callback counts as a refusal.
    if (!file || !seams.trusted || !seams.trusted(source, file.Get()))
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, %ls is missing or not trusted", source.c_str());
        return false;
    }
    std::wstring aside;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        // The session in the name tells which run moved the file. The move does not overwrite, so
        // an aside file already there stops the set-up here.
        aside = target + L".before-" + sessionId;
        if (!MoveFileExW(target.c_str(), aside.c_str(), 0))
        {
            log.Print(TraceLevel::kError, "Error: VorEvurezThread, %ls cannot be replaced (%lu)", target.c_str(),
                      GetLastError());
            return false;
        }
    }
    if (!CopyFromHandle(file.Get(), target))
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, copying %ls failed (%lu)", target.c_str(),
                  GetLastError());
        // The installation has not heard of this file yet, so its undo would not bring the old
        // program back; that has to happen here.
        if (!aside.empty())
            MoveFileExW(aside.c_str(), target.c_str(), 0);
        return false;
    }
    installation.Placed(target, aside);
    return true;
}
} // namespace

int PrepareBootCompaction(const BootSetupPlan& plan, const BootSetupSeams& seams, regtools::MyLogfile& log)
{
    if (plan.variant.empty())
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, no Bootcompact image fits this Windows");
        return 0;
    }
    const std::wstring& session = plan.config.sessionId;
    // From here on each return before Keep undoes the steps reported so far.
    Installation installation(seams, log);
    const std::wstring program = plan.systemFolder + L"\\" + kBootcompactStem + L".exe";
    if (!PlaceTrustedProgram(plan.moduleFolder + L"\\" + plan.variant, program, session, seams, installation, log))
        return 0;

    // Written where only administrators write, so nobody can change it before
    // Bootcompact reads it; the data folder keeps a copy of it.
    const std::wstring config = plan.systemFolder + L"\\" + BootConfigName(session);
    // The plan is const and its flag may be false; the copy sets it now that Bootcompact is in
    // place, so the file gets its Mode, Translation and Volumes keys.
    BootConfigContent content = plan.config;
    content.programInstalled = true;
    DWORD error = WriteBootConfig(config, content);
    if (error != ERROR_SUCCESS)
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, writing %ls failed (%lu)", config.c_str(), error);
        return 0;
    }
    // No aside, because WriteBootConfig creates the file new and so replaced nothing.
    installation.Placed(config, L"");
    const std::wstring copy = plan.dataFolder + L"\\" + BootConfigName(session);
    // TRUE refuses to overwrite. A file already there fails the step before it is reported, so the
    // undo does not delete a file this run did not make.
    if (!CopyFileW(config.c_str(), copy.c_str(), TRUE))
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, copying %ls failed (%lu)", copy.c_str(), GetLastError());
        return 0;
    }
    installation.Placed(copy, L"");

    const std::wstring followUp = plan.windowsFolder + L"\\" + kFollowUpProgram;
    if (!PlaceTrustedProgram(plan.moduleFolder + L"\\" + kFollowUpProgram, followUp, session, seams, installation, log))
        return 0;
    if (!seams.createTask || seams.createTask(followUp, plan.taskName) != 1)
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, TaskPrepare failed");
        return 0;
    }
    // Reported only after createTask returned 1; otherwise the undo would delete a job this run
    // did not save.
    installation.TaskCreated(plan.taskName);

    error = ArmBootExecute(plan.bootExecute, BootExecuteEntry(session), seams.keepPrevious);
    if (error != ERROR_SUCCESS)
    {
        log.Print(TraceLevel::kError, "Error: VorEvurezThread, RebootPrepare failed, LastError = %lu", error);
        return 0;
    }
    installation.Keep();
    log.Print(TraceLevel::kInfo, "VorEvurezThread, RebootPrepared success");
    log.Print(TraceLevel::kInfo, "VorEvurezThread, TaskPrepared success");
    return kBootCompactionRegistered | kFollowUpTaskRegistered;
}

} // namespace hivetidy
