/*
 * Handles one user_pref line of the chosen profile's prefs.js. The constructor works out the path
 * and the line prefix that the other methods search for. Check compares the value in the file with
 * the optimal one and sets the flags; Optimize acts only on those flags, so a Check must come
 * first. Optimize puts the old line, or the text it is about to append, into m_kept under the
 * file's path before it writes, and Reset uses that record to undo the change.
 */
#include "modules/netboost/engine/FirefoxSetting.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>

namespace netboost
{
namespace
{
constexpr int kRoamingFolder = 26;
constexpr int kUserFolder = 40;
constexpr wchar_t kFirefoxBelowRoaming[] = L"Mozilla\\Firefox\\";
} // namespace

// An early return or a refused profile leaves m_prefsPath empty. ReadLines then fails,
// ReadCurrentValue gives kUnusable and Check sets no flag, so such a setting is never changed.
CFirefoxSetting::CFirefoxSetting(SimpleXMLElement* element)
{
    Init(element);
    m_settingName = GetChildText(L"settingName");
    m_optimalValue = GetChildText(L"optimalValue");
    SimpleXMLElement* optimal = element != nullptr ? element->FindChild(L"optimalValue") : nullptr;
    const CString kind = optimal != nullptr ? optimal->GetAttribute(L"type") : CString();
    // Compared without regard to case. A missing element or type ends as kUnknownKind, with which
    // Optimize can still replace a value that is there but cannot add a line.
    m_valueKind = _wcsicmp(kind.GetString(), L"bool") == 0     ? kBool
                  : _wcsicmp(kind.GetString(), L"int") == 0    ? kInt
                  : _wcsicmp(kind.GetString(), L"string") == 0 ? kString
                                                               : kUnknownKind;
    m_prefix = PrefPrefix(m_settingName.GetString());

    const KvString roaming = ResolveSpecialFolder(kRoamingFolder);
    if (roaming.IsEmpty())
        return;
    const FirefoxPrefsPlace place = ChooseFirefoxPrefs(std::wstring(roaming.GetString()) + kFirefoxBelowRoaming,
                                                       ResolveSpecialFolder(kUserFolder).GetString());
    m_prefsPath = place.prefsPath;
    m_base = place.base;
    // A missing profiles.ini is passed over without a trace; other refusals are logged with their
    // reason.
    if (m_prefsPath.IsEmpty() && place.reason != L"no profiles.ini")
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # CFirefoxSetting ## %ls: no prefs.js (%ls)",
                           m_id.GetString(), place.reason.c_str());
}

bool CFirefoxSetting::ReadLines(SettingFileText& text, std::vector<PrefsLine>& lines, bool ansi) const
{
    lines.clear();
    // Reset passes the flag from its record, because the same bytes decoded another way could give
    // text that no longer matches what was recorded.
    const TextEncoding before = ansi ? TextEncoding::Ansi : TextEncoding::Utf8;
    if (m_prefsPath.IsEmpty() || !ReadSettingFileAsBefore(m_base, m_prefsPath, before, text))
        return false;
    lines = SplitPrefsLines(text.text);
    return true;
}

size_t CFirefoxSetting::FirstLine(const std::vector<PrefsLine>& lines) const
{
    // rfind with position 0 is a starts-with test. The prefix includes the quote that closes the
    // name, so a search for "network.prefetch" does not stop at "network.prefetch-next".
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].content.rfind(m_prefix, 0) == 0)
            return i;
    return lines.size();
}

// With read false, only the status of the last read is returned and out is left empty. A file that
// was read but holds no lines counts as kUnusable, not as kAbsent.
int CFirefoxSetting::ReadCurrentValue(KvString& out, bool read)
{
    out.Empty();
    if (!read)
        return m_readStatus;
    SettingFileText text;
    std::vector<PrefsLine> lines;
    if (!ReadLines(text, lines) || lines.empty())
        return m_readStatus = kUnusable;
    for (const PrefsLine& line : lines)
        if (line.content.rfind(m_prefix, 0) == 0)
        {
            out = PrefLineValue(line.content, m_prefix, m_valueKind == kString).c_str();
            m_readStatus = kRead;
        }
    // An empty value overrides kRead: a string line holding "" is reported as kAbsent, just like a
    // line that is not there.
    if (out.IsEmpty())
        m_readStatus = kAbsent;
    return m_readStatus;
}

