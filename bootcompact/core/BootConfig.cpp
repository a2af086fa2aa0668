/*
 * Reads and updates the boot configuration held in an NtIniFile, turning its text into mode
 * numbers, display texts, a log path, a session identifier and hive entries. These functions share
 * the file's single selected section: SetMode, ReadSessionId and HiveScan select the one they need
 * and leave it selected, while LookupText puts the caller's section back. A caller that reads a
 * key directly must therefore select its section first. HiveScan keeps its position between calls,
 * so one object serves one walk.
 */
#include "bootcompact/core/BootConfig.h"

#include "bootcompact/core/Text.h"

namespace bootcompact
{
namespace
{
// The order must follow BootMode, because the array index is the mode number minus one:
// kModeNames[6] is "SkipAll", mode 7.
const wchar_t* const kModeNames[kModeCount] = {L"RegCompact",   L"VorEvurez",  L"PageOptimize", L"PageDefrag",
                                               L"RegBackup",    L"RegRestore", L"SkipAll",      L"BootFailTest",
                                               L"BootFailSkip", L"AbortSkip"};

struct DefaultEntry
{
    const wchar_t* key;
    const wchar_t* text;
};
const DefaultEntry kDefaults[] = {
    {L"IDR_DEFRAG_EXE_START_MESSAGE", L"Start Registry Defrag, press ENTER to start or ESC to abort."},
    {L"IDR_DEFRAG_EXE_OPTIMIZE_KEY", L"Optimize registry data."},
    {L"IDR_DEFRAG_EXE_DEFRAGMENT_KEY", L"Defragment registry data."},
    {L"IDR_DEFRAG_EXE_OPTIMIZE_FILE", L"Optimize pagefile."},
    {L"IDR_DEFRAG_EXE_DEFRAGMENT_FILE", L"Defragment pagefile."},
    {L"IDR_DEFRAG_EXE_BACKUP", L"Data backup is performed."},
    {L"IDR_DEFRAG_EXE_RESTORE", L"Data restore is performed."},
    {L"IDR_DEFRAG_EXE_MEASURING", L"Determining data size is performed."},
    {L"IDR_DEFRAG_EXE_THREAD_HUNG", L"Error, the task has reached its time limit."},
    {L"IDR_DEFRAG_EXE_THREAD_SUCCESS", L"The task was completed successfully."},
    {L"IDR_DEFRAG_EXE_THREAD_ERROR", L"The task could not be started."},
    {L"IDR_DEFRAG_EXE_COMPLETE", L"Operation complete."},
    {L"IDR_DEFRAG_EXE_ABORT", L"Abort."},
    {L"IDR_DEFRAG_EXE_RESTART", L"Reboot will be performed."},
    {L"IDR_DEFRAG_EXE_LOAD_OS", L"Operating system will be loaded."},
};

constexpr wchar_t kConfigExtension[] = L".cfg";
constexpr wchar_t kFallbackLog[] = L"%SYSTEMROOT%\\Bootcompact.log";
} // namespace

int ModeNumber(const wchar_t* name)
{
    for (int i = 0; i < kModeCount; ++i)
    {
        // A null name matches nothing and ends as kModeUnknown.
        if (name && TextEqualNoCase(name, kModeNames[i]))
            return i + 1;
    }
    return kModeUnknown;
}

const wchar_t* ModeName(int mode)
{
    return mode >= 1 && mode <= kModeCount ? kModeNames[mode - 1] : nullptr;
}

bool SetMode(NtIniFile& ini, NtLogfile& log, const wchar_t* mode)
{
    // Set runs only once Session is selected, so the key cannot land in another section.
    if (ini.SelectSection(kSessionSection) < 0 || ini.Set(L"Mode", mode) < 0)
    {
        log.Line(3, "Error 0x%08X in SetMode(%ls)", static_cast<uint32_t>(ini.LastStatus()), mode);
        return false;
    }
    log.Line(12, "SetMode(%ls)", mode);
    return true;
}

const wchar_t* DefaultText(const wchar_t* key)
{
    for (const DefaultEntry& entry : kDefaults)
    {
        if (TextEqualNoCase(entry.key, key))
            return entry.text;
    }
    return L"";
}

uint32_t LookupText(NtIniFile* ini, const wchar_t* key, wchar_t* out, uint32_t capacity)
{
    if (ini)
    {
        // The lookup moves the selected section, so the caller's is remembered here and put back
        // before either return.
        const int current = ini->CurrentSection();
        uint32_t size = capacity;
        uint32_t copied = 0;
        if (ini->SelectSection(kTranslationSection) >= 0)
            copied = ini->ReadText(key, nullptr, out, &size);
        if (current >= 0)
            (void)ini->SelectSection(current);
        if (copied > 0)
            return copied;
    }
    return TextCopy(out, capacity, DefaultText(key));
}

bool LogPathFor(NtLayer& layer, const wchar_t* configPath, wchar_t* out, uint32_t capacity)
{
    // With "C:\x\boot.cfg" the match is at 9, so "C:\x\boot" is kept and ".log" added. A match at
    // 0 would leave no name and takes the fallback.
    const int extension = FindNoCase(configPath, kConfigExtension);
    if (extension > 0)
    {
        TextCopy(out, capacity, configPath, static_cast<uint32_t>(extension));
        // A length of capacity - 1 fills the buffer and may be a cut path, so it is refused.
        return TextAppend(out, capacity, L".log") < capacity - 1;
    }
    return layer.ExpandEnvironment(kFallbackLog, out, capacity) > 0;
}

bool ReadSessionId(NtIniFile& ini, wchar_t* out, uint32_t capacity)
{
    if (ini.SelectSection(kSessionSection) < 0)
        return false;
    wchar_t value[kSessionIdChars + 1];
    uint32_t size = kSessionIdChars + 1;
    if (ini.ReadText(L"SessionID", nullptr, value, &size) == 0)
        return false;
    return TextCopy(out, capacity, value) > 0;
}

bool HiveScan::Next(HiveEntry* entry)
{
    // Misses add up over the whole walk and a find does not reset them: with only 00, 02 and 04
    // present, 01, 03, 05, 06 and 07 are the five misses and 08 is not read.
    while (m_index < kHiveIndexes && m_missing < kHiveMissingLimit)
    {
        const int index = m_index++;
        // Selected again for each index, since the caller may have used another section after the
        // last entry.
        if (m_ini.SelectSection(kHiveFilesSection) < 0)
            return false;
        wchar_t name[32];
        FormatText(name, 32, L"FileName%02d", index);
        uint32_t size = kHivePathChars;
        const bool hasFile = m_ini.ReadText(name, nullptr, entry->fileName, &size) > 0;
        FormatText(name, 32, L"KeyName%02d", index);
        size = kHivePathChars;
        entry->hasKeyName = m_ini.ReadText(name, nullptr, entry->keyName, &size) > 0;
        // Callers reuse the entry, so no key name of an earlier index may stay in it.
        if (!entry->hasKeyName)
            entry->keyName[0] = 0;
        if (!hasFile || (m_needKeyName && !entry->hasKeyName))
        {
            ++m_missing;
            continue;
        }
        entry->index = index;
        return true;
    }
    return false;
}

int HiveScan::Count(NtIniFile& ini, bool needKeyName)
{
    // A scan of its own starts at index 0 and leaves the counters of a walk in progress alone.
    HiveScan scan(ini, needKeyName);
    HiveEntry entry;
    int count = 0;
    while (scan.Next(&entry))
        ++count;
    return count;
}
} // namespace bootcompact
