/*
 * Checks one boolean member in a set of JSON files, sets it to the optimal value and puts the old
 * one back. The constructor takes the member's path and the files from the setting's element;
 * Check must run before Optimize, which does nothing without a finding. Optimize works in two
 * passes: it changes copies of the documents, has the old values recorded, and only then writes
 * files. Reset goes through the files again, and a file's record is erased once its document is
 * back. Both hold the cache's lock from the first lookup to the last write.
 */
#include "modules/netboost/engine/JsonSetting.h"

#include "modules/netboost/engine/FileCaches.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <json/json.h>

#include <cwchar>
#include <memory>

namespace netboost
{
namespace
{

std::string Utf8Of(const wchar_t* text)
{
    // The length counts the closing zero because -1 is passed, so "abc" gives 4 and a string of 3;
    // a failed conversion gives 0 and an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 1 ? length - 1 : 0, '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

KvString TextOfUtf8(const std::string& bytes)
{
    return KvString(bytes.c_str(), KvCodePage{CP_UTF8});
}

// "true"/"false" for a boolean, the text of a string, empty for anything else.
KvString ValueText(const Json::Value& value)
{
    if (value.isBool())
        return value.asBool() ? L"true" : L"false";
    if (value.isString())
        return TextOfUtf8(value.asString());
    return {};
}

bool ParseMember(const std::string& json, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(json.data(), json.data() + json.size(), &value, &errors);
}

// A file keeps its UTF-8 mark: whatever wrote it that way reads it that way.
std::string AsTheFileWas(const KvString& file, const std::string& bytes)
{
    return JsonFileCache::HasUtf8Mark(file) ? std::string(kUtf8Mark) + bytes : bytes;
}

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}
} // namespace

std::string WriteJsonDocument(const Json::Value& document)
{
    // Optimize and Reset also compare documents in this form, so a file that differs from it only
    // in spacing or line breaks does not count as changed.
    return Json::writeString(Json::StreamWriterBuilder(), document);
}

CJsonSetting::CJsonSetting(SimpleXMLElement* element)
{
    Init(element);
    m_optimalValue = GetChildText(L"optimalValue");
    // Each step is looked up inside the one before, so nested elements give the path from the
    // outermost name to the member itself.
    for (SimpleXMLElement* step = element != nullptr ? element->FindChild(L"jsonPath") : nullptr; step != nullptr;
         step = step->FindChild(L"jsonPath"))
        m_jsonPath.push_back(Utf8Of(step->GetAttribute(L"name").GetString()));
    m_files = ReadFileSet(element != nullptr ? element->FindChild(L"path") : nullptr);
    ReadCurrentValue(m_currentValue, true);
}

// Follows the path without adding to the document and returns a pointer into it, so the document
// must outlive the result. A null value at the end counts as absent, just as a missing name or a
// parent that is no object does.
const Json::Value* CJsonSetting::Walk(const Json::Value& document) const
{
    const Json::Value* at = &document;
    for (const std::string& name : m_jsonPath)
    {
        if (!at->isObject() || !at->isMember(name))
            return nullptr;
        at = &(*at)[name];
    }
    return at->isNull() ? nullptr : at;
}

bool CJsonSetting::Check()
{
    m_notOptimal = false;
    m_locked = false;
    bool settled = false;
    bool unreached = !m_files.undecided.empty();
    for (const KvString& file : m_files.files)
    {
        const Json::Value document = JsonFileCache::Lookup(m_files.base, file);
        if (document.isNull())
        {
            // A file there that could not be read or parsed says nothing of the setting.
            unreached = unreached || !IsMissingSettingFile(file);
            continue;
        }
        const Json::Value* member = Walk(document);
        const KvString text = member != nullptr ? ValueText(*member) : KvString();
        // The comparison ignores case, and a member holding the string "true" passes like the
        // boolean. A missing member is noted as not optimal.
        if (member != nullptr && text.CompareNoCase(m_optimalValue.GetString()) == 0)
            continue;
        NoteNotOptimal(file, member != nullptr ? &text : nullptr, m_previousValue, settled);
    }
    m_unknown = !m_notOptimal && unreached;
    return m_notOptimal;
}

// Later files overwrite what earlier ones gave: with "true" in the first and no such member in the
// second, out is "true" while the status is kAbsent. A member that is neither boolean nor string
// gives kRead but leaves out as it was.
int CJsonSetting::ReadCurrentValue(KvString& out, bool read)
{
    if (!read)
        return m_readStatus;
    for (const KvString& file : m_files.files)
    {
        const Json::Value document = JsonFileCache::Lookup(m_files.base, file);
        if (document.isNull())
        {
            m_readStatus = kUnusable;
            continue;
        }
        const Json::Value* member = Walk(document);
        if (member == nullptr)
        {
            m_readStatus = kAbsent;
            continue;
        }
        if (member->isBool() || member->isString())
            out = ValueText(*member);
        m_readStatus = kRead;
    }
    return m_readStatus;
}

bool CJsonSetting::Optimize()
{
    // An empty path would lead to the document itself, and the whole file would become a single
    // boolean.
    if (!m_notOptimal || m_jsonPath.empty())
        return false;
    // Only a boolean is ever written: any other optimal value leaves the files as they are.
    const bool isTrue = m_optimalValue.CompareNoCase(L"true") == 0;
    if (!isTrue && m_optimalValue.CompareNoCase(L"false") != 0)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(JsonFileCache::Lock());
    struct Planned
    {
        KvString file;
        std::string bytes;
    };
    // Nothing is written while planning, since the old values of all planned files have to be
    // recorded before the first one changes.
    std::vector<Planned> planned;
    const auto keptBefore = m_kept;
    const KvString keptValueBefore = m_keptValue;
    for (const KvString& file : m_files.files)
    {
        // A read-only file is left as it is: nothing is kept for it, so no reset is offered.
        if (IsReadOnlySettingFile(file))
            continue;
        JsonFileCache::Refill(m_files.base, file);
        Json::Value document = JsonFileCache::Lookup(m_files.base, file);
        if (document.isNull())
            continue;
        const std::string before = WriteJsonDocument(document);
        FileRecord record;
        Json::Value* at = &document;
        bool reachable = true;
        // Walks down and creates what is missing. With the path a, b, c and the document {"a":{}},
        // b is absent at i = 1, so addedFrom becomes 1; at i = 2 the new b is null and turns into
        // an object, then c is added. addedFrom stays 1, because only the first added level is
        // noted.
        for (size_t i = 0; i < m_jsonPath.size() && reachable; ++i)
        {
            if (at->isNull())
                *at = Json::Value(Json::objectValue);
            reachable = at->isObject();
            if (!reachable)
                break;
            if (record.addedFrom < 0 && !at->isMember(m_jsonPath[i]))
                record.addedFrom = static_cast<int>(i);
            at = &(*at)[m_jsonPath[i]];
        }
        if (!reachable)
        {
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"InternetTuning # CJsonSetting ## %ls: the path in %ls passes "
                               L"a value that is no object, left alone",
                               m_id.GetString(), file.GetString());
            continue;
        }
        if (record.addedFrom < 0)
            record.json = CompactJson(*at);
        *at = Json::Value(isTrue);
        Planned plan{file, WriteJsonDocument(document)};
        if (plan.bytes == before)
            continue;
        // emplace leaves an existing record alone, so a second optimise without a reset in between
        // does not replace the first value with the module's own.
        m_kept.emplace(file.GetString(), record);
        // The single value beside the files, as older readers take it: the text of a
        // boolean or string, the JSON text of anything else.
        Json::Value previous;
        m_keptValue = record.addedFrom >= 0 ? KvString(kEmptyMarker)
                      : ParseMember(record.json, previous) && (previous.isBool() || previous.isString())
                          ? ValueText(previous)
                          : TextOfUtf8(record.json);
        planned.push_back(std::move(plan));
    }
    if (planned.empty())
        return false;
    if (!RecordOrRollBack(keptBefore, keptValueBefore))
        return false;
    bool written = false;
    std::vector<std::wstring> unwritten;
    for (const Planned& plan : planned)
    {
        written = WriteSettingFileBytes(m_files.base, plan.file, AsTheFileWas(plan.file, plan.bytes));
        if (!written)
            unwritten.emplace_back(plan.file.GetString());
        JsonFileCache::Refill(m_files.base, plan.file);
    }
    ForgetUnwritten(unwritten, keptBefore, keptValueBefore, L"CJsonSetting::Optimize");
    return written;
}

