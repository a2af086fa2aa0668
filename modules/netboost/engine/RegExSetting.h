#pragma once
// CRegExSetting: a setting found in text files by a regular expression
// (ECMAScript, every match replaced). Per file it keeps exactly what an
// optimise replaced or added, so a reset gives each file its own bytes back:
// the replaced text literally, an appended line removed with its line feed, an
// inserted text turned back into the anchor it replaced. Nothing else in the
// file changes, and its encoding and line ends stay.
#include "modules/netboost/engine/FileSetting.h"
#include "modules/netboost/engine/SettingFiles.h"

#include <optional>
#include <regex>
#include <string>

namespace netboost
{
struct RegExFileRecord
{
    enum class Change
    {
        Replaced, // the matches were replaced; previous is the first match before
        Appended, // inserted was appended at the very end
        Inserted, // the add position's matches (anchor) became inserted
    };
    Change change = Change::Replaced;
    std::wstring previous;
    std::wstring inserted;
    std::wstring anchor;
    bool ansi = false; // the file was read in the ANSI code page (bytes that are no UTF-8)
};

class CRegExSetting : public CFileSetting<RegExFileRecord>
{
  public:
    explicit CRegExSetting(SimpleXMLElement* element);

    bool Check() override;
    KvString GetOptimalValue() override { return m_optimalValue; }
    int ReadCurrentValue(KvString& out, bool read) override;
    bool Optimize() override;
    bool Reset() override;
    const SettingFileSet& GetFiles() const { return m_files; }

  protected:
    bool ReadRecord(const SimpleXMLElement& element, RegExFileRecord& record) const override;
    void WriteRecord(const RegExFileRecord& record, SimpleXMLElement& element) const override;

  private:
    using Change = RegExFileRecord::Change;
    using FileRecord = RegExFileRecord;
    // The file's text after an optimise, and what to keep; false when nothing changes.
    bool PlanOptimize(const std::wstring& text, std::wstring& optimized, FileRecord& record) const;
    std::wstring Restored(const KvString& file, const std::wstring& text) const;

    KvString m_searchPattern;
    KvString m_replacePattern;
    KvString m_currentValuePattern;
    KvString m_optimalValue;
    KvString m_addPosition;
    KvString m_addContent;
    KvString m_previousValue;
    SettingFileSet m_files;
    std::optional<std::wregex> m_search;
    std::optional<std::wregex> m_addAt;
};
} // namespace netboost
