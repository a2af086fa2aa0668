/*
 * Parses INI text with nested includes into maps of sections and entries, then answers lookups and
 * takes changes in the manner of the Win32 private profile functions. A load method gets the text,
 * and ParseInto walks it line by line with a stack of open texts before filling the maps. Two side
 * tables tie the maps to the source: m_origins records which include an item came from, and
 * m_echoes records where repeated lines of a section or key are kept. Lookups need a finished
 * load. Changes must keep both tables in step with the maps and set m_dirty, which makes the
 * destructor save.
 */
#include "modules/webscrub/ini/KVIniFileReader.h"

#include "foundation/paths/FileReplace.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <unordered_set>
#include <vector>

namespace webscrub
{
namespace
{
constexpr wchar_t kBlanks[] = L" \t\b\f\v\a";
constexpr wchar_t kHeaderSection[] = L"[??]";
// Joins section and key into one record key, so key Color of section Main is looked up as
// "Main[]Color", while the bare "Main" stands for the section header.
constexpr wchar_t kRecordJoint[] = L"[]";
constexpr wchar_t kMainTextName[] = L"??";
// What one parse may read through includes in all; a file that includes
// others many times over is cut here rather than filling the memory.
constexpr size_t kMaxParsedCharacters = 64u * 1024 * 1024;

// Names and keys compare without regard to letter case, as the maps compare them.
std::wstring Lowered(std::wstring text)
{
    if (!text.empty())
        _wcslwr(text.data());
    return text;
}

bool IsBlank(wchar_t c)
{
    // wcschr also finds the terminating zero of kBlanks, so without the first test a zero
    // character would count as a blank.
    return c != L'\0' && wcschr(kBlanks, c) != nullptr;
}

// A zero ends a line too, so that no stored text carries one inside.
bool IsLineEnd(wchar_t c)
{
    return c == L'\r' || c == L'\n' || c == L'\0';
}

// Only the right end is trimmed; callers pass a begin that already stands past the blanks. A range
// of nothing but blanks gives an empty string, which the parser takes as "no name" or "no key".
std::wstring TrimmedRight(const wchar_t* begin, const wchar_t* end)
{
    while (end > begin && (IsBlank(end[-1]) || IsLineEnd(end[-1])))
        --end;
    return std::wstring(begin, end);
}

const wchar_t* SkipBlanks(const wchar_t* p, const wchar_t* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// Searches from the right, so a name may contain its own closing character: "[a]b]" yields the
// section "a]b". Null means the character does not occur.
const wchar_t* LastOf(const wchar_t* begin, const wchar_t* end, wchar_t c)
{
    for (const wchar_t* p = end; p > begin; --p)
        if (p[-1] == c)
            return p - 1;
    return nullptr;
}

// Builds the value stored in m_origins: depth 1 and name "colors.inc" become "#1#colors.inc".
// ParseRecord is the inverse, so both must change together.
std::wstring RecordValue(int depth, const std::wstring& name)
{
    return L"#" + std::to_wstring(depth) + L"#" + name;
}

// Only the first two '#' are separators, so "#2#a#b" gives depth 2 and the name "a#b". On failure,
// null included, depth and name are left untouched.
bool ParseRecord(const wchar_t* value, int& depth, std::wstring& name)
{
    if (!value || value[0] != L'#')
        return false;
    const wchar_t* second = wcschr(value + 1, L'#');
    if (!second)
        return false;
    // _wtoi stops at the second '#', so the number needs no cutting out first.
    depth = _wtoi(value + 1);
    name = second + 1;
    return true;
}

// Windows reserves these names with an extension or trailing spaces too, so the comparison uses
// only the part before the first dot: "nul.txt" and "com1 .ini" both match.
bool IsDeviceName(const std::wstring& component)
{
    std::wstring title = component.substr(0, component.find(L'.'));
    while (!title.empty() && title.back() == L' ')
        title.pop_back();
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : kDevices)
        if (_wcsicmp(title.c_str(), device) == 0)
            return true;
    return title.size() == 4 &&
           (_wcsnicmp(title.c_str(), L"COM", 3) == 0 || _wcsnicmp(title.c_str(), L"LPT", 3) == 0) && title[3] >= L'0' &&
           title[3] <= L'9';
}

std::wstring FullPath(const std::wstring& path)
{
    // Without a buffer the call returns the size including the final zero; with one that is large
    // enough it returns the length without it. That is why got must be smaller than needed, and
    // why resize then drops the spare zero.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed)
        return std::wstring();
    full.resize(got);
    return full;
}

// A double-zero list into the caller's buffer; a list that does not fit is
// cut to size characters whose last two are zeros.
DWORD CopyList(const std::wstring& list, wchar_t* buffer, DWORD size)
{
    // An empty list still gets its two zeros where they fit, so that a caller walking the list
    // stops at once.
    if (list.empty())
    {
        if (buffer && size > 0)
            buffer[0] = L'\0';
        if (buffer && size > 1)
            buffer[1] = L'\0';
        return 0;
    }
    std::wstring whole = list + L'\0'; // the list's own zero after its last item, then the final one
    // With no buffer the result is the size needed, final zero included: the items "A" and "BC"
    // need 2 + 3 + 1 = 6 characters.
    if (!buffer || size == 0)
        return static_cast<DWORD>(whole.size());
    if (whole.size() <= size)
    {
        std::copy(whole.begin(), whole.end(), buffer);
        return static_cast<DWORD>(whole.size());
    }
    // One character has no room for the two closing zeros.
    if (size < 2)
    {
        buffer[0] = L'\0';
        return 0;
    }
    // For the items "A" and "BC" and a size of 4, two characters are copied ("A" and its zero),
    // two zeros follow, and the result is 2. A cut can fall inside an item, which then ends early.
    std::copy(whole.begin(), whole.begin() + (size - 2), buffer);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

// Cuts the text to size - 1 characters and puts a zero behind it; the result does not count that
// zero. "hello" into 4 characters gives "hel" and 3.
DWORD CopyText(const wchar_t* text, size_t length, wchar_t* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    const size_t count = std::min<size_t>(length, size - 1);
    if (count > 0)
        std::copy(text, text + count, buffer);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

DWORD CopyDefault(const wchar_t* text, wchar_t* buffer, DWORD size)
{
    return CopyText(text ? text : L"", text ? wcslen(text) : 0, buffer, size);
}

} // namespace

CKVIniFileReader::CKVIniFileReader() : m_headerLines(true), m_sections(true, true), m_origins(true)
{
    m_headerLines.SetOrderIndexes(true);
    m_sections.SetOrderIndexes(true);
    m_origins.SetOrderIndexes(true);
}

// Saves pending changes as a last resort. A failure can only be traced here, as a destructor has
// no way to return it.
CKVIniFileReader::~CKVIniFileReader()
{
    // A content read from text has no file to go to.
    if (m_loaded && m_dirty && !m_path.empty() && !Save(m_security, IniEncoding::kNone, nullptr, false))
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## changes to \"%s\" could not be saved", m_path.c_str());
}

// Returns the object to its unloaded state. Nothing is saved here, and resetting m_dirty also
// keeps the destructor from saving, so pending changes are dropped.
void CKVIniFileReader::ClearData()
{
    m_headerLines.Clear();
    m_sections.Clear();
    m_origins.Clear();
    m_echoes.clear();
    m_path.clear();
    m_includeFolder.clear();
    m_encoding = IniEncoding::kNone;
    m_loaded = false;
    m_flatSave = false;
    m_dirty = false;
}

std::wstring CKVIniFileReader::TakePathAndClear()
{
    // The copy must be taken first, because ClearData empties m_path.
    std::wstring path = m_path;
    ClearData();
    return path;
}

// The pointer reaches into m_path and holds only until the path changes or the object is cleared.
// Null means not loaded, while content loaded from text gives an empty string.
const wchar_t* CKVIniFileReader::GetPath() const
{
    return m_loaded ? m_path.c_str() : nullptr;
}

const wchar_t* CKVIniFileReader::GetIncludeFolder() const
{
    return m_loaded ? m_includeFolder.c_str() : nullptr;
}

CKvStringMap* CKVIniFileReader::AddSection(const wchar_t* name)
{
    auto entries = std::make_unique<CKvStringMap>(true);
    entries->SetOrderIndexes(true);
    if (!m_sections.AddObject(name, -1, entries.get()))
        return nullptr;
    // Ownership is let go only after AddObject has succeeded; on the failure path above, the
    // unique_ptr still frees the new map.
    return entries.release();
}

// Takes off one surrounding pair of quotes, and only when m_unquote is 1. The length test keeps a
// lone quote character from being taken as both the opening and the closing one.
std::wstring CKVIniFileReader::Unquoted(const wchar_t* value) const
{
    const size_t length = wcslen(value);
    if (m_unquote == 1 && length >= 2 && value[0] == L'"' && value[length - 1] == L'"')
        return std::wstring(value + 1, length - 2);
    return std::wstring(value, length);
}

// False means that the item has no record, which is the normal case for what stands in the main
// text itself; origin then keeps its former content.
bool CKVIniFileReader::FindOrigin(const std::wstring& key, Origin& origin) const
{
    if (m_origins.IsEmpty())
        return false;
    return ParseRecord(m_origins.GetValue(key.c_str()), origin.depth, origin.name);
}

// --- loading ---

bool CKVIniFileReader::LoadFromText(const wchar_t* text, int length)
{
    // Unlike Load, loading from text does not replace earlier content; the object has to be
    // cleared first.
    if (m_loaded)
        return false;
    // Null text counts as empty content, and a negative length means that the text ends at its
    // zero.
    if (!text)
        length = 0;
    else if (length < 0)
        length = static_cast<int>(wcslen(text));
    m_encoding = IniEncoding::kUtf16Le;
    if (length > 0 && !Parse(std::wstring(text, length)))
    {
        // A failed parse may have filled part of the maps and echoes, so everything is reset
        // before returning.
        ClearData();
        return false;
    }
    m_loaded = true;
    return true;
}

bool CKVIniFileReader::LoadFromAnsiText(const char* text, int length)
{
    if (m_loaded)
        return false;
    if (!text)
        length = 0;
    else if (length < 0)
        length = static_cast<int>(strlen(text));
    std::wstring wide;
    int encoding = IniEncoding::kAnsi;
    DecodeIniBytes(std::string(text ? text : "", length), wide, encoding);
    if (!wide.empty() && !Parse(wide))
    {
        ClearData();
        return false;
    }
    // The encoding reported by DecodeIniBytes is not used; content loaded this way is marked as
    // ANSI in any case.
    m_encoding = IniEncoding::kAnsi;
    m_loaded = true;
    return true;
}

bool CKVIniFileReader::Load(const wchar_t* path)
{
    // Loading over earlier content drops its unsaved changes, since ClearData does not save.
    if (m_loaded)
        ClearData();
    if (!path || !*path)
    {
        m_loaded = true;
        return true;
    }
    // The path is set before the file is known to exist. A missing file then counts as loaded and
    // empty, and later changes still have a path to be saved to.
    m_path = path;
    const size_t slash = m_path.find_last_of(L"\\/");
    // "C:\cfg\a.ini" gives "C:\cfg". A bare file name gives an empty folder, and ReadInclude then
    // refuses every include.
    m_includeFolder = slash == std::wstring::npos ? std::wstring() : m_path.substr(0, slash);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
    {
        m_loaded = true;
        return true;
    }
    CIniTextStore& store = CIniTextStore::Instance();
    // The store stays entered during Parse as well, because ParseInto asks the same store for the
    // included files. Parse turns running out of memory into false, so Leave is still reached in
    // that case.
    store.Enter();
    std::wstring text;
    int encoding = IniEncoding::kNone;
    bool newlyRead = false;
    bool ok = store.Get(m_path, text, encoding, newlyRead);
    if (ok && !text.empty())
        ok = Parse(text);
    store.Leave();
    if (!ok)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" could not be loaded", path);
        ClearData();
        return false;
    }
    if (m_encoding == IniEncoding::kNone)
        m_encoding = encoding;
    m_loaded = true;
    return true;
}

// Turns the name from a directive into a full path and decides whether it may be read; the file
// itself is not opened here. The folder is that of the main file even for nested includes, and its
// subfolders count as inside. includePath is set only on success.
bool CKVIniFileReader::ReadInclude(const std::wstring& name, std::wstring& includePath) const
{
    // Only files beside the including file are read: the file may be written
    // by the user and read by an elevated process.
    if (m_includeFolder.empty())
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## include <%s> of a text without a folder not read",
                           name.c_str());
        return false;
    }
    // A name such as "D:\x.ini" is taken as it is, other names are joined to the folder. Both must
    // pass the same prefix test below.
    const bool hasDrive = name.size() >= 2 && name[1] == L':';
    // Resolving ".." has to come before the prefix test: with the folder "C:\cfg", the name
    // "..\x.ini" becomes "C:\x.ini" and fails, while "sub\x.ini" passes.
    const std::wstring full = FullPath(hasDrive ? name : m_includeFolder + L"\\" + name);
    std::wstring folder = FullPath(m_includeFolder);
    // Without the closing backslash the folder "C:\cfg" would also match a file in "C:\cfg2".
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    if (full.empty() || folder.size() < 2 || full.size() <= folder.size() ||
        _wcsnicmp(full.c_str(), folder.c_str(), folder.size()) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## include <%s> lies outside \"%s\"; not read", name.c_str(),
                           m_includeFolder.c_str());
        return false;
    }
    // Only the parts below the folder are checked, one by one, so a device name used as a
    // subfolder is refused too. A colon is refused because on NTFS it names a stream of a file, as
    // in "a.ini:x".
    size_t start = folder.size();
    while (start < full.size())
    {
        size_t end = full.find(L'\\', start);
        if (end == std::wstring::npos)
            end = full.size();
        const std::wstring component = full.substr(start, end - start);
        if (IsDeviceName(component) || component.find(L':') != std::wstring::npos)
        {
            CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## include <%s> names a device; not read", name.c_str());
            return false;
        }
        start = end + 1;
    }
    includePath = full;
    return true;
}

