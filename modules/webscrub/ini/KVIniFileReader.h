#pragma once
// One INI file in memory. It keeps every line it does not understand, every
// comment and the layout around included files, so that a file read and
// written back keeps its comments, its "$include" lines and its encoding.
//
//   CKVIniFileReader ini;
//   ini.Load(L"C:\\...\\profiles.ini");                    // a missing file is an empty content
//   ini.GetPrivateProfileString(L"Profile0", L"Path", L"", buffer, size);
//   ini.WritePrivateProfileString(L"General", L"StartWithLastProfile", L"1");
//   ini.Save(nullptr, IniEncoding::kNone, nullptr, false); // also done by the destructor
//
// Lines that are not key lines are kept as verbatim entries whose key is "#"
// and a counter. Entries that came from included files carry origin records
// ("#depth#name") and are never written into the including file: each
// directly included file is written back as its one directive line.
#include "foundation/text/KvString.h"
#include "modules/webscrub/ini/IniTextStore.h"
#include "modules/webscrub/ini/KvStringList.h"

#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace webscrub
{
class CKVIniFileReader
{
  public:
    class CBuffer
    {
      public:
        std::wstring text;
    };

    static constexpr int kIncludeStackPositions = 256;
    static constexpr int kShortStringCharacters = 260;

    CKVIniFileReader();
    // Saves a changed content, then frees it.
    virtual ~CKVIniFileReader();
    CKVIniFileReader(const CKVIniFileReader&) = delete;
    CKVIniFileReader& operator=(const CKVIniFileReader&) = delete;

    // Wide text (encoding UTF-16LE); nothing happens on a loaded reader.
    virtual bool LoadFromText(const wchar_t* text, int length);
    // Narrow text in the system code page.
    virtual bool LoadFromAnsiText(const char* text, int length);
    // A null path gives an empty loaded content; a missing file too.
    virtual bool Load(const wchar_t* path);
    [[nodiscard]] virtual bool IsLoaded() const { return m_loaded; }
    [[nodiscard]] virtual bool IsValid() const { return m_loaded; }
    [[nodiscard]] virtual const wchar_t* GetPath() const;
    [[nodiscard]] virtual const wchar_t* GetIncludeFolder() const;
    virtual bool Merge(const CKVIniFileReader& other);
    // Writes the content to its path (with titleSuffix after the file title);
    // encoding 0 keeps the content's own. False with nothing to write: the file then stays as it was.
    virtual bool Save(SECURITY_ATTRIBUTES* security, int encoding, const wchar_t* titleSuffix, bool force);
    [[nodiscard]] virtual int GetEncoding() const { return m_encoding; }
    virtual void GetStringShort(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, KvString& out);
    virtual void GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, KvString& out);
    virtual DWORD GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                          wchar_t* buffer, DWORD size);
    virtual int GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue);
    // 1 done (also: removing what is missing), 0 refused.
    virtual int WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    virtual DWORD GetPrivateProfileSectionNames(wchar_t* buffer, DWORD size);
    virtual DWORD GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, DWORD size);
    // A double-zero list of "key=value" lines.
    virtual bool WritePrivateProfileSection(const wchar_t* section, const wchar_t* text);
    virtual void SetUnquoteMode(BYTE mode) { m_unquote = mode; }

    [[nodiscard]] bool IsDirty() const { return m_dirty; }
    // Compared without regard to letter case; also a section without entries.
    [[nodiscard]] bool HasSection(const wchar_t* name) const { return m_loaded && name && m_sections.Find(name) >= 0; }
    // The text a save would write now; empty when there is nothing to write.
    [[nodiscard]] std::wstring ComposeText() const;

  protected:
    // For a shared content that must not be written (read-only, no file) and
    // for a content whose file was deleted: nothing is left to save.
    void MarkClean() { m_dirty = false; }
    // Clears all data and the loaded flag; the path it had.
    std::wstring TakePathAndClear();

  private:
    struct Origin
    {
        int depth = 0;
        std::wstring name;
    };
    // A line that repeats a key or a section header: kept where it stood,
    // in the section that holds it, under its "#" key.
    struct Echo
    {
        std::wstring holder;
        std::wstring key;
    };

    void ClearData();
    bool Parse(const std::wstring& text);
    bool ParseInto(const std::wstring& text);
    // The first occurrence of a key is the one changed: its repeated lines go,
    // and it is written where it first stood.
    void ClaimFirstOccurrence(const std::wstring& section, const wchar_t* key);
    void DropEchoes(const std::wstring& echoKey);
    [[nodiscard]] bool ReadInclude(const std::wstring& name, std::wstring& includePath) const;
    [[nodiscard]] std::wstring ComposeFlat() const;
    [[nodiscard]] std::wstring ComposeWithIncludes() const;
    [[nodiscard]] bool FindOrigin(const std::wstring& key, Origin& origin) const;
    void RemoveEntryOrigin(const wchar_t* section, CKvStringMap& entries, int position);
    void RemoveSectionWithOrigins(const wchar_t* section);
    CKvStringMap* AddSection(const wchar_t* name);
    [[nodiscard]] std::wstring Unquoted(const wchar_t* value) const;

    std::wstring m_path;
    std::wstring m_includeFolder;
    int m_encoding = IniEncoding::kNone;
    bool m_loaded = false;
    bool m_flatSave = false;
    bool m_dirty = false;
    SECURITY_ATTRIBUTES* m_security = nullptr;
    CKvStringMap m_headerLines;
    CKvStringObjMap<CKvStringMap> m_sections;
    CKvStringMap m_origins;
    // Lower-cased section name, or section "[]" key -> the lines repeating it.
    std::unordered_map<std::wstring, std::vector<Echo>> m_echoes;
    wchar_t m_scratch[kShortStringCharacters] = {};
    BYTE m_unquote = 1;
};
} // namespace webscrub
