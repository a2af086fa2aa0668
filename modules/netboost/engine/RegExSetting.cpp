/*
 * Finds a setting in text files by a regular expression, judges it, rewrites it and puts the old
 * text back. Check tries the replacement on the first match and takes an unchanged result as
 * optimal; Optimize needs the finding it leaves. For each file Optimize plans whether to replace,
 * append or insert, has the records kept and then writes; Restored later undoes the kind of change
 * the record names. Patterns are compiled once, in the constructor. Matching can throw, so the
 * methods that run over the files catch that and log it.
 */
#include "modules/netboost/engine/RegExSetting.h"

#include "modules/netboost/engine/FileCaches.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>

namespace netboost
{
namespace
{
constexpr wchar_t kAppendAtEnd[] = L"$";

// An empty pattern and one that does not compile both give no expression, which has to be tested
// before matching. Catching the error here lets the constructor finish, so a bad pattern only
// disables its own setting.
std::optional<std::wregex> Compile(const KvString& pattern, const KvString& id)
{
    if (pattern.IsEmpty())
        return std::nullopt;
    try
    {
        return std::wregex(pattern.GetString(), std::regex_constants::ECMAScript);
    }
    catch (const std::regex_error& error)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"InternetTuning # CRegExSetting ##ERROR## %ls: pattern does not "
                           L"compile (%hs): %ls",
                           id.GetString(), error.what(), pattern.GetString());
        return std::nullopt;
    }
}

// Every match replaced by the text as it stands: no "$" is a format here.
std::wstring ReplaceLiterally(const std::wstring& text, const std::wregex& pattern, const std::wstring& with)
{
    std::wstring out;
    auto from = text.cbegin();
    // Copies the text between matches and puts the new text in place of each one: "a=1;a=2" with
    // the pattern a=\d and the text a=$1 becomes "a=$1;a=$1", where regex_replace would read $1 as
    // a group.
    for (std::wsregex_iterator it(text.cbegin(), text.cend(), pattern), end; it != end; ++it)
    {
        out.append(from, (*it)[0].first);
        out += with;
        from = (*it)[0].second;
    }
    out.append(from, text.cend());
    return out;
}

std::wstring ReplaceText(std::wstring text, const std::wstring& what, const std::wstring& with)
{
    // An empty search text is found at every position, so the loop would never end.
    if (what.empty())
        return text;
    // The search goes on behind the text just put in, so a replacement that holds the search text
    // is not replaced again: "a" by "aa" turns "aba" into "aabaa".
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

void LogException(const KvString& id, const char* what)
{
    CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CRegExSetting ##ERROR## %ls: %hs", id.GetString(), what);
}
} // namespace

CRegExSetting::CRegExSetting(SimpleXMLElement* element)
{
    Init(element);
    m_searchPattern = GetChildText(L"searchPattern");
    m_replacePattern = GetChildText(L"replacePattern");
    m_currentValuePattern = GetChildText(L"currentValuePattern");
    m_optimalValue = GetChildText(L"optimalValue");
    m_addPosition = GetChildText(L"addPosition");
    m_addContent = GetChildText(L"addContent");
    m_files = ReadFileSet(element != nullptr ? element->FindChild(L"path") : nullptr);
    m_search = Compile(m_searchPattern, m_id);
    if (!m_addPosition.IsEmpty() && m_addPosition.Compare(kAppendAtEnd) != 0)
        m_addAt = Compile(m_addPosition, m_id);
    ReadCurrentValue(m_currentValue, true);
}

bool CRegExSetting::Check()
{
    m_notOptimal = false;
    m_locked = false;
    m_unknown = false;
    if (!m_search)
        return false;
    bool unreached = !m_files.undecided.empty();
    try
    {
        bool settled = false;
        for (const KvString& file : m_files.files)
        {
            SettingFileText text;
            if (!TextFileCache::Lookup(m_files.base, file, text))
            {
                unreached = unreached || !IsMissingSettingFile(file);
                continue;
            }
            if (text.text.empty())
                continue;
            std::wsmatch match;
            const bool found = std::regex_search(text.text, match, *m_search);
            const std::wstring matched = found ? match.str(0) : std::wstring();
            // The replacement is applied to the match alone. With the pattern proxy=\d and the
            // replacement proxy=0, "proxy=1" becomes "proxy=0" and is noted, while "proxy=0" stays
            // the same and passes. The pattern therefore has to match without the text around it.
            if (found && std::regex_replace(matched, *m_search, m_replacePattern.GetString()) == matched)
                continue;
            const KvString held(matched.c_str());
            NoteNotOptimal(file, found ? &held : nullptr, m_previousValue, settled);
        }
    }
    catch (const std::exception& error)
    {
        LogException(m_id, error.what());
        // A finding from an earlier file is dropped as well, so Optimize does not act on a check
        // that broke off; the state becomes unknown instead.
        m_notOptimal = false;
        m_locked = false;
        unreached = true;
    }
    // What an optimise can change is known; otherwise a file not reached leaves the state open.
    m_unknown = !m_notOptimal && unreached;
    return m_notOptimal;
}