// Turns running out of memory into an ordinary failure. Members may then be partly filled, so a
// caller that gets false must call ClearData.
bool CKVIniFileReader::Parse(const std::wstring& mainText)
{
    try
    {
        return ParseInto(mainText);
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## out of memory while parsing \"%s\"", m_path.c_str());
        return false;
    }
}

// Reads the innermost open text to its end, then goes on with the text that included it, so items
// arrive as if the includes were written in place. The work lists are copied into the maps only
// after the last line; m_echoes is filled on the way.
bool CKVIniFileReader::ParseInto(const std::wstring& mainText)
{
    // One open text. pos is moved to the end of a line before that line is acted on, so an
    // including text resumes right behind its directive.
    struct Frame
    {
        std::wstring text;
        size_t pos = 0;
        int depth = 0;
        std::wstring name;
        std::wstring path;
        // The number of origin records when this text was opened. If it is unchanged at the end,
        // the text has added no record.
        size_t recordsAtStart = 0;
        std::wstring directive; // the line that included this text
    };
    // The lines are gathered in plain lists with hashed lookups and the maps
    // are filled once at the end: a repeated key then changes a value in a
    // list instead of moving every entry stored behind it.
    struct Block
    {
        std::wstring name;
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        std::unordered_map<std::wstring, size_t> keys; // lower-cased key -> entry
    };
    constexpr size_t kNone = static_cast<size_t>(-1);
    Block header;
    std::vector<Block> sections;
    std::unordered_map<std::wstring, size_t> sectionOf; // lower-cased name -> section
    std::vector<std::pair<std::wstring, std::wstring>> origins;
    std::unordered_set<std::wstring> originKeys; // lower-cased
    std::vector<Frame> stack;
    stack.push_back(Frame{mainText, 0, 0, kMainTextName, m_path, 0, std::wstring()});
    size_t parsed = mainText.size();
    int counter = 0;
    // lastCreated is the newest section and receives lines kept as they stand; target is the
    // section that keys go to. They differ under a repeated header. With [A], x=1, [B], [A], x=2,
    // the second [A] leaves lastCreated at B and turns target back to A: x in A becomes 2, and the
    // lines "[A]" and "x=2" are kept in B as "#0" and "#1".
    size_t lastCreated = kNone;
    size_t target = kNone;
    bool warnedDepth = false;

    auto setOrigin = [&](const std::wstring& key, const std::wstring& value) {
        // The first record of a key wins.
        if (originKeys.insert(Lowered(key)).second)
            origins.emplace_back(key, value);
    };
    // Keeps a line as it stands; a line of a repeated section's block is
    // remembered with that section, so that changing or removing it takes the line along.
    auto verbatim = [&](const std::wstring& line, int depth, const std::wstring& name) {
        // The counter runs through the whole parse, so these keys are unique across sections. They
        // cannot meet a parsed key either, because a line that starts with '#' is never split into
        // key and value.
        std::wstring key = L"#" + std::to_wstring(counter++);
        Block& into = lastCreated != kNone ? sections[lastCreated] : header;
        // Depth 0 is the main text, whose items get no record here.
        if (depth >= 1)
            setOrigin((lastCreated != kNone ? into.name : std::wstring(kHeaderSection)) + kRecordJoint + key,
                      RecordValue(depth, name));
        if (target != kNone && target != lastCreated)
            m_echoes[Lowered(sections[target].name)].push_back(Echo{into.name, key});
        // The key is moved away last, since the origin and echo records above still copy it.
        into.entries.emplace_back(std::move(key), line);
    };
    // Must follow verbatim directly: it takes the key of the line just stored from the end of the
    // list. The line is filed under section and key, so that a change to this one key can find it.
    auto echoOfKey = [&](const std::wstring& key) {
        const Block& into = sections[lastCreated];
        m_echoes[Lowered(sections[target].name + kRecordJoint + key)].push_back(
            Echo{into.name, into.entries.back().first});
    };

    while (!stack.empty())
    {
        // This reference, and the pointers taken from its text, do not outlive a push or pop on
        // the stack. The code therefore moves the frame out before popping and continues with the
        // loop right after pushing.
        Frame& frame = stack.back();
        const wchar_t* const text = frame.text.c_str();
        const wchar_t* const end = text + frame.text.size();
        const wchar_t* p = SkipBlanks(text + frame.pos, end);
        if (p >= end)
        {
            // An include that gave no item at all keeps its directive where it stood.
            const Frame done = std::move(frame);
            stack.pop_back();
            // A depth of 1 or more means that an including frame is still below, so stack.back()
            // exists after the pop. The directive belongs to that frame, hence depth - 1 and its
            // name.
            if (done.depth >= 1 && origins.size() == done.recordsAtStart)
                verbatim(done.directive, done.depth - 1, stack.back().name);
            continue;
        }
        if (IsLineEnd(*p))
        {
            // Line ends are consumed one character at a time; the second half of "\r\n" simply
            // reads as an empty line.
            frame.pos = (p - text) + 1;
            continue;
        }
        const wchar_t* lineEnd = p;
        while (lineEnd < end && !IsLineEnd(*lineEnd))
            ++lineEnd;
        frame.pos = lineEnd - text;
        const std::wstring line(p, lineEnd);
        const int depth = frame.depth;
        const std::wstring name = frame.name;

        if (*p == L'#' || *p == L';')
        {
            verbatim(line, depth, name);
            continue;
        }
        // The word "include" is matched with its case, and blanks may stand around each part: "$
        // include < colors.inc > x" gives "colors.inc". A line that does not fit leaves
        // includeName empty and is kept verbatim below.
        if (*p == L'$')
        {
            const wchar_t* q = SkipBlanks(p + 1, lineEnd);
            std::wstring includeName;
            if (lineEnd - q >= 7 && wcsncmp(q, L"include", 7) == 0)
            {
                q = SkipBlanks(q + 7, lineEnd);
                if (q < lineEnd && *q == L'<')
                {
                    q = SkipBlanks(q + 1, lineEnd);
                    if (const wchar_t* close = LastOf(q, lineEnd, L'>'))
                        includeName = TrimmedRight(q, close);
                }
            }
            std::wstring includePath;
            std::wstring included;
            bool read = !includeName.empty() && ReadInclude(includeName, includePath);
            // The stack counts the main text as well, so as many as kIncludeStackPositions
            // includes can be open at once. The warning comes once per parse, the refusal each
            // time.
            if (read && static_cast<int>(stack.size()) > kIncludeStackPositions)
            {
                if (!warnedDepth)
                    CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## includes nested deeper than %d; <%s> not read",
                                       kIncludeStackPositions, includeName.c_str());
                warnedDepth = true;
                read = false;
            }
            // Only texts that are still open are compared. A file may therefore be included twice
            // in a row, but not from within itself.
            for (const Frame& open : stack)
                if (read && _wcsicmp(open.path.c_str(), includePath.c_str()) == 0)
                {
                    CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## <%s> includes itself; not read again",
                                       includeName.c_str());
                    read = false;
                }
            if (read)
            {
                int encoding = 0;
                bool newlyRead = false;
                read = GetFileAttributesW(includePath.c_str()) != INVALID_FILE_ATTRIBUTES &&
                       CIniTextStore::Instance().Get(includePath, included, encoding, newlyRead) && !included.empty();
            }
            // parsed starts with the size of the main text and grows with each include read, so a
            // file included twice counts twice.
            if (read && parsed + included.size() > kMaxParsedCharacters)
            {
                CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## includes add up to too much text; <%s> not read",
                                   includeName.c_str());
                read = false;
            }
            // A directive that is not followed stays as an ordinary kept line, so it is not lost
            // from the content.
            if (!read)
            {
                verbatim(line, depth, name);
                continue;
            }
            parsed += included.size();
            stack.push_back(Frame{std::move(included), 0, depth + 1, includeName, includePath, origins.size(), line});
            continue;
        }
        // Blanks inside the brackets do not belong to the name: "[ Main ]" gives "Main". Without a
        // closing bracket or a name, the line is kept verbatim and the current section goes on.
        if (*p == L'[')
        {
            const wchar_t* q = SkipBlanks(p + 1, lineEnd);
            const wchar_t* close = LastOf(q, lineEnd, L']');
            const std::wstring section = close ? TrimmedRight(q, close) : std::wstring();
            if (section.empty())
            {
                verbatim(line, depth, name);
                continue;
            }
            // The index offered is the one the new block gets from push_back below, so map and
            // list agree. For a known name emplace changes nothing and returns the earlier index.
            const auto [known, added] = sectionOf.emplace(Lowered(section), sections.size());
            if (!added)
            {
                // target has to change before verbatim runs, so that the repeated header line is
                // filed under the section it names. lastCreated stays, because the line still
                // stands in the newest block.
                target = known->second;
                verbatim(line, depth, name);
                continue;
            }
            sections.push_back(Block{section, {}, {}});
            lastCreated = target = sections.size() - 1;
            if (depth >= 1)
                setOrigin(section, RecordValue(depth, name));
            continue;
        }
        const wchar_t* equals = std::find(p, lineEnd, L'=');
        // A line before the first section, without '=' or starting with '=' gives an empty key and
        // is kept verbatim.
        const std::wstring key =
            (target != kNone && equals < lineEnd && equals > p) ? TrimmedRight(p, equals) : std::wstring();
        if (key.empty())
        {
            verbatim(line, depth, name);
            continue;
        }
        // Trimming comes before unquoting, so blanks within quotes survive: k = " a " keeps the
        // blank on both sides of the a when unquoting is on.
        std::wstring value = Unquoted(TrimmedRight(SkipBlanks(equals + 1, lineEnd), lineEnd).c_str());
        Block& into = sections[target];
        // The index counts kept lines as well as keys, as both share one list. It stays valid
        // because the list only grows at its end during the parse.
        const auto [known, added] = into.keys.emplace(Lowered(key), into.entries.size());
        if (!added)
        {
            // The last value wins at the first position; the repeated line stays where it stands.
            into.entries[known->second].second = std::move(value);
            verbatim(line, depth, name);
            echoOfKey(key);
            continue;
        }
        into.entries.emplace_back(key, std::move(value));
        const std::wstring recordKey = into.name + kRecordJoint + key;
        // This has to come before the record for repeated headers below: the first record wins, so
        // a key read from an include keeps the name of that include.
        if (depth >= 1)
            setOrigin(recordKey, RecordValue(depth, name));
        if (target != lastCreated)
        {
            // A key of a repeated section header: found in the earlier section, written where it stood.
            setOrigin(recordKey, RecordValue(2, kMainTextName));
            verbatim(line, depth, name);
            echoOfKey(key);
        }
    }

    // Filling stops at the first failure and leaves the maps incomplete; the load methods then
    // clear the object.
    for (const auto& [key, value] : header.entries)
        if (!m_headerLines.AddWithValue(key.c_str(), static_cast<int>(key.size()), value.c_str(),
                                        static_cast<int>(value.size())))
            return false;
    for (const Block& section : sections)
    {
        CKvStringMap* entries = AddSection(section.name.c_str());
        if (!entries)
            return false;
        for (const auto& [key, value] : section.entries)
            if (!entries->AddWithValue(key.c_str(), static_cast<int>(key.size()), value.c_str(),
                                       static_cast<int>(value.size())))
                return false;
    }
    for (const auto& [key, value] : origins)
        if (!m_origins.AddWithValue(key.c_str(), static_cast<int>(key.size()), value.c_str(),
                                    static_cast<int>(value.size())))
            return false;
    return true;
}