bool CFirefoxSetting::Check()
{
    m_notOptimal = false;
    m_locked = false;
    m_unknown = false;
    SettingFileText text;
    std::vector<PrefsLine> lines;
    // A prefs.js that is there but could not be read says nothing of the setting.
    if (!m_prefsPath.IsEmpty() && !ReadLines(text, lines) && !IsMissingSettingFile(m_prefsPath))
    {
        m_unknown = true;
        m_currentValue.Empty();
        m_readStatus = kUnusable;
        return false;
    }
    // A missing file gets this far and comes back as kUnusable, which the test below ignores, so
    // it is neither wrong nor locked.
    const int status = ReadCurrentValue(m_currentValue, true);
    // Case is ignored, so "True" in the file satisfies an optimal "true".
    if ((status == kRead && m_currentValue.CompareNoCase(m_optimalValue.GetString()) != 0) || status == kAbsent)
    {
        // A prefs.js marked read-only is left as it is.
        m_locked = IsReadOnlySettingFile(m_prefsPath);
        m_notOptimal = !m_locked;
    }
    return m_notOptimal;
}

// The new text is built in memory first, then the record is stored, and only then is the file
// written. A failure at either later step goes back to keptBefore and keptValueBefore.
bool CFirefoxSetting::Optimize()
{
    // A read-only prefs.js is left as it is: nothing is kept for it, so no reset is offered.
    if (!m_notOptimal || IsReadOnlySettingFile(m_prefsPath))
        return false;
    SettingFileText text;
    std::vector<PrefsLine> lines;
    if (!ReadLines(text, lines))
        return false;
    FirefoxFileRecord record;
    record.ansi = text.encoding == TextEncoding::Ansi;
    KvString kept;
    // An index equal to lines.size() means the line is absent, and the code below relies on that
    // to choose between replacing and appending.
    const size_t at = FirstLine(lines);
    if (at < lines.size())
    {
        const std::wstring value = PrefLineValue(lines[at].content, m_prefix, m_valueKind == kString);
        if (value.empty())
            return false;
        record.original = lines[at].content;
        // Skips the ", " after the name so that the search cannot hit the name itself. In
        // user_pref("a.true", true); the prefix has 18 characters, so the search starts at 20, on
        // the value.
        const size_t valuePart = m_prefix.size() + 2;
        const size_t found = lines[at].content.find(value, valuePart);
        if (found == std::wstring::npos)
            return false;
        // Only the value's characters are replaced; a string's quotes are not part of value and
        // stay in place.
        lines[at].content.replace(found, value.size(), m_optimalValue.GetString());
        kept = value.c_str();
    }
    else
    {
        // A line of no known kind would not be a preference line at all.
        if (m_valueKind == kUnknownKind)
            return false;
        const std::wstring quote = m_valueKind == kString ? L"\"" : L"";
        // The new line takes the first terminator found in the file, or "\n" if there is none, as
        // in an empty file.
        std::wstring terminator = L"\n";
        for (const PrefsLine& line : lines)
            if (!line.terminator.empty())
            {
                terminator = line.terminator;
                break;
            }
        record.added = true;
        // A last line without its terminator gets one first, so the new line stands on its own.
        if (!lines.empty() && lines.back().terminator.empty())
            record.appended = terminator;
        // With a CRLF file whose last line is unterminated, appended becomes "\r\n", the new line
        // and "\r\n". Reset can cut off exactly that.
        record.appended +=
            m_prefix + L", " + quote + std::wstring(m_optimalValue.GetString()) + quote + L");" + terminator;
        // The marker says that there was no line before; Reset looks for it when no file record
        // exists.
        kept = kEmptyMarker;
    }
    const std::wstring optimized = at < lines.size() ? JoinPrefsLines(lines) : text.text + record.appended;
    const auto keptBefore = m_kept;
    const KvString keptValueBefore = m_keptValue;
    // A line optimised before and not reset since keeps what it held first.
    m_kept.emplace(m_prefsPath.GetString(), record);
    m_keptValue = kept;
    m_previousValue = kept;
    // This must stay ahead of the write: once prefs.js has changed, the stored record is the only
    // way back to the old line.
    if (!RecordOrRollBack(keptBefore, keptValueBefore))
        return false;
    text.text = optimized;
    if (WriteSettingFile(m_base, m_prefsPath, text))
        return true;
    ForgetUnwritten({m_prefsPath.GetString()}, keptBefore, keptValueBefore, L"CFirefoxSetting::Optimize");
    return false;
}