int CRegExSetting::ReadCurrentValue(KvString& out, bool read)
{
    if (!read)
        return m_readStatus;
    if (!m_search)
        return m_readStatus = kUnusable;
    try
    {
        for (const KvString& file : m_files.files)
        {
            SettingFileText text;
            std::wsmatch match;
            if (!TextFileCache::Lookup(m_files.base, file, text) || text.text.empty())
                m_readStatus = kUnusable;
            else if (!std::regex_search(text.text, match, *m_search))
                m_readStatus = kAbsent;
            else
            {
                // Applied to the match alone, the format cuts the value out of it: timeout=(\d+)
                // with $1 gives "30" for "timeout=30".
                out = std::regex_replace(match.str(0), *m_search, m_currentValuePattern.GetString()).c_str();
                m_readStatus = kRead;
            }
        }
    }
    catch (const std::exception& error)
    {
        LogException(m_id, error.what());
        m_readStatus = kUnusable;
    }
    return m_readStatus;
}

// Decides the change for one file, in this order: replace what the search pattern finds, else
// append, else insert at the add position. The caller must make sure m_search is set. False means
// there is nothing to do, either because no place was found or because the new text equals the
// old.
bool CRegExSetting::PlanOptimize(const std::wstring& text, std::wstring& optimized, FileRecord& record) const
{
    std::wsmatch match;
    if (std::regex_search(text, match, *m_search))
    {
        record.change = Change::Replaced;
        record.previous = match.str(0);
        optimized = std::regex_replace(text, *m_search, m_replacePattern.GetString());
    }
    else if (m_addPosition.Compare(kAppendAtEnd) == 0)
    {
        record.change = Change::Appended;
        record.previous = kEmptyMarker;
        record.inserted = std::wstring(m_addContent.GetString()) + L"\n";
        optimized = text + record.inserted;
    }
    else if (m_addAt && std::regex_search(text, match, *m_addAt))
    {
        record.change = Change::Inserted;
        record.previous = kEmptyMarker;
        record.anchor = match.str(0);
        // Expands the add content for this match just as regex_replace does below, so the record
        // holds the very text that lands in the file. With the anchor "[net]" and the content "$&
        // x=1" it is "[net] x=1", and Restored turns that back into "[net]".
        record.inserted = match.format(m_addContent.GetString());
        optimized = std::regex_replace(text, *m_addAt, m_addContent.GetString());
    }
    else
        return false;
    return optimized != text;
}

bool CRegExSetting::Optimize()
{
    if (!m_notOptimal || !m_search)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(TextFileCache::Lock());
    struct Planned
    {
        KvString file;
        SettingFileText text;
    };
    std::vector<Planned> planned;
    const auto keptBefore = m_kept;
    const KvString keptValueBefore = m_keptValue;
    try
    {
        for (const KvString& file : m_files.files)
        {
            TextFileCache::Refill(m_files.base, file);
            Planned plan{file, {}};
            FileRecord record;
            // A read-only file is left as it is: nothing is kept for it, so no reset is offered.
            if (IsReadOnlySettingFile(file) || !TextFileCache::Lookup(m_files.base, file, plan.text))
                continue;
            // A copy, because PlanOptimize compares its input with its output: given the same
            // string for both, it would see no change.
            const std::wstring original = plan.text.text;
            if (!PlanOptimize(original, plan.text.text, record))
                continue;
            record.ansi = plan.text.encoding == TextEncoding::Ansi;
            // A file optimised before and not reset since keeps what it held first.
            m_kept.emplace(file.GetString(), record);
            m_keptValue = record.previous.c_str();
            planned.push_back(std::move(plan));
        }
    }
    catch (const std::exception& error)
    {
        LogException(m_id, error.what());
        // No file has been written at this point, so bringing back the kept values undoes
        // everything.
        m_kept = keptBefore;
        m_keptValue = keptValueBefore;
        return false;
    }
    if (planned.empty())
        return false;
    if (!RecordOrRollBack(keptBefore, keptValueBefore))
        return false;
    bool written = false;
    std::vector<std::wstring> unwritten;
    for (const Planned& plan : planned)
    {
        written = WriteSettingFile(m_files.base, plan.file, plan.text);
        if (!written)
            unwritten.emplace_back(plan.file.GetString());
        TextFileCache::Refill(m_files.base, plan.file);
    }
    ForgetUnwritten(unwritten, keptBefore, keptValueBefore, L"CRegExSetting::Optimize");
    return written;
}