// --- lookups ---

DWORD CKVIniFileReader::GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                                wchar_t* buffer, DWORD size)
{
    // An unloaded object answers with the default. Below, a null section asks for the section
    // names and a null key for the keys of one section, as in Win32. If there are no sections at
    // all, even those requests give the default.
    if (!m_loaded)
        return CopyDefault(defaultValue, buffer, size);
    if (buffer && size > 0 && !m_sections.IsEmpty())
    {
        if (!section)
            return GetPrivateProfileSectionNames(buffer, size);
        const CKvStringMap* entries = m_sections.GetObject(section);
        if (entries && !key)
        {
            std::wstring list;
            for (int position : entries->PositionsInBufferOrder())
                list.append(entries->GetKeyAt(position)).push_back(L'\0');
            return CopyList(list, buffer, size);
        }
        if (entries && key)
        {
            if (const wchar_t* value = entries->GetValue(key))
            {
                // Parsed values were unquoted on the way in, but values set through
                // WritePrivateProfileString are stored as given, so the lookup unquotes too.
                const std::wstring text = Unquoted(value);
                return CopyText(text.c_str(), text.size(), buffer, size);
            }
        }
    }
    return CopyDefault(defaultValue, buffer, size);
}

int CKVIniFileReader::GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    if (!m_loaded || !section || !key)
        return defaultValue;
    const CKvStringMap* entries = m_sections.GetObject(section);
    const wchar_t* value = entries ? entries->GetValue(key) : nullptr;
    // The default serves only for a missing entry. A value without a leading number gives 0, and
    // "12px" gives 12.
    return value ? _wtoi(value) : defaultValue;
}

