#pragma once
// Backups of what the registry cleaner deletes: one registry export file per
// scan category ("Windows Registry Editor Version 5.00", UTF-16LE) in the
// backup run folder, and a restore script beside them that imports them all.
//
// Life of a category backup, on the engine thread:
//   auto writer = CreateCategoryBackup(runFolder, L"SharedDllMissingProblems", is64BitMachine);
//   BackupKeyTree(root, key, rights, writer.get(), &abortFlag)   or   BackupValue(...)
//   if (writer->Flush()) delete the entry          -- nothing is deleted that is not on disk
//   writer->Close() when the category found something, else writer->Discard()
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace regscrub
{

class RegFileWriter
{
  public:
    static constexpr size_t kCategoryBufferChars = 1048576;

    explicit RegFileWriter(size_t bufferChars);
    ~RegFileWriter(); // Close()
    RegFileWriter(const RegFileWriter&) = delete;
    RegFileWriter& operator=(const RegFileWriter&) = delete;

    // Creates the file and writes the header and comment lines; false when the
    // file cannot be opened or the header not written. A backup file of that
    // name (a run in the same second) is appended to, never overwritten; a
    // file that is not a UTF-16 export is left alone.
    [[nodiscard]] bool Open(const std::wstring& path, bool is64BitMachine);
    [[nodiscard]] bool IsOpen() const;
    [[nodiscard]] const std::wstring& Path() const;

    // Section lines of the key and of every ancestor not yet in this file.
    // Keys below an unknown root ("...") are not written; nor is a key whose
    // path holds a line break (it would end the section line): that counts as
    // a failure, and the values that follow are not written either.
    void WriteKeySection(HKEY root, const wchar_t* key);
    // One value's lines below the last section; string data that would not
    // read back whole (too long, odd byte count, a zero or line break inside)
    // is written in hex form. A value without a section, or whose name holds
    // a line break, is not written and counts as a failure.
    void WriteValue(const wchar_t* name, const void* data, DWORD size, DWORD type);
    // Characters written.
    size_t Write(const wchar_t* text);

    // Writes what is buffered; false when anything written so far failed to
    // reach the file. Call before deleting what was backed up.
    [[nodiscard]] bool Flush();
    // True once a write failed or was refused; stays true for the file.
    [[nodiscard]] bool HasFailed() const;
    // Flushes and closes.
    void Close();
    // Closes and deletes the file (a file this writer appended to gets back
    // its earlier length instead).
    void Discard();

    // "<root name>\<key>" of the section the file is in, so a run of values
    // of one key gets one section; empty when no section is open.
    std::wstring lastValueKey;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// "<folder>\<category>.reg", opened with its header; null when it cannot be
// opened (the caller then must not delete in the backup modes).
[[nodiscard]] std::unique_ptr<RegFileWriter> CreateCategoryBackup(const std::wstring& folder, const wchar_t* category,
                                                                  bool is64BitMachine);

// Exports the key with all its values and sub-keys (Wow6432Node sub-keys
// skipped) in the view of the 0x100/0x200 bits of rights. False when the key
// could not be read whole, the walk was aborted, or the writer failed: the key
// must then not be deleted.
[[nodiscard]] bool BackupKeyTree(HKEY root, const wchar_t* key, REGSAM rights, RegFileWriter* writer,
                                 const std::atomic<bool>* abort);

// Exports one value, with its key's section when the file is not in that
// key's section. A null writer does nothing. False when the value is not
// backed up: no writer, an unknown root, or a failed writer.
[[nodiscard]] bool BackupValue(HKEY root, const wchar_t* key, const wchar_t* name, const void* data, DWORD size,
                               DWORD type, RegFileWriter* writer);

struct RestoreBatchOptions
{
    std::wstring runFolder;    // the backup run folder
    std::wstring fileTitle;    // IDS_RESTORE
    std::wstring startPrompt;  // IDS_START_RESTORE
    int windowsGeneration = 0; // above 2: the script asks before importing
    bool is64BitMachine = false;
};

// "<runFolder>\<fileTitle>.bat"; characters written, 0 when it could not be made.
[[nodiscard]] size_t WriteRestoreBatch(const RestoreBatchOptions& options);

} // namespace regscrub