// Gives the text after a reset of one file, unchanged when there is nothing to put back. Reset
// takes an unchanged text as done and drops the record.
std::wstring CRegExSetting::Restored(const KvString& file, const std::wstring& text) const
{
    const auto found = m_kept.find(file.GetString());
    if (found == m_kept.end())
    {
        // Kept without its files (an older store): the single value goes back into every match.
        if (m_keptValue.IsEmpty() || !m_search)
            return text;
        // The marker stands for a setting that did not exist, so its matches are removed instead
        // of replaced.
        const bool absent = m_keptValue.Compare(kEmptyMarker) == 0;
        return ReplaceLiterally(text, *m_search, absent ? std::wstring() : m_keptValue.GetString());
    }
    const FileRecord& record = found->second;
    switch (record.change)
    {
    case Change::Replaced:
        // The search pattern has to match the optimised text too, or the old one has no place to
        // go back to. It is put in literally, as file content may hold a "$".
        return m_search ? ReplaceLiterally(text, *m_search, record.previous) : text;
    case Change::Appended: {
        // Searched from the end, because the content was appended and the same text may also stand
        // earlier. Lines added after it stay: in a file with the lines a, x=1 and b, where x=1 was
        // appended, a and b remain.
        const size_t at = text.rfind(record.inserted);
        if (at == std::wstring::npos)
            return text;
        return text.substr(0, at) + text.substr(at + record.inserted.size());
    }
    case Change::Inserted:
        return ReplaceText(text, record.inserted, record.anchor);
    }
    return text;
}

bool CRegExSetting::Reset()
{
    // A setting the module did not change leaves its files alone.
    if (!HasOriginalValue())
        return false;
    const std::lock_guard<std::recursive_mutex> lock(TextFileCache::Lock());
    const bool keptWithoutFiles = m_kept.empty();
    bool written = false;
    // A search that could not tell the setting's file may have missed one the value went into.
    bool everyFileBack = !m_files.files.empty() && m_files.undecided.empty();
    try
    {
        for (const KvString& file : m_files.files)
        {
            if (!ResetReaches(file, keptWithoutFiles))
                continue;
            TextFileCache::Refill(m_files.base, file);
            SettingFileText text;
            if (!TextFileCache::Lookup(m_files.base, file, text))
            {
                everyFileBack = false;
                continue;
            }
            // The optimise may have replaced the file's last bytes that were no UTF-8:
            // what it replaced goes back in the code page it was read in.
            const auto kept = m_kept.find(file.GetString());
            if (kept != m_kept.end() && kept->second.ansi)
                text = DecodeTextAsBefore(EncodeText(text), TextEncoding::Ansi);
            const std::wstring before = text.text;
            text.text = Restored(file, before);
            // This also covers a file from which the module's text has gone since: nothing is
            // written and its record is dropped.
            if (text.text == before)
            {
                m_kept.erase(file.GetString());
                continue;
            }
            written = WriteSettingFile(m_files.base, file, text);
            if (written)
                m_kept.erase(file.GetString());
            else
                everyFileBack = false;
            TextFileCache::Refill(m_files.base, file);
        }
    }
    catch (const std::exception& error)
    {
        LogException(m_id, error.what());
        everyFileBack = false;
    }
    FinishReset(keptWithoutFiles, everyFileBack, L"CRegExSetting::Reset");
    return written;
}

bool CRegExSetting::ReadRecord(const SimpleXMLElement& element, RegExFileRecord& record) const
{
    const CString change = element.GetAttribute(L"change");
    record.change = change == CString(L"appended")   ? Change::Appended
                    : change == CString(L"inserted") ? Change::Inserted
                                                     : Change::Replaced;
    record.ansi = element.GetAttribute(L"ansi") == CString(L"1");
    return TextOfHex(element.GetAttribute(L"previous").GetString(), record.previous) &&
           TextOfHex(element.GetAttribute(L"inserted").GetString(), record.inserted) &&
           TextOfHex(element.GetAttribute(L"anchor").GetString(), record.anchor);
}

void CRegExSetting::WriteRecord(const RegExFileRecord& record, SimpleXMLElement& element) const
{
    // These words must match the ones ReadRecord compares with, since it takes any other as a
    // replacement.
    element.SetAttribute(L"change", record.change == Change::Appended   ? L"appended"
                                    : record.change == Change::Inserted ? L"inserted"
                                                                        : L"replaced");
    element.SetAttribute(L"previous", CString(HexOfText(record.previous).GetString()));
    element.SetAttribute(L"inserted", CString(HexOfText(record.inserted).GetString()));
    element.SetAttribute(L"anchor", CString(HexOfText(record.anchor).GetString()));
    // Only where it matters, so the records of every other file stay as they were.
    if (record.ansi)
        element.SetAttribute(L"ansi", L"1");
}
} // namespace netboost