DWORD CKVIniFileReader::GetPrivateProfileSectionNames(wchar_t* buffer, DWORD size)
{
    if (!m_loaded || m_sections.IsEmpty())
        return 0;
    // Each name brings its own zero, and CopyList adds the final one. With a null buffer the
    // result is the size needed.
    std::wstring list;
    for (int position : m_sections.PositionsInBufferOrder())
        list.append(m_sections.GetKeyAt(position)).push_back(L'\0');
    return CopyList(list, buffer, size);
}

DWORD CKVIniFileReader::GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, DWORD size)
{
    const CKvStringMap* entries = m_loaded && section ? m_sections.GetObject(section) : nullptr;
    // A missing section and an empty one look the same to the caller: the result is 0 and the
    // buffer is not touched.
    if (!entries || entries->IsEmpty())
        return 0;
    std::wstring list;
    for (int position : entries->PositionsInBufferOrder())
        list.append(entries->GetKeyAt(position)).append(L"=").append(entries->GetValueAt(position)).push_back(L'\0');
    return CopyList(list, buffer, size);
}

void CKVIniFileReader::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, KvString& out)
{
    if (m_loaded && section && key)
    {
        const CKvStringMap* entries = m_sections.GetObject(section);
        const wchar_t* value = entries ? entries->GetValue(key) : nullptr;
        // The temporary string from Unquoted lives until the end of this statement, so its text
        // still exists while out is assigned.
        out = value ? Unquoted(value).c_str() : (defaultValue ? defaultValue : L"");
        return;
    }
    // Requests without section or key yield lists of unknown length. The bound adds up the used
    // sizes of the section map and of the map of each section, plus the default, so one buffer
    // serves whichever of them is asked for.
    size_t bound = 16 + m_sections.GetUsed() + (defaultValue ? wcslen(defaultValue) : 0);
    for (int position = 0; position < m_sections.GetCount(); ++position)
        bound += m_sections.GetObjectAt(position)->GetUsed();
    std::vector<wchar_t> buffer(bound, L'\0');
    GetPrivateProfileString(section, key, defaultValue, buffer.data(), static_cast<DWORD>(buffer.size()));
    out = buffer.data();
}

