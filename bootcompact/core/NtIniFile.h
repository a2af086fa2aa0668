#pragma once
// The INI file object of the boot-time program. Its life: construct it on the
// layer, Create(path) loads the whole file (0 sections: the file could not be
// used, LastStatus says why), select a section, read and set keys, WriteBack()
// rewrites the file in one piece, the destructor releases everything.
//
// Every operation takes the object's lock first (at most 2000 ms; 8000 ms in
// the destructor) and does nothing when it cannot be had. All strings are
// whole UTF-16 copies from the layer's heap (a value cut short would not read
// back as it was); only the path is bounded, to 15,360 characters. The record
// arrays double in steps of 32 entries, so loading, lookups of sections and
// the rewrite stay linear in the file; they hold every record a file within
// the load limit can have, and the keys the run adds beside them.
//
// A file loads whole or not at all: when its records cannot all be kept (the
// heap is full), Create answers 0 sections and the object never writes the
// file back, so a file is never rewritten without what it held.
//
// A rewrite keeps every comment where it stood: after the key it followed,
// below its section line when it came before the section's first key, above
// the first section line when it came before it.
#include "bootcompact/core/Locking.h"
#include "bootcompact/core/NtLayer.h"

#include <stdarg.h>

namespace bootcompact
{
constexpr uint32_t kIniStringChars = 15360;
// The most a work buffer (a formatted value, the log's line) may take.
constexpr uint32_t kGrowthLimitBytes = 2093056;
constexpr int64_t kIniMinBytes = 8;
constexpr int64_t kIniMaxBytes = 10485760;
// Records (sections, keys, comments) an array may hold: every line of a file
// within the load limit takes at least two bytes (one character and its line
// break), and the run adds its status and hive keys beside them.
constexpr uint32_t kRecordsForTheRun = 8192;
constexpr uint32_t kMaxIniRecords = static_cast<uint32_t>(kIniMaxBytes / 2) + kRecordsForTheRun;
// Where a comment without a key stands (AddComment's key): right below its
// section's line, or above it (the lines before the first section).
constexpr int kBelowSectionLine = -1;
constexpr int kAboveSectionLine = -2;

// How the bytes of a file are read (the first match wins, see DetectEncoding).
enum class IniEncoding
{
    Utf16Le,
    Utf16Be,
    Ansi,
    RefusedUtf8,
    RefusedBinary
};
// The encoding of a file's bytes: its byte-order mark, else the counts of zero,
// other and line-feed bytes and where the zeros stand.
IniEncoding DetectEncoding(const uint8_t* bytes, uint32_t count);

class NtIniFile
{
  public:
    // maxRecords: the most records each array may hold.
    explicit NtIniFile(NtLayer& layer, uint32_t maxRecords = kMaxIniRecords);
    ~NtIniFile();
    NtIniFile(const NtIniFile&) = delete;
    NtIniFile& operator=(const NtIniFile&) = delete;

    // Copies the path and loads the file; the number of sections.
    int Create(const wchar_t* path);
    // Parses UTF-16 text as a loaded file would be (line joining, line ends, trimming).
    int LoadText(const wchar_t* text, uint32_t length);

    [[nodiscard]] int SectionCount() const { return m_sectionCount; }
    [[nodiscard]] int CurrentSection() const { return m_current; }
    [[nodiscard]] NtStatus LastStatus() const { return m_status; }
    [[nodiscard]] const wchar_t* Path() const { return m_path; }
    // False when the last load stopped before the end of the file (LastStatus
    // says why): the object then refuses to write the file back.
    [[nodiscard]] bool LoadedWhole() const { return !Failed(m_cut); }

    int FindSection(const wchar_t* name);
    int SelectSection(int index);
    // Finds and selects a section; -1 when absent.
    int SelectSection(const wchar_t* name);
    // Index of the existing or new section, which becomes current; -1 on failure.
    int AddSection(const wchar_t* name);

    // Characters copied from the key of the current section; *size becomes the
    // value's length plus one (a too small buffer copies nothing). A missing key
    // copies the default (at most 1024 characters) when one and a buffer are given.
    uint32_t ReadText(const wchar_t* key, const wchar_t* fallback, wchar_t* buffer, uint32_t* size);
    int32_t ReadNumber(const wchar_t* key, int32_t fallback);
    // Replaces the key's value in the current section or adds the key; its index, -1 on failure.
    int Set(const wchar_t* key, const wchar_t* value);
    int SetFormatted(const wchar_t* key, const wchar_t* format, ...);
    // A comment after the key of that index, or at kBelowSectionLine or
    // kAboveSectionLine of the section; one of no section (-1) ends the file.
    NtStatus AddComment(int section, int key, const wchar_t* text);

    // Rewrites the file in one piece; a rewrite larger than a load takes
    // (kIniMaxBytes) is not made: the file stays as it is (kFileTooLarge).
    NtStatus WriteBack();
    // The bytes WriteBack would write now (0 for an object without content).
    NtStatus RewriteBytes(int64_t* bytes);
    void Release();

  private:
    struct Section
    {
        wchar_t* name;
        int keys;
    };
    struct Key
    {
        wchar_t* name;
        wchar_t* value;
        int section;
    };
    struct Comment
    {
        wchar_t* text;
        int key;
        int section;
    };

    wchar_t* CopyString(const wchar_t* text, uint32_t bound = 0x7FFFFFFF);
    void FreeString(wchar_t*& text);
    NtStatus Grow(void** array, int count, int* capacity, size_t recordBytes);
    // The section index by name: open addressing over the folded names, kept at
    // most half full; rebuilt when the section array grows.
    NtStatus IndexSections(int capacity);
    void IndexSection(int section);
    int FindSectionLocked(const wchar_t* name) const;
    int FindKeyLocked(int section, const wchar_t* name) const;
    int AddSectionLocked(const wchar_t* name);
    int AddKeyLocked(int section, const wchar_t* name, const wchar_t* value);
    NtStatus AddCommentLocked(int section, int key, const wchar_t* text);
    int SetLocked(const wchar_t* key, const wchar_t* value);
    NtStatus LoadLocked();
    // The number of sections; a text that cannot be kept whole leaves none (m_cut says why).
    int ParseLocked(wchar_t* text, uint32_t length);
    // Where the rewrite puts a comment: after its key (the key's index), below
    // or above its section's line, or at the end (see WriteLocked).
    int CommentPlace(int comment) const;
    // The rewrite's text into out, or only counted when out is null; *length in characters.
    NtStatus ComposeLocked(wchar_t* out, uint64_t* length);
    NtStatus WriteLocked();
    void ReleaseLocked();

    NtLayer& m_layer;
    uint32_t m_maxRecords;
    LockSlot m_lock{};
    wchar_t* m_path = nullptr;
    NtStatus m_status = kSuccess;
    NtStatus m_cut = kSuccess; // why the last load stopped before the end of its text
    int m_current = -1;
    Section* m_sections = nullptr;
    int m_sectionCount = 0;
    int m_sectionCapacity = 0;
    int* m_sectionSlots = nullptr; // section index + 1, 0 for a free slot
    uint32_t m_slotCount = 0;
    Key* m_keys = nullptr;
    int m_keyCount = 0;
    int m_keyCapacity = 0;
    Comment* m_comments = nullptr;
    int m_commentCount = 0;
    int m_commentCapacity = 0;
};
} // namespace bootcompact
