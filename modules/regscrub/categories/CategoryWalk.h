#pragma once
// The frame every scan category shares: the start and stop log lines, the
// category's backup file in the backup modes, the counters, the cleaning-age
// question and what the mode does with each problem. Every mode that deletes
// exports first, and only what reached the backup file is deleted.
#include "modules/common/regbackup/RegBackup.h"
#include "modules/regscrub/categories/RegistryLocations.h"
#include "modules/regscrub/categories/ScanCategories.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace regscrub
{

class RegCleanerEngine;

class CategoryWalk
{
  public:
    CategoryWalk(RegCleanerEngine& engine, const wchar_t* name);
    ~CategoryWalk();
    CategoryWalk(const CategoryWalk&) = delete;
    CategoryWalk& operator=(const CategoryWalk&) = delete;

    // false: nothing to walk (aborted or an unknown mode).
    [[nodiscard]] bool Begin();
    [[nodiscard]] CategoryOutcome End();

    [[nodiscard]] bool Counting() const;
    [[nodiscard]] bool Aborted() const;
    [[nodiscard]] RegLocation Map(const RootRow& row) const;
    void AddToKeyCount(DWORD entries) { m_keyCount += static_cast<int>(entries); }
    void Scanned() { ++m_scanned; }
    void Progress();
    [[nodiscard]] int Problems() const { return m_problems; }

    // The cleaning-age rule and the black list: true when the candidate is
    // to be left alone. A key is left alone also for a listed entry below it.
    [[nodiscard]] bool LeaveAlone(HKEY root, const std::wstring& key, const wchar_t* value) const;
    // Whether the black list names something below key.
    [[nodiscard]] bool ListedInside(HKEY root, const std::wstring& key) const;
    // Counts the problem and acts on it as the mode says. opened may be null
    // (the key is then opened with write rights to delete the value).
    void KeyProblem(HKEY root, const std::wstring& key, REGSAM rights);
    void ValueProblem(HKEY root, const std::wstring& key, HKEY opened, const wchar_t* name, const void* data,
                      DWORD bytes, DWORD type);

    // True when the previous full log line of this run named the same row,
    // so the root can be left out; remembers the row.
    bool SameRootAsLastLog(size_t row);
    [[nodiscard]] RegCleanerEngine& Engine() const { return m_engine; }

  private:
    [[nodiscard]] bool Deletes() const;
    [[nodiscard]] bool BacksUp() const;
    [[nodiscard]] bool Backed(bool written);
    void DeleteKey(HKEY root, const std::wstring& key, REGSAM rights);
    void DeleteValue(HKEY root, const std::wstring& key, HKEY opened, const wchar_t* name);

    static constexpr size_t kNoRowLogged = 28;

    RegCleanerEngine& m_engine;
    const wchar_t* m_name;
    int m_mode;
    int m_problems = 0;
    int m_deleted = 0;
    int m_partlyDeleted = 0;
    int m_scanned = 0;
    int m_keyCount = 0;
    size_t m_lastLoggedRow = kNoRowLogged;
    DWORD m_startTick = 0;
    std::unique_ptr<RegFileWriter> m_backup;
    bool m_backupFailed = false;
};

// Sub-key names of an opened key from the highest index down, while the
// walk is not aborted. Entries deleted on the way leave the lower indexes valid.
template <typename Visit>
void ForEachSubKeyDown(CategoryWalk& walk, HKEY key, DWORD count, size_t maxNameChars, Visit visit)
{
    std::vector<wchar_t> name(maxNameChars + 1, L'\0');
    for (DWORD index = count; index-- > 0 && !walk.Aborted();)
    {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        {
            visit(std::wstring(name.data(), length));
        }
    }
}

// Values of an opened key from the highest index down: name, type, data and
// its size. Longer names or data than the buffers hold are skipped.
template <typename Visit>
void ForEachValueDown(CategoryWalk& walk, HKEY key, DWORD count, size_t maxNameChars, size_t maxDataBytes, Visit visit)
{
    std::vector<wchar_t> name(maxNameChars + 1, L'\0');
    // Two zero characters behind the data: string data without a terminator still ends.
    std::vector<BYTE> data(maxDataBytes + 2 * sizeof(wchar_t), 0);
    for (DWORD index = count; index-- > 0 && !walk.Aborted();)
    {
        DWORD length = static_cast<DWORD>(name.size());
        DWORD bytes = static_cast<DWORD>(maxDataBytes);
        DWORD type = 0;
        if (RegEnumValueW(key, index, name.data(), &length, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS)
        {
            continue;
        }
        data[bytes] = 0;
        data[bytes + 1] = 0;
        data[bytes + 2] = 0;
        data[bytes + 3] = 0;
        visit(name.data(), type, data.data(), bytes);
    }
}

} // namespace regscrub