void CKVIniFileReader::GetStringShort(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                      KvString& out)
{
    // m_scratch is shared by calls on this object, so two threads must not use this method at the
    // same time. The result is cut to fit kShortStringCharacters, unlike that of GetString.
    GetPrivateProfileString(section, key, defaultValue, m_scratch, kShortStringCharacters);
    out = m_scratch;
}

// --- changes ---

void CKVIniFileReader::RemoveEntryOrigin(const wchar_t* section, CKvStringMap& entries, int position)
{
    if (m_origins.IsEmpty())
        return;
    // The record key is built from the entry itself, so this method has to run before the entry is
    // removed from its map.
    const std::wstring key = std::wstring(section) + kRecordJoint + entries.GetKeyAt(position);
    Origin removed;
    const bool had = FindOrigin(key, removed);
    m_origins.Remove(key.c_str(), -1);
    // A deeper record, or none, needs no successor; only a depth of 1 is handed on.
    if (!had || removed.depth != 1)
        return;
    // The include block goes on at the item after the entry.
    std::wstring nextKey;
    const std::vector<int> order = entries.PositionsInBufferOrder();
    const auto at = std::find(order.begin(), order.end(), position);
    if (at != order.end() && at + 1 != order.end())
        nextKey = std::wstring(section) + kRecordJoint + entries.GetKeyAt(*(at + 1));
    else
    {
        // The entry was the last of its section, so the next item in order is the header of the
        // following section, recorded under its bare name.
        const std::vector<int> sections = m_sections.PositionsInBufferOrder();
        const auto own = std::find(sections.begin(), sections.end(), m_sections.Find(section));
        if (own != sections.end() && own + 1 != sections.end())
            nextKey = m_sections.GetKeyAt(*(own + 1));
    }
    Origin next;
    // Say x has "#1#a.inc" and the next entry y has "#2#b.inc", because a.inc includes b.inc.
    // Removing x gives y the record "#1#a.inc", so a.inc is still named. A next item without a
    // record belongs to the main text and must not take one, and one at depth 1 already has its
    // own.
    if (!nextKey.empty() && FindOrigin(nextKey, next) && next.depth != 1)
    {
        const std::wstring value = RecordValue(removed.depth, removed.name);
        m_origins.SetValue(nextKey.c_str(), value.c_str(), static_cast<int>(value.size()));
    }
}

