#pragma once
// CFirefoxSetting: one preference line of prefs.js in the profile Firefox
// starts with. It keeps the line as it was (or the exact text it appended), so
// a reset gives the line back or takes the added one out again, and no other
// byte of the file changes.
#include "modules/netboost/engine/FileSetting.h"
#include "modules/netboost/engine/FirefoxPrefs.h"
#include "modules/netboost/engine/SettingFiles.h"

namespace netboost
{
struct FirefoxFileRecord
{
    bool added = false;
    std::wstring original; // the line as it was, when it was there
    std::wstring appended; // the text appended, when the line was not there
    bool ansi = false;     // the file was read in the ANSI code page (bytes that are no UTF-8)
};

class CFirefoxSetting : public CFileSetting<FirefoxFileRecord>
{
  public:
    enum ValueKind : int
    {
        kUnknownKind = -1,
        kBool = 0,
        kInt = 1,
        kString = 2,
    };

    explicit CFirefoxSetting(SimpleXMLElement* element);

    bool Check() override;
    KvString GetOptimalValue() override { return m_optimalValue; }
    int ReadCurrentValue(KvString& out, bool read) override;
    bool Optimize() override;
    bool Reset() override;

    const KvString& GetPrefsPath() const { return m_prefsPath; }

  protected:
    bool ReadRecord(const SimpleXMLElement& element, FirefoxFileRecord& record) const override;
    void WriteRecord(const FirefoxFileRecord& record, SimpleXMLElement& element) const override;

  private:
    // The file's text and its lines; false when there is no file to read.
    // A reset reads the file as its optimise did (ansi).
    bool ReadLines(SettingFileText& text, std::vector<PrefsLine>& lines, bool ansi = false) const;
    // The first line of the setting, or lines.size().
    size_t FirstLine(const std::vector<PrefsLine>& lines) const;

    KvString m_settingName;
    KvString m_optimalValue;
    int m_valueKind = kUnknownKind;
    KvString m_previousValue;
    KvString m_prefsPath;
    KvString m_base;
    std::wstring m_prefix;
};
} // namespace netboost
