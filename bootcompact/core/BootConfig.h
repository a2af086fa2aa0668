#pragma once
// The boot compaction configuration file as Bootcompact reads it: the ten
// modes, SetMode, the Translation texts with their defaults, where the log
// goes, the session identifier and the scan of the HiveFiles indexes.
#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/core/NtLogfile.h"

namespace bootcompact
{
enum BootMode
{
    kModeUnknown = 0,
    kModeRegCompact = 1,
    kModeVorEvurez = 2,
    kModePageOptimize = 3,
    kModePageDefrag = 4,
    kModeRegBackup = 5,
    kModeRegRestore = 6,
    kModeSkipAll = 7,
    kModeBootFailTest = 8,
    kModeBootFailSkip = 9,
    kModeAbortSkip = 10,
};
constexpr int kModeCount = 10;

// The mode's number for a name, compared without regard to case; 0 when unknown.
int ModeNumber(const wchar_t* name);
// The name of mode 1 to 10; null otherwise.
const wchar_t* ModeName(int mode);

constexpr wchar_t kSessionSection[] = L"Session";
constexpr wchar_t kHiveFilesSection[] = L"HiveFiles";
constexpr wchar_t kTranslationSection[] = L"Translation";

// Selects Session and sets Mode, with its log line.
bool SetMode(NtIniFile& ini, NtLogfile& log, const wchar_t* mode);

// The default of a Translation key; empty when it has none.
const wchar_t* DefaultText(const wchar_t* key);
// The stored text of a Translation key when it exists and fits the capacity,
// else the default; the file's current section is kept.
uint32_t LookupText(NtIniFile* ini, const wchar_t* key, wchar_t* out, uint32_t capacity = 1024);

// The log beside the file: its path up to the first ".cfg" followed by ".log",
// else %SYSTEMROOT%\Bootcompact.log.
bool LogPathFor(NtLayer& layer, const wchar_t* configPath, wchar_t* out, uint32_t capacity);

constexpr uint32_t kSessionIdChars = 127;
// SessionID of Session (the section stays selected); false when absent, empty or too long.
bool ReadSessionId(NtIniFile& ini, wchar_t* out, uint32_t capacity);

constexpr int kHiveIndexes = 128;
constexpr int kHiveMissingLimit = 5;
constexpr uint32_t kHivePathChars = 1024;

struct HiveEntry
{
    int index;
    wchar_t fileName[kHivePathChars];
    wchar_t keyName[kHivePathChars];
    bool hasKeyName;
};

// Walks the HiveFiles indexes 00 to 127 and stops at the fifth missing one. An
// index is missing without a file value (empty or over 1023 characters counts
// as absent) and, when the key name is needed, without a key name too.
class HiveScan
{
  public:
    HiveScan(NtIniFile& ini, bool needKeyName) : m_ini(ini), m_needKeyName(needKeyName) {}
    bool Next(HiveEntry* entry);
    // The number of entries a full walk finds.
    static int Count(NtIniFile& ini, bool needKeyName);

  private:
    NtIniFile& m_ini;
    bool m_needKeyName;
    int m_index = 0;
    int m_missing = 0;
};
} // namespace bootcompact