void CKVIniFileReader::RemoveSectionWithOrigins(const wchar_t* section)
{
    const int position = m_sections.Find(section);
    CKvStringMap* entries = m_sections.GetObjectAt(position);
    if (!entries)
        return;
    // A copy in the stored spelling, needed for the record keys below.
    const std::wstring name = m_sections.GetKeyAt(position);
    Origin removed;
    if (FindOrigin(name, removed))
    {
        m_origins.Remove(name.c_str(), -1);
        std::wstring nextKey;
        if (!entries->IsEmpty())
            nextKey = name + kRecordJoint + entries->GetKeyAt(entries->PositionsInBufferOrder().front());
        else
        {
            const std::vector<int> sections = m_sections.PositionsInBufferOrder();
            const auto own = std::find(sections.begin(), sections.end(), position);
            if (own != sections.end() && own + 1 != sections.end())
                nextKey = m_sections.GetKeyAt(*(own + 1));
        }
        Origin next;
        if (removed.depth == 1 && !nextKey.empty() && FindOrigin(nextKey, next) && next.depth != 1)
        {
            const std::wstring value = RecordValue(removed.depth, removed.name);
            m_origins.SetValue(nextKey.c_str(), value.c_str(), static_cast<int>(value.size()));
        }
    }
    // The record keys are built from the entries of the section, so this must be done before
    // RemoveAt.
    if (!m_origins.IsEmpty())
        for (int entry = 0; entry < entries->GetCount(); ++entry)
            m_origins.Remove((name + kRecordJoint + entries->GetKeyAt(entry)).c_str(), -1);
    m_sections.RemoveAt(position);
}