// The file's own record comes first; without one, the single kept value is used, where the marker
// means the member was absent and true or false is the old value. Any other kept text gives false
// and leaves the document as it is.
bool CJsonSetting::Restore(const KvString& file, Json::Value& document) const
{
    const auto found = m_kept.find(file.GetString());
    FileRecord record;
    if (found != m_kept.end())
        record = found->second;
    else if (m_keptValue.Compare(kEmptyMarker) == 0)
        record.addedFrom = static_cast<int>(m_jsonPath.size()) - 1; // an older store: the member goes
    else if (m_keptValue.CompareNoCase(L"true") == 0 || m_keptValue.CompareNoCase(L"false") == 0)
        record.json = m_keptValue.CompareNoCase(L"true") == 0 ? "true" : "false";
    else
        return false;

    Json::Value* at = &document;
    // The number of names to walk through before the one to remove or set. For a, b, c with
    // addedFrom 1 it is 1: a is entered and b goes, with c inside it. With addedFrom -1 it is 2: a
    // and b are entered and c gets its old value. An empty path would wrap around here, which is
    // why Reset turns it away first.
    const size_t parents = record.addedFrom >= 0 ? static_cast<size_t>(record.addedFrom) : m_jsonPath.size() - 1;
    for (size_t i = 0; i < parents; ++i)
    {
        if (!at->isObject() || !at->isMember(m_jsonPath[i]))
            return false;
        at = &(*at)[m_jsonPath[i]];
    }
    if (!at->isObject())
        return false;
    const std::string& last = m_jsonPath[parents];
    if (record.addedFrom >= 0)
    {
        // Removing a name that is already gone does nothing and still counts as put back.
        at->removeMember(last);
        return true;
    }
    Json::Value previous;
    if (!ParseMember(record.json, previous))
        return false;
    (*at)[last] = previous;
    return true;
}

