#pragma once
// CJsonSetting: a boolean member of JSON files (a browser's preferences, say),
// reached by the names of its path. Per file it keeps the member's own JSON
// text, or that it was missing and from which level the module added it, so a
// reset puts the member back as it was or removes what the module added.
// Files are written in jsoncpp's default styled form (tab indent).
#include "modules/netboost/engine/FileSetting.h"
#include "modules/netboost/engine/SettingFiles.h"

#include <string>
#include <vector>

namespace Json
{
class Value;
}

namespace netboost
{
struct JsonFileRecord
{
    int addedFrom = -1; // the first path level the module added; -1: the member was there
    std::string json;   // the member as it was, when it was there
};

class CJsonSetting : public CFileSetting<JsonFileRecord>
{
  public:
    explicit CJsonSetting(SimpleXMLElement* element);

    bool Check() override;
    KvString GetOptimalValue() override { return m_optimalValue; }
    int ReadCurrentValue(KvString& out, bool read) override;
    bool Optimize() override;
    bool Reset() override;

  protected:
    bool ReadRecord(const SimpleXMLElement& element, JsonFileRecord& record) const override;
    void WriteRecord(const JsonFileRecord& record, SimpleXMLElement& element) const override;

  private:
    using FileRecord = JsonFileRecord;
    const Json::Value* Walk(const Json::Value& document) const;
    // The document after the reset of one file; false when it cannot be put back.
    bool Restore(const KvString& file, Json::Value& document) const;

    KvString m_optimalValue;
    KvString m_previousValue;
    std::vector<std::string> m_jsonPath; // UTF-8, as the documents hold names
    SettingFileSet m_files;
};

// A document as the JSON settings write it: the builder's defaults.
std::string WriteJsonDocument(const Json::Value& document);
} // namespace netboost