void CKVIniFileReader::DropEchoes(const std::wstring& echoKey)
{
    const auto found = m_echoes.find(Lowered(echoKey));
    if (found == m_echoes.end())
        return;
    // The list is taken out of the table before the loop, so each echo is used once. Lines are
    // looked up by holder and key rather than by position, since every removal can shift
    // positions.
    const std::vector<Echo> echoes = std::move(found->second);
    m_echoes.erase(found);
    for (const Echo& echo : echoes)
    {
        const int holderPosition = m_sections.Find(echo.holder.c_str());
        CKvStringMap* holder = m_sections.GetObjectAt(holderPosition);
        const int position = holder ? holder->Find(echo.key.c_str()) : -1;
        // The line may be gone already: a repeated key under a repeated header is filed both under
        // its section and under section and key, and either one may have been dropped first.
        if (position < 0)
            continue;
        RemoveEntryOrigin(m_sections.GetKeyAt(holderPosition), *holder, position);
        holder->RemoveAt(position);
    }
}

// Prepares a key for being changed or removed. Its repeated lines must go, because the last value
// wins in a parse and an old line would override the new value on the next read.
void CKVIniFileReader::ClaimFirstOccurrence(const std::wstring& section, const wchar_t* key)
{
    const std::wstring recordKey = section + kRecordJoint + key;
    DropEchoes(recordKey);
    // A key first seen under a repeated header was written only as that line, which is gone now.
    Origin origin;
    if (FindOrigin(recordKey, origin) && origin.depth == 2 && origin.name == kMainTextName)
        m_origins.Remove(recordKey.c_str(), -1);
}

