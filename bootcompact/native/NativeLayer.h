#pragma once
// The NT layer over ntdll alone: what the native image runs on, and what the
// harness runs on too for its real files (Wine's own NtCreateFile and kin).
// The three calls Wine's ntdll lacks (NtSaveKeyEx, NtInitializeRegistry,
// NtSetSystemPowerState) are looked up at run time, so one image loads on both.
#include "bootcompact/core/NtLayer.h"

namespace bootcompact
{
class NativeLayer : public NtLayer
{
  public:
    NativeLayer() = default;
    ~NativeLayer() = default;
    NativeLayer(const NativeLayer&) = delete;
    NativeLayer& operator=(const NativeLayer&) = delete;

    // The private heap: growable, 1 MB reserved and committed.
    NtStatus CreateHeap();
    void DestroyHeap();

    void* Alloc(size_t bytes) override;
    void Free(void* block) override;
    NtStatus FileOpen(const wchar_t* path, bool write, bool overwrite, Handle* file) override;
    NtStatus FileCreate(const wchar_t* path, bool overwrite, bool hidden, Handle* file) override;
    NtStatus FileCreateDirectory(const wchar_t* path) override;
    NtStatus FileRead(Handle file, void* buffer, uint32_t bytes, uint32_t* read) override;
    NtStatus FileWrite(Handle file, const void* buffer, uint32_t bytes, uint32_t* written) override;
    NtStatus FileSize(Handle file, int64_t* size) override;
    NtStatus FileSeek(Handle file, int64_t offset) override;
    NtStatus FileFlush(Handle file) override;
    NtStatus FileClose(Handle file) override;
    uint32_t FileAttributes(const wchar_t* path) override;
    NtStatus FileDelete(const wchar_t* path) override;
    NtStatus FileRename(const wchar_t* from, const wchar_t* to) override;
    NtStatus RegReadValue(const wchar_t* keyPath, const wchar_t* valueName, uint32_t* type, void* buffer,
                          uint32_t* size) override;
    NtStatus LockCreate(LockSlot* lock) override;
    bool LockTry(LockSlot* lock) override;
    void LockRelease(LockSlot* lock) override;
    void LockDelete(LockSlot* lock) override;
    NtStatus ThreadStart(ThreadProc proc, void* argument, Handle* thread) override;
    NtStatus ThreadExitCode(Handle thread, uint32_t* code) override;
    NtStatus ThreadTerminate(Handle thread, NtStatus status) override;
    NtStatus HandleClose(Handle handle) override;
    NtStatus KeyboardOpen(int index, Handle* keyboard) override;
    NtStatus KeyboardLights(Handle keyboard, bool set, uint16_t* lights) override;
    NtStatus KeyboardRead(Handle keyboard, KeyRecord* record, uint32_t timeoutMs) override;
    NtStatus KeyboardClose(Handle keyboard) override;
    void Delay(uint32_t milliseconds) override;
    uint64_t NowMs() override;
    void LocalTime(TimeFields* time) override;
    void Display(const wchar_t* text) override;
    void DebugPrint(const char* text) override;
    uint32_t ExpandEnvironment(const wchar_t* text, wchar_t* out, uint32_t outChars) override;
    uint32_t AnsiToUnicode(const char* text, uint32_t bytes, wchar_t* out, uint32_t outChars) override;
    uint32_t VersionWord() override;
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

  protected:
    // The NT form of a path: "X:\..." becomes "\??\X:\...", anything else is
    // taken as an NT path. A heap copy the caller frees; null without memory.
    virtual wchar_t* NtPath(const wchar_t* path);

  private:
    // An export of ntdll that may be missing (Wine has no NtSaveKeyEx,
    // NtInitializeRegistry or NtSetSystemPowerState); null when it is.
    void* NtdllExport(const char* name);

    void* m_heap = nullptr;
};
} // namespace bootcompact
