#pragma once
// Values written into an ini file the way the system's profile calls write
// them, but through the one writer (paths/FileReplace): the file is read,
// changed in memory and replaced whole, never written through a link, and a
// file below the shared data folder only through the door.
//
//   IniFileWrite ini(L"C:\\...\\Heatwatch.cfg");
//   ini.Set(L"Statistics", L"LastAvgValue", L"41000");
//   ini.RemoveSection(L"Old");
//   if (!ini.Save()) ... traced, the file is as it was
//
// The file keeps its encoding (UTF-16 with its byte-order mark, UTF-8 with
// one, else the system's code page); a new file is written in the code page
// unless a value needs UTF-16.
#include <string>
#include <vector>

class IniFileWrite
{
  public:
    explicit IniFileWrite(std::wstring path) : m_path(std::move(path)) {}

    void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void Remove(const std::wstring& section, const std::wstring& key);
    void RemoveSection(const std::wstring& section);
    // True when the file holds every change afterwards (none made: true).
    [[nodiscard]] bool Save();

  private:
    struct Change
    {
        std::wstring section;
        std::wstring key; // empty: the whole section
        std::wstring value;
        bool remove = false;
    };
    std::wstring m_path;
    std::vector<Change> m_changes;
};

// The text with one change made as the profile calls make it: a key's line
// replaced, or added after the last line of its section, or a new section at
// the end; value null removes the key, key null the whole section. Names
// match whatever their case and the blanks around them.
[[nodiscard]] std::wstring EditIniText(const std::wstring& text, const std::wstring& section, const wchar_t* key,
                                       const wchar_t* value);