// Returns 1 for success and 0 for failure. A null value removes the key and a null key removes the
// whole section; removing something that does not exist counts as success.
int CKVIniFileReader::WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    if (!m_loaded || !section || !*section)
        return 0;
    if (key)
    {
        if (!*key)
            return 0;
        CKvStringMap* entries = m_sections.GetObject(section);
        if (!entries)
        {
            if (!value)
                return 1;
            entries = AddSection(section);
            if (!entries)
                return 0;
        }
        // Records and echoes are addressed with the spelling stored in the map, not with the one
        // the caller used.
        const std::wstring sectionName = m_sections.GetKeyAt(m_sections.Find(section));
        ClaimFirstOccurrence(sectionName, key);
        // The position must be looked up after ClaimFirstOccurrence, which can remove kept lines
        // from this same section and so shift its entries.
        const int position = entries->Find(key);
        if (!value)
        {
            if (position >= 0)
            {
                // Comes before RemoveAt, as it still reads the entry and its neighbour.
                RemoveEntryOrigin(sectionName.c_str(), *entries, position);
                entries->RemoveAt(position);
            }
        }
        else if (position < 0)
        {
            // A new key takes no origin of the entry before it: an entry with an
            // origin is never written into this file, so the new value would be lost.
            if (!entries->AddWithValue(key, -1, value, -1))
                return 0;
        }
        else if (!entries->SetValueAt(position, value, -1))
            return 0;
    }
    else if (m_sections.Find(section) >= 0)
    {
        // Its repeated blocks go with it, or they would bring it back on the next read.
        const std::wstring name = m_sections.GetKeyAt(m_sections.Find(section));
        DropEchoes(name);
        // Echoes filed under single keys of the section go too. The joint is part of the prefix,
        // so removing Main clears "main[]color" but leaves "main2[]color" alone.
        const std::wstring keysOfSection = Lowered(name + kRecordJoint);
        for (auto echo = m_echoes.begin(); echo != m_echoes.end();)
            echo = echo->first.compare(0, keysOfSection.size(), keysOfSection) == 0 ? m_echoes.erase(echo)
                                                                                    : std::next(echo);
        RemoveSectionWithOrigins(section);
    }
    m_dirty = true;
    return 1;
}

bool CKVIniFileReader::WritePrivateProfileSection(const wchar_t* section, const wchar_t* text)
{
    if (!m_loaded || !section || !*section || !text)
        return false;
    // All lines are checked before anything is changed, so one malformed line rejects the whole
    // call and leaves the content as it was.
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    for (const wchar_t* p = text; *p; p += wcslen(p) + 1)
    {
        // The first '=' divides the line: "a=b=c" sets a to "b=c". Text is taken as it stands,
        // with no trimming or unquoting.
        const wchar_t* equals = wcschr(p, L'=');
        if (!equals || equals == p)
            return false;
        lines.emplace_back(std::wstring(p, equals), std::wstring(equals + 1));
    }
    if (lines.empty())
        return false;
    CKvStringMap* entries = m_sections.GetObject(section);
    if (!entries && !(entries = AddSection(section)))
        return false;
    const std::wstring sectionName = m_sections.GetKeyAt(m_sections.Find(section));
    // Entries are set or added one by one, so keys that the text does not name stay in the
    // section. If a key occurs twice in the text, the later value wins.
    for (const auto& [key, value] : lines)
    {
        ClaimFirstOccurrence(sectionName, key.c_str());
        // Looked up anew for each line, because dropping echoes and adding entries can both move
        // positions.
        const int position = entries->Find(key.c_str(), static_cast<int>(key.size()));
        const bool done = position >= 0 ? entries->SetValueAt(position, value.c_str(), static_cast<int>(value.size()))
                                        : entries->AddWithValue(key.c_str(), static_cast<int>(key.size()),
                                                                value.c_str(), static_cast<int>(value.size()));
        if (!done)
            return false;
    }
    m_dirty = true;
    return true;
}

// Copies the sections and entries of other into this object; on equal keys the value from other
// wins. Its header lines, origins and echoes are not taken over, and its empty sections are passed
// by.
bool CKVIniFileReader::Merge(const CKVIniFileReader& other)
{
    if (!m_loaded || !other.m_loaded)
        return false;
    // Having nothing to take over is a success and leaves m_dirty as it was, so no needless save
    // follows.
    if (other.m_sections.IsEmpty())
        return true;
    for (int sectionPosition : other.m_sections.PositionsInBufferOrder())
    {
        const CKvStringMap* theirs = other.m_sections.GetObjectAt(sectionPosition);
        if (theirs->IsEmpty())
            continue;
        const wchar_t* name = other.m_sections.GetKeyAt(sectionPosition);
        CKvStringMap* mine = m_sections.GetObject(name);
        if (!mine && !(mine = AddSection(name)))
            return false;
        for (int position : theirs->PositionsInBufferOrder())
        {
            const wchar_t* key = theirs->GetKeyAt(position);
            const wchar_t* value = theirs->GetValueAt(position);
            const int length = theirs->GetValueLengthAt(position);
            const int mineAt = mine->Find(key);
            if (!(mineAt >= 0 ? mine->SetValueAt(mineAt, value, length) : mine->AddWithValue(key, -1, value, length)))
                return false;
        }
    }
    m_dirty = true;
    return true;
}
} // namespace webscrub
