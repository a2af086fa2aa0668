/*
 * Converts the announcement record to and from a small JSON object. FromJSON starts with an empty
 * record and fills in the members whose JSON type fits, while ToJSON writes its keys even when the
 * values are empty.
 */
#include "foundation/net/DeviceAnnouncement.h"

#include "foundation/text/TextConversion.h"

#include <json/json.h>

#include <clocale>
#include <locale.h>
#include <memory>

namespace
{
// The "C" locale for this thread while a text is read, so that numbers parse
// alike on every machine; other threads keep theirs.
class ThreadCLocale
{
  public:
    // Per-thread mode has to be on before setlocale runs, or the change would reach the whole
    // process. The destructor therefore restores the locale first and the mode last.
    ThreadCLocale() : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
    {
        const char* previous = setlocale(LC_ALL, nullptr);
        // Copied, because a later setlocale call may overwrite the string returned here.
        m_previous = previous ? previous : "C";
        setlocale(LC_ALL, "C");
    }
    ~ThreadCLocale()
    {
        setlocale(LC_ALL, m_previous.c_str());
        _configthreadlocale(m_mode);
    }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

  private:
    int m_mode;
    std::string m_previous;
};

KvString FromUtf8(const Json::Value& value)
{
    const CString text = Utf8ToText(value.asString());
    return KvString(text.GetString());
}

std::string ToUtf8(const KvString& text)
{
    return TextToUtf8(CString(text.GetString(), text.GetLength()));
}
} // namespace

DeviceAnnouncement DeviceAnnouncement::FromJSON(const std::string& text)
{
    DeviceAnnouncement record;
    const ThreadCLocale locale;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The object check has to precede the lookups, since jsoncpp does not accept a key lookup on
    // an array or a plain value. A missing key then yields a null value, which fails the type
    // tests below.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
        return record;
    if (root["mt"].isInt())
        record.messageType = root["mt"].asInt();
    if (root["did"].isString())
        record.deviceId = FromUtf8(root["did"]);
    if (root["dn"].isString())
        record.deviceName = FromUtf8(root["dn"]);
    if (root["dt"].isString())
        record.deviceType = FromUtf8(root["dt"]);
    return record;
}

std::string DeviceAnnouncement::ToJSON(const DeviceAnnouncement& record)
{
    Json::Value root(Json::objectValue);
    root["mt"] = record.messageType;
    root["dn"] = ToUtf8(record.deviceName);
    root["dt"] = ToUtf8(record.deviceType);
    root["did"] = ToUtf8(record.deviceId);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const CString text = Utf8ToText(Json::writeString(builder, root));
    return TextToAnsi(text);
}