bool CJsonSetting::Reset()
{
    if (!HasOriginalValue() || m_jsonPath.empty())
        return false;
    const std::lock_guard<std::recursive_mutex> lock(JsonFileCache::Lock());
    // Taken before the loop, which empties m_kept as files are put back.
    const bool keptWithoutFiles = m_kept.empty();
    bool written = false;
    // A search that could not tell the setting's file may have missed one the value went into.
    bool everyFileBack = !m_files.files.empty() && m_files.undecided.empty();
    for (const KvString& file : m_files.files)
    {
        if (!ResetReaches(file, keptWithoutFiles))
            continue;
        JsonFileCache::Refill(m_files.base, file);
        Json::Value document = JsonFileCache::Lookup(m_files.base, file);
        const std::string before = document.isNull() ? std::string() : WriteJsonDocument(document);
        if (document.isNull() || !Restore(file, document))
        {
            everyFileBack = false;
            continue;
        }
        const std::string after = WriteJsonDocument(document);
        // A document that already is as it was needs no write, and its record can go too.
        bool back = after == before;
        if (!back)
        {
            back = written = WriteSettingFileBytes(m_files.base, file, AsTheFileWas(file, after));
            JsonFileCache::Refill(m_files.base, file);
        }
        if (back)
            m_kept.erase(file.GetString());
        else
            everyFileBack = false;
    }
    FinishReset(keptWithoutFiles, everyFileBack, L"CJsonSetting::Reset");
    return written;
}

bool CJsonSetting::ReadRecord(const SimpleXMLElement& element, JsonFileRecord& record) const
{
    record.addedFrom = static_cast<int>(std::wcstol(element.GetAttribute(L"addedFrom").GetString(), nullptr, 10));
    std::wstring json;
    // The level must lie inside the path, as Restore uses it as an index: for three names, -1 to 2
    // pass and 3 is refused.
    if (record.addedFrom < -1 || record.addedFrom >= static_cast<int>(m_jsonPath.size()) ||
        !TextOfHex(element.GetAttribute(L"json").GetString(), json))
        return false;
    record.json = Utf8Of(json.c_str());
    return true;
}

void CJsonSetting::WriteRecord(const JsonFileRecord& record, SimpleXMLElement& element) const
{
    element.SetAttribute(L"addedFrom", CString(std::to_wstring(record.addedFrom).c_str()));
    element.SetAttribute(L"json", CString(HexOfText(std::wstring(TextOfUtf8(record.json).GetString())).GetString()));
}
} // namespace netboost