// Returns true only if the file was written. If nothing needed undoing, the record is dropped but
// the result is still false.
bool CFirefoxSetting::Reset()
{
    if (!HasOriginalValue())
        return false;
    // Taken now because the erase near the end can empty m_kept, and FinishReset must know how
    // things stood at the start.
    const bool keptWithoutFiles = m_kept.empty();
    // The records name the prefs.js the module changed: another profile's is left alone, and they stay.
    if (!ResetReaches(m_prefsPath, keptWithoutFiles))
    {
        FinishReset(keptWithoutFiles, false, L"CFirefoxSetting::Reset");
        return false;
    }
    const auto found = m_kept.find(m_prefsPath.GetString());
    SettingFileText text;
    std::vector<PrefsLine> lines;
    if (!ReadLines(text, lines, found != m_kept.end() && found->second.ansi))
    {
        FinishReset(keptWithoutFiles, false, L"CFirefoxSetting::Reset");
        return false;
    }
    const std::wstring before = text.text;
    const size_t at = FirstLine(lines);
    if (found != m_kept.end() && found->second.added)
    {
        const std::wstring& appended = found->second.appended;
        // If the file still ends in exactly the appended text, that text is cut off, along with a
        // terminator added to the line before. Otherwise the file has changed since, and just the
        // setting's line is removed wherever it now stands.
        if (!appended.empty() && before.size() >= appended.size() &&
            before.compare(before.size() - appended.size(), appended.size(), appended) == 0)
            text.text = before.substr(0, before.size() - appended.size());
        else if (at < lines.size())
        {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            text.text = JoinPrefsLines(lines);
        }
    }
    else if (found != m_kept.end())
    {
        if (at < lines.size())
        {
            // Only the content goes back; the line keeps the terminator it has now.
            lines[at].content = found->second.original;
            text.text = JoinPrefsLines(lines);
        }
    }
    else if (at < lines.size())
    {
        // Kept without its file record (an older store): the single value.
        const std::wstring value = PrefLineValue(lines[at].content, m_prefix, m_valueKind == kString);
        if (m_keptValue.Compare(kEmptyMarker) == 0)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        else if (!value.empty())
        {
            const size_t where = lines[at].content.find(value, m_prefix.size() + 2);
            if (where != std::wstring::npos)
                lines[at].content.replace(where, value.size(), m_keptValue.GetString());
        }
        text.text = JoinPrefsLines(lines);
    }
    bool written = false;
    // Unchanged text counts as restored, for example when the added line is already gone.
    bool back = text.text == before;
    if (!back)
        back = written = WriteSettingFile(m_base, m_prefsPath, text);
    // After a failed write the record stays, so a later Reset can try again.
    if (back)
        m_kept.erase(m_prefsPath.GetString());
    FinishReset(keptWithoutFiles, back, L"CFirefoxSetting::Reset");
    return written;
}

// False means that one of the hex texts is malformed; an empty one is valid and gives empty text.
bool CFirefoxSetting::ReadRecord(const SimpleXMLElement& element, FirefoxFileRecord& record) const
{
    record.added = element.GetAttribute(L"added") == CString(L"1");
    record.ansi = element.GetAttribute(L"ansi") == CString(L"1");
    return TextOfHex(element.GetAttribute(L"original").GetString(), record.original) &&
           TextOfHex(element.GetAttribute(L"appended").GetString(), record.appended);
}

// Hex keeps quotes and line ends out of the attributes, where XML rules let a parser turn a raw
// line break into a space.
void CFirefoxSetting::WriteRecord(const FirefoxFileRecord& record, SimpleXMLElement& element) const
{
    element.SetAttribute(L"added", record.added ? L"1" : L"0");
    element.SetAttribute(L"original", CString(HexOfText(record.original).GetString()));
    element.SetAttribute(L"appended", CString(HexOfText(record.appended).GetString()));
    // Only where it matters, so the records of every other file stay as they were.
    if (record.ansi)
        element.SetAttribute(L"ansi", L"1");
}
} // namespace netboost
