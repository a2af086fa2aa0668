#pragma once
// The layer bootcompact_harness and the tests run the core on under Wine:
// the native layer's real NT file calls (a hive's "\Device\HarddiskVolume1\"
// path is taken as "\??\C:\", the only form Wine opens), with a clock that
// passes at once, a fixed local time, a scripted keyboard, the screen and the
// debugger output kept as text, and scripted registry values.
#include "bootcompact/native/NativeLayer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bootcompact
{
class HarnessLayer : public NativeLayer
{
  public:
    HarnessLayer();
    ~HarnessLayer();

    // A keyboard class device: one that fails to open, or one with records it
    // delivers once the prompt waits for a key.
    struct Keyboard
    {
        bool opens = true;
        std::vector<KeyRecord> records;
    };
    void SetKeyboards(std::vector<Keyboard> keyboards, int reportedCount);
    // A registry value the layer answers instead of the registry (type, bytes).
    void SetValue(const std::wstring& keyPath, const std::wstring& name, uint32_t type, const std::string& bytes);
    void SetLocalTime(const TimeFields& time) { m_time = time; }
    void SetVersionWord(uint32_t version) { m_version = version; }

    // Failures and stand-ins of the hive calls and the system: a call by name
    // ("KeyLoad", "KeySave", "KeyReplace", "InitializeRegistry", "ShutdownReboot",
    // "PowerActionReset", "ThreadStart", "KeyOpen", "FileRename") fails with the
    // status the next count times (-1: always) once after calls have passed; a
    // hung call never returns. Each FailCall adds its failures to those of the
    // call scripted before, counted from the calls made so far, so two failures
    // of one call ("FileRename" 3 and 4, say) are two FailCalls.
    void FailCall(const std::string& call, NtStatus status, int count = -1, int after = 0);
    // How many calls of that name were made since its first FailCall.
    [[nodiscard]] int ScriptedCalls(const std::string& call);
    void HangCall(const std::string& call);
    // A key that is loaded, so it opens.
    void LoadedKey(const std::wstring& keyPath);
    // A file in use (opening, creating, renaming or deleting it is a sharing
    // violation), one whose reads end after the first chunk, one whose opening
    // and writes fail with the status.
    void LockFile(const std::wstring& path);
    void ShrinkFile(const std::wstring& path);
    void FailPath(const std::wstring& path, NtStatus status);
    // Only that call ("FileOpen", "FileCreate", "FileDelete") of that path
    // fails with the status: a create refused, a file that cannot be read.
    void FailPathCall(const std::wstring& path, const std::string& call, NtStatus status);
    // The volume fills while that file is written: a write that would take it
    // past its first bytes fails with kDiskFull.
    void FillDiskAt(const std::wstring& path, uint64_t bytes);
    // Allocations of more bytes fail (0: none), as on a heap that cannot grow that far.
    void FailAllocationsAbove(size_t bytes) { m_allocationLimit = bytes; }
    // Every hive, privilege and restart call, in order.
    [[nodiscard]] std::vector<std::wstring> Calls();

    [[nodiscard]] std::wstring Screen();
    [[nodiscard]] std::string Debugger();
    [[nodiscard]] uint64_t Clock() const { return m_now; }
    [[nodiscard]] int LightChanges() const { return m_lightChanges; }

    void* Alloc(size_t bytes) override;
    NtStatus RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                          uint32_t* size) override;
    NtStatus KeyboardOpen(int index, Handle* keyboard) override;
    NtStatus KeyboardLights(Handle keyboard, bool set, uint16_t* lights) override;
    NtStatus KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t timeoutMs) override;
    NtStatus KeyboardClose(Handle keyboard) override;
    void Delay(uint32_t milliseconds) override;
    uint64_t NowMs() override { return m_now; }
    NtStatus FileOpen(const wchar_t* path, bool write, bool overwrite, Handle* file) override;
    NtStatus FileCreate(const wchar_t* path, bool overwrite, bool hidden, Handle* file) override;
    NtStatus FileRead(Handle file, void* buffer, uint32_t bytes, uint32_t* read) override;
    NtStatus FileWrite(Handle file, const void* buffer, uint32_t bytes, uint32_t* written) override;
    NtStatus FileClose(Handle file) override;
    NtStatus FileDelete(const wchar_t* path) override;
    NtStatus FileRename(const wchar_t* from, const wchar_t* to) override;
    NtStatus ThreadStart(ThreadProc proc, void* argument, Handle* thread) override;
    uint32_t VersionWord() override { return m_version; }
    NtStatus AdjustPrivilege(uint32_t privilege, bool enable, bool* wasEnabled) override;
    NtStatus ShutdownReboot() override;
    NtStatus PowerActionReset() override;
    NtStatus InitializeRegistry(uint16_t bootFlag) override;
    NtStatus KeyOpen(Handle root, const wchar_t* path, uint32_t access, uint32_t options, Handle* key) override;
    NtStatus KeyClose(Handle key) override;
    NtStatus KeyFlush(Handle key) override;
    NtStatus KeyLoad(Handle root, const wchar_t* relative, const wchar_t* hiveFile, const void* security,
                     uint32_t flags) override;
    NtStatus KeySave(Handle key, Handle file, uint32_t format) override;
    NtStatus KeyReplace(const wchar_t* newFile, Handle key, const wchar_t* oldFile) override;
    void LocalTime(TimeFields* time) override { *time = m_time; }
    void Display(const wchar_t* text) override;
    void DebugPrint(const char* text) override;

  protected:
    wchar_t* NtPath(const wchar_t* path) override;

  private:
    struct KeyboardState
    {
        Keyboard script;
        size_t next = 0;
        bool open = false;
        bool cameBack = false;
    };
    bool KeysDelivered();
    // The scripted outcome of a call: kSuccess when none; a hung call sleeps until its thread is ended.
    NtStatus Scripted(const std::string& call);
    void Record(const std::wstring& call);
    std::wstring KeyPath(Handle key);
    NtStatus PathStatus(const wchar_t* path);
    // PathStatus, else the status a FailPathCall gave that call of the path.
    NtStatus PathCallStatus(const wchar_t* path, const char* call);

    uint32_t m_version = 0x06010100;
    struct Failure
    {
        NtStatus status;
        int first; // the number of the call that fails first, counted from 0
        int count; // -1: every call from there on
    };
    struct ScriptedCall
    {
        int made = 0; // calls that reached the script, hung ones left out
        std::vector<Failure> failures;
    };
    std::map<std::string, ScriptedCall> m_failures;
    std::map<std::string, bool> m_hangs;
    std::map<std::wstring, bool> m_loadedKeys;
    std::map<std::wstring, NtStatus> m_pathStatus;
    std::map<std::pair<std::wstring, std::string>, NtStatus> m_pathCallStatus;
    std::map<std::wstring, uint64_t> m_diskFullAt;
    std::map<Handle, uint64_t> m_bytesWritten;
    std::map<std::wstring, bool> m_shrinking; // true once its first chunk was read
    std::map<Handle, std::wstring> m_files;
    std::map<Handle, std::wstring> m_keys;
    std::vector<std::wstring> m_calls;
    intptr_t m_nextKey = 0x1000;

    std::atomic<size_t> m_allocationLimit{0};
    std::atomic<uint64_t> m_now{1000000};
    TimeFields m_time{2026, 12, 15, 9, 5, 7, 42};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KeyboardState> m_keyboards;
    int m_reportedCount = -1;
    bool m_keysReleased = false;
    std::atomic<int> m_lightChanges{0};
    std::map<std::wstring, std::pair<uint32_t, std::string>> m_values;
    std::wstring m_screen;
    std::string m_debugger;
};

// A key press (and its release) as a keyboard delivers them.
KeyRecord KeyPress(uint16_t makeCode, uint16_t flags = 0);
KeyRecord KeyRelease(uint16_t makeCode, uint16_t flags = 0);
} // namespace bootcompact
