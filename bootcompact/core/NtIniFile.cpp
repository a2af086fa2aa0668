/*
 * Loads an INI file into flat arrays of sections, keys and comments, edits them in memory and
 * composes the file anew as UTF-16 text. A load goes from raw bytes through the encoding check to
 * ParseLocked, which files the records through the Add...Locked methods; a rewrite goes through
 * ComposeLocked twice, to count and then to fill. Keys and comments refer to their section by
 * index, so records are only appended, or released all together. Methods ending in Locked expect
 * the lock held. m_status carries failures to LastStatus, and m_cut blocks rewriting after a parse
 * that could not keep its records.
 */
#include "bootcompact/core/NtIniFile.h"

#include "bootcompact/core/Text.h"

namespace bootcompact
{
namespace
{
constexpr int kGrowthStep = 32;
// The section index stays at most half full for every section the arrays can hold.
constexpr uint32_t kMaxSectionSlots = 1u << 24;
// Half of 16,777,216 slots is 8,388,608, above the 5,251,072 records of the default limit.
static_assert(kMaxSectionSlots / 2 >= kMaxIniRecords, "the index holds every section");
// Together with kOpenPauseMs this gives a busy file about one second before the open counts as
// failed.
constexpr int kOpenAttempts = 100;
constexpr uint32_t kOpenPauseMs = 10;
constexpr uint32_t kDefaultChars = 1024;
constexpr uint32_t kNumberChars = 255;
constexpr uint32_t kFormatStepChars = 1024;
constexpr wchar_t kComment = L';';
constexpr wchar_t kSectionStart = L'[';
constexpr wchar_t kSectionEnd = L']';
constexpr wchar_t kSeparator = L'=';

// These statuses concern the name or path itself, so LoadLocked gives up at once instead of
// waiting as it does for a busy file.
bool MissingFile(NtStatus status)
{
    return status == kNameNotFound || status == kPathNotFound || status == kObjectPathSyntaxBad ||
           status == kNameInvalid;
}

// A line break at text[at]: CR LF and LF CR count as one.
uint32_t BreakLength(const wchar_t* text, uint32_t at, uint32_t length)
{
    // The bound is checked first, so a break in the last position does not read past the text. CR
    // CR LF is two breaks: the lone CR, then the pair.
    if (at + 1 < length &&
        ((text[at] == L'\r' && text[at + 1] == L'\n') || (text[at] == L'\n' && text[at + 1] == L'\r')))
        return 2;
    return 1;
}

bool IsBreak(wchar_t c)
{
    return c == L'\r' || c == L'\n';
}

// FNV-1a over the folded characters: names equal without regard to case hash alike.
uint32_t FoldedHash(const wchar_t* name)
{
    uint32_t hash = 2166136261u;
    for (; name && *name; ++name)
    {
        hash ^= FoldCase(*name);
        hash *= 16777619u;
    }
    return hash;
}
} // namespace

// A byte-order mark decides first. Without one the share of zero bytes decides, since Latin text
// in UTF-16 has about one zero per character and 8-bit text has none.
IniEncoding DetectEncoding(const uint8_t* bytes, uint32_t count)
{
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return IniEncoding::Utf16Le;
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return IniEncoding::Utf16Be;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return IniEncoding::RefusedUtf8;
    uint32_t zeros = 0;
    uint32_t others = 0;
    uint32_t lineFeeds = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (bytes[i] == 0)
            ++zeros;
        else
            ++others;
        if (bytes[i] == '\n')
            ++lineFeeds;
    }
    // The characters [ab] without a mark are 5B 00 61 00 62 00 5D 00 in little-endian order: 4
    // zeros, 4 others and no line feed, so both 0 < 4 and 4 >= 2 hold.
    if (lineFeeds < zeros && zeros >= others / 2)
    {
        // Little-endian Latin text has its zeros at odd offsets, big-endian at even ones. The odd
        // ones are asked first, so zeros at both read as little-endian.
        if (count >= 8 && (bytes[3] == 0 || bytes[5] == 0 || bytes[7] == 0))
            return IniEncoding::Utf16Le;
        if (count >= 8 && (bytes[2] == 0 || bytes[4] == 0 || bytes[6] == 0))
            return IniEncoding::Utf16Be;
        return IniEncoding::Ansi;
    }
    // A few stray zeros pass: beside 200 other bytes, 19 zeros still read as ANSI and 20 refuse
    // the file. Below 10 other bytes the quotient is 0, so a single zero that gets here is enough.
    if (zeros > 0 && zeros >= others / 10)
        return IniEncoding::RefusedBinary;
    return IniEncoding::Ansi;
}

NtIniFile::NtIniFile(NtLayer& layer, uint32_t maxRecords) : m_layer(layer), m_maxRecords(maxRecords)
{
    // The status is kInvalidHandle whatever the creation answered, the same that AcquireLock gives
    // for a lock that does not exist.
    if (Failed(CreateLockWithRetries(m_layer, &m_lock)))
        m_status = kInvalidHandle;
}

NtIniFile::~NtIniFile()
{
    // Without the lock the strings may still be in use elsewhere: they stay, the heap goes with the program.
    if (AcquireLock(m_layer, &m_lock, kDestroyLockLimitMs) != kSuccess)
        return;
    ReleaseLocked();
    FreeString(m_path);
    // Released by hand: a LockHold would release only at the end of the scope, after LockDelete
    // had run.
    m_layer.LockRelease(&m_lock);
    m_layer.LockDelete(&m_lock);
    m_lock.created = false;
}

// Copies at most bound characters and a terminator. A failure sets m_status here, so callers only
// pass on their own failure value.
wchar_t* NtIniFile::CopyString(const wchar_t* text, uint32_t bound)
{
    const uint32_t count = TextLength(text, bound);
    auto* copy = static_cast<wchar_t*>(m_layer.Alloc((count + 1) * sizeof(wchar_t)));
    if (!copy)
    {
        m_status = kNoMemory;
        return nullptr;
    }
    TextCopy(copy, count + 1, text, count);
    return copy;
}

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
void NtIniFile::FreeString(wchar_t*& text)
{
    if (text)
        m_layer.Free(text);
    text = nullptr;
}

// Makes room for one more record behind the count present. The old array is freed only after the
// copy, so on failure it and its capacity stay valid. Pointers into the array do not survive a
// growth; indexes do.
NtStatus NtIniFile::Grow(void** array, int count, int* capacity, size_t recordBytes)
{
    if (count < *capacity)
        return kSuccess;
    // Doubling keeps the copies of a growing array linear in its records; the
    // last step stops at the most whole steps of 32 records the limit allows.
    const size_t most = m_maxRecords / kGrowthStep * kGrowthStep;
    // With a limit of 100 records, most is 96 and the capacities run 32, 64, 96: the doubling to
    // 128 is cut.
    size_t records = *capacity < kGrowthStep ? kGrowthStep : static_cast<size_t>(*capacity) * 2;
    if (records > most)
        records = most;
    // True when the array already stands at its most: in that example the 97th record is refused.
    // A limit below 32 leaves room for none.
    if (records <= static_cast<size_t>(count))
        return m_status = kQuotaExceeded;
    const size_t bytes = records * recordBytes;
    void* grown = m_layer.Alloc(bytes);
    if (!grown)
        return m_status = kNoMemory;
    if (*array)
    {
        CopyBytes(grown, *array, static_cast<size_t>(count) * recordBytes);
        m_layer.Free(*array);
    }
    *array = grown;
    *capacity = static_cast<int>(records);
    return kSuccess;
}

// Sizes the slot table for that many sections and refills it when the size changes.
// AddSectionLocked calls it before the new section is stored, so the refill covers the older ones
// and IndexSection adds the new one afterwards.
NtStatus NtIniFile::IndexSections(int sections)
{
    // At most half full, so a lookup soon meets a free slot.
    uint32_t slots = 64;
    // The size stays a power of two because lookups mask the hash with size minus one. 32 sections
    // fit 64 slots; the 33rd asks for 66 and gets 128.
    while (slots < 2u * static_cast<uint32_t>(sections) && slots < kMaxSectionSlots)
        slots *= 2;
    // At least one slot must stay free, or a lookup for an absent name would never end.
    if (slots <= static_cast<uint32_t>(sections))
        return m_status = kQuotaExceeded;
    if (slots == m_slotCount)
        return kSuccess;
    auto* table = static_cast<int*>(m_layer.Alloc(slots * sizeof(int)));
    if (!table)
        return m_status = kNoMemory;
    // The old table goes only once the new one is there, so a failed allocation leaves the index
    // usable.
    if (m_sectionSlots)
        m_layer.Free(m_sectionSlots);
    m_sectionSlots = table;
    m_slotCount = slots;
    for (int i = 0; i < m_sectionCount; ++i)
        IndexSection(i);
    return kSuccess;
}

// Expects the section's name in m_sections already and a free slot in the table. A taken slot
// sends it on to the next one, wrapping at the end.
void NtIniFile::IndexSection(int section)
{
    const uint32_t mask = m_slotCount - 1;
    uint32_t at = FoldedHash(m_sections[section].name) & mask;
    while (m_sectionSlots[at] != 0)
        at = (at + 1) & mask;
    m_sectionSlots[at] = section + 1;
}

// Starts at the slot of the name's hash and stops at a match or a free slot. Different names can
// share a run of slots, so each candidate's name is compared.
int NtIniFile::FindSectionLocked(const wchar_t* name) const
{
    if (!m_sectionSlots || !name)
        return -1;
    // Names are unique (adding one finds it first), so the one match is also the last.
    const uint32_t mask = m_slotCount - 1;
    for (uint32_t at = FoldedHash(name) & mask; m_sectionSlots[at] != 0; at = (at + 1) & mask)
    {
        const int section = m_sectionSlots[at] - 1;
        if (TextEqualNoCase(m_sections[section].name, name))
            return section;
    }
    return -1;
}

int NtIniFile::FindKeyLocked(int section, const wchar_t* name) const
{
    if (section < 0 || !name)
        return -1;
    // Keys of all sections share one array, so the section is compared too. Going backwards makes
    // the last of several equal names in a section the one that counts.
    for (int i = m_keyCount - 1; i >= 0; --i)
    {
        if (m_keys[i].section == section && TextEqualNoCase(m_keys[i].name, name))
            return i;
    }
    return -1;
}

// A section name that comes back later, in whatever letter case, leads to the first record: its
// keys join the earlier ones, and a rewrite puts them under one section line.
int NtIniFile::AddSectionLocked(const wchar_t* name)
{
    const int found = FindSectionLocked(name);
    if (found >= 0)
        return m_current = found;
    // The array and the index get their room before the name is copied, so a failure in any of
    // these steps adds no section.
    if (Failed(Grow(reinterpret_cast<void**>(&m_sections), m_sectionCount, &m_sectionCapacity, sizeof(Section))) ||
        Failed(IndexSections(m_sectionCount + 1)))
        return -1;
    wchar_t* copy = CopyString(name);
    if (!copy)
        return -1;
    m_sections[m_sectionCount] = Section{copy, 0};
    // IndexSection reads the name from the array, so the record has to be stored first.
    IndexSection(m_sectionCount);
    return m_current = m_sectionCount++;
}

// Appends without looking for an equal name: ParseLocked keeps duplicate keys this way, while
// SetLocked searches first. The section must be a valid index, as it is used unchecked.
int NtIniFile::AddKeyLocked(int section, const wchar_t* name, const wchar_t* value)
{
    if (Failed(Grow(reinterpret_cast<void**>(&m_keys), m_keyCount, &m_keyCapacity, sizeof(Key))))
        return -1;
    wchar_t* nameCopy = CopyString(name);
    // Both copies are tried before the check, so one path frees whichever succeeded. A null value
    // becomes an empty string, so readers need no null check.
    wchar_t* valueCopy = CopyString(value ? value : L"");
    if (!nameCopy || !valueCopy)
    {
        FreeString(nameCopy);
        FreeString(valueCopy);
        return -1;
    }
    m_keys[m_keyCount] = Key{nameCopy, valueCopy, section};
    ++m_sections[section].keys;
    return m_keyCount++;
}

// Stores section and key as given; CommentPlace deals with indexes that fit nothing when the file
// is composed.
NtStatus NtIniFile::AddCommentLocked(int section, int key, const wchar_t* text)
{
    const NtStatus grown =
        Grow(reinterpret_cast<void**>(&m_comments), m_commentCount, &m_commentCapacity, sizeof(Comment));
    if (Failed(grown))
        return grown;
    wchar_t* copy = CopyString(text ? text : L"");
    if (!copy)
        return kNoMemory;
    m_comments[m_commentCount++] = Comment{copy, key, section};
    return kSuccess;
}

// Once the lock is held, the former content and path go before anything else can fail, so a failed
// Create leaves an empty object and not the previous file's records.
int NtIniFile::Create(const wchar_t* path)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), 0;
    ReleaseLocked();
    m_cut = kSuccess;
    FreeString(m_path);
    if (!path || !*path)
    {
        m_status = kInvalidParameter;
        return 0;
    }
    m_path = CopyString(path, kIniStringChars);
    if (!m_path)
        return 0;
    m_status = LoadLocked();
    return m_sectionCount;
}

// Reads the file into one buffer, turns it into UTF-16 and hands it to ParseLocked. The status
// gates each stage: after a failure the later ones are skipped, but an opened file is still closed
// and the buffer freed.
NtStatus NtIniFile::LoadLocked()
{
    Handle file = nullptr;
    NtStatus status = kUnsuccessful;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        status = m_layer.FileOpen(m_path, false, false, &file);
        if (!Failed(status) || MissingFile(status))
            break;
        m_layer.Delay(kOpenPauseMs);
    }
    if (Failed(status))
        return status;

    int64_t size = 0;
    status = m_layer.FileSize(file, &size);
    if (!Failed(status) && size < kIniMinBytes)
        status = kFileTooSmall;
    // The upper limit also keeps the size within the 32-bit counts used below.
    if (!Failed(status) && size > kIniMaxBytes)
        status = kFileTooLarge;
    uint8_t* bytes = nullptr;
    if (!Failed(status))
    {
        // The two spare bytes hold the terminator ParseLocked writes when it works in this buffer:
        // 10 bytes are 5 characters, and the terminator takes bytes 10 and 11.
        bytes = static_cast<uint8_t*>(m_layer.Alloc(static_cast<size_t>(size) + 2));
        if (!bytes)
            status = kNoMemory;
    }
    uint32_t total = 0;
    // A read may bring less than asked, so the next goes on from the offset reached. A read of
    // nothing is made an error, or a file that shrank would keep the loop running.
    while (!Failed(status) && total < size)
    {
        uint32_t read = 0;
        status = m_layer.FileRead(file, bytes + total, static_cast<uint32_t>(size) - total, &read);
        if (!Failed(status) && read == 0)
            status = kEndOfFile;
        total += read;
    }
    m_layer.FileClose(file);
    if (Failed(status))
    {
        if (bytes)
            m_layer.Free(bytes);
        return status;
    }

    const uint32_t count = static_cast<uint32_t>(size);
    wchar_t* text = nullptr;
    uint32_t length = 0;
    switch (DetectEncoding(bytes, count))
    {
    case IniEncoding::RefusedUtf8:
        status = kNotSupported;
        break;
    case IniEncoding::RefusedBinary:
        status = kFileCorrupt;
        break;
    case IniEncoding::Utf16Le:
    case IniEncoding::Utf16Be: {
        const bool swap = DetectEncoding(bytes, count) == IniEncoding::Utf16Be;
        length = count / 2;
        text = reinterpret_cast<wchar_t*>(bytes);
        // Converts in place: character i comes from bytes 2i and 2i + 1, both read before they are
        // overwritten. Big-endian 00 5B and little-endian 5B 00 both give 5B; the halved count
        // leaves out an odd last byte.
        for (uint32_t i = 0; i < length; ++i)
        {
            const uint8_t first = bytes[2 * i];
            const uint8_t second = bytes[2 * i + 1];
            text[i] = swap ? static_cast<wchar_t>(first << 8 | second) : static_cast<wchar_t>(second << 8 | first);
        }
        break;
    }
    case IniEncoding::Ansi:
        // ANSI text needs a buffer of its own, as it widens from bytes to characters; the extra
        // one is for ParseLocked's terminator.
        text = static_cast<wchar_t*>(m_layer.Alloc((static_cast<size_t>(count) + 1) * sizeof(wchar_t)));
        if (!text)
            status = kNoMemory;
        else
            length = m_layer.AnsiToUnicode(reinterpret_cast<const char*>(bytes), count, text, count);
        break;
    }
    if (!Failed(status))
        ParseLocked(text, length);
    // UTF-16 text is the byte buffer itself, which must be freed only once.
    if (text && text != reinterpret_cast<wchar_t*>(bytes))
        m_layer.Free(text);
    m_layer.Free(bytes);
    return Failed(status) ? status : m_status;
}

// Works on a copy because ParseLocked edits its text in place. The path is left as it was, so a
// later WriteBack still goes to the path of the last Create.
int NtIniFile::LoadText(const wchar_t* text, uint32_t length)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), 0;
    ReleaseLocked();
    m_cut = kSuccess;
    auto* copy = static_cast<wchar_t*>(m_layer.Alloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (!copy)
        return m_status = kNoMemory, 0;
    CopyBytes(copy, text, length * sizeof(wchar_t));
    ParseLocked(copy, length);
    m_layer.Free(copy);
    return m_sectionCount;
}

// Makes two passes over one buffer: the first cleans the text, the second cuts it into lines and
// files them. The buffer needs length + 1 characters, since the terminator lands at text[length]
// when nothing was removed.
int NtIniFile::ParseLocked(wchar_t* text, uint32_t length)
{
    // Normalize in place (the result is never longer): a leading mark goes, a
    // backslash before a line break joins the two lines, every line break becomes one LF.
    uint32_t in = (length > 0 && text[0] == 0xFEFF) ? 1 : 0;
    uint32_t out = 0;
    while (in < length)
    {
        const wchar_t c = text[in];
        if (c == L'\\' && in + 1 < length && IsBreak(text[in + 1]))
        {
            in += 1 + BreakLength(text, in + 1, length);
            continue;
        }
        if (IsBreak(c))
        {
            text[out++] = L'\n';
            in += BreakLength(text, in, length);
            continue;
        }
        // A zero inside the text would cut a line short of what follows it.
        if (c != 0)
            text[out++] = c;
        ++in;
    }
    text[out] = 0;

    // Comments ahead of the first section line are filed under section 0 before it exists;
    // CommentPlace allows for that.
    int section = 0;
    int key = kBelowSectionLine; // the last key since the section line
    uint32_t start = 0;
    bool kept = true;
    while (kept && start < out)
    {
        uint32_t end = start;
        while (end < out && text[end] != L'\n')
            ++end;
        text[end] = 0;
        wchar_t* line = text + start;
        start = end + 1;
        // Blank lines are dropped here and the rewrite puts one before each section line, so they
        // do not pile up from one rewrite to the next.
        if (TrimText(line) == 0)
            continue;
        if (line[0] == kComment)
        {
            // The writer puts one blank after the semicolon: reading drops it, so rewrites add none.
            const wchar_t* comment = line + 1;
            if (*comment == L' ')
                ++comment;
            // After the lines [a] and x=1 a comment gets the index of x and is rewritten behind
            // it; directly after [a] it gets kBelowSectionLine.
            const int place = m_sectionCount == 0 ? kAboveSectionLine : key;
            kept = !Failed(AddCommentLocked(section, place, comment));
            continue;
        }
        if (line[0] == kSectionStart)
        {
            // The last bracket ends the name, so one inside the name is kept and text behind the
            // last is dropped. A line without one is skipped, and the section before it goes on.
            const int close = FindLast(line, kSectionEnd);
            if (close < 0)
                continue;
            line[close] = 0;
            TrimText(line, kSectionStart);
            const int added = AddSectionLocked(line);
            kept = added >= 0;
            section = kept ? added : section;
            key = kBelowSectionLine;
            continue;
        }
        // The first separator ends the name, so a=b=c is key a with the value b=c.
        wchar_t* separator = line;
        while (*separator && *separator != kSeparator)
            ++separator;
        if (!*separator)
            continue;
        *separator = 0;
        wchar_t* value = separator + 1;
        TrimText(line);
        TrimText(value);
        // A key before the first section line belongs nowhere.
        if (m_sectionCount == 0)
            continue;
        const int added = AddKeyLocked(section, line, value);
        kept = added >= 0;
        key = kept ? added : key;
    }
    if (!kept)
    {
        // What was read so far is not the file: none of it may be taken for it, nor written over it.
        m_cut = Failed(m_status) ? m_status : kNoMemory;
        // This leaves m_cut and m_status alone, so the reason outlives the records.
        ReleaseLocked();
    }
    // Adding sections moved the selection along; after a load it starts at the first section, or
    // at -1 when there is none.
    m_current = m_sectionCount > 0 ? 0 : -1;
    return m_sectionCount;
}

// An absent name gives -1 without touching m_status; only a lock that could not be had changes it.
int NtIniFile::FindSection(const wchar_t* name)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    return FindSectionLocked(name);
}

int NtIniFile::SelectSection(int index)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    if (index < 0 || index >= m_sectionCount)
    {
        m_status = kInvalidParameter;
        return -1;
    }
    return m_current = index;
}

int NtIniFile::SelectSection(const wchar_t* name)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    // An absent name keeps the former selection, so reads after an ignored -1 go to the old
    // section.
    const int found = FindSectionLocked(name);
    if (found >= 0)
        m_current = found;
    return found;
}

int NtIniFile::AddSection(const wchar_t* name)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    return AddSectionLocked(name);
}

// A result of 0 can mean an empty value, a buffer too small or a missing key. LastStatus tells the
// last apart: it is kNameNotFound even when the fallback was copied.
uint32_t NtIniFile::ReadText(const wchar_t* key, const wchar_t* fallback, wchar_t* buffer, uint32_t* size)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), 0;
    const int found = FindKeyLocked(m_current, key);
    if (found >= 0)
    {
        const uint32_t length = TextLength(m_keys[found].value);
        uint32_t copied = 0;
        // Strictly greater leaves room for the terminator: the value abc needs a size of 4. With
        // less, or no buffer, the caller still gets 4 back in *size and can allocate and ask
        // again.
        if (buffer && size && *size > length)
            copied = TextCopy(buffer, length + 1, m_keys[found].value);
        if (size)
            *size = length + 1;
        m_status = kSuccess;
        return copied;
    }
    m_status = kNameNotFound;
    if (!fallback || !buffer || !size || *size == 0)
        return 0;
    // The capacity counts the terminator, hence the one added to 1024. Unlike with a found key,
    // *size is left unchanged.
    const uint32_t capacity = *size < kDefaultChars + 1 ? *size : kDefaultChars + 1;
    return TextCopy(buffer, capacity, fallback);
}

// Takes leading blanks, one sign and digits, and stops at anything else: 12abc gives 12. A value
// without digits gives 0; the fallback is for a missing key or a lock not obtained.
int32_t NtIniFile::ReadNumber(const wchar_t* key, int32_t fallback)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), fallback;
    const int found = FindKeyLocked(m_current, key);
    if (found < 0)
        return fallback;
    const wchar_t* text = m_keys[found].value;
    uint32_t at = 0;
    while (at < kNumberChars && text[at] && text[at] <= 32)
        ++at;
    bool negative = false;
    if (at < kNumberChars && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    // Unsigned arithmetic wraps where signed would overflow, so 4294967295 comes out as -1.
    uint32_t number = 0;
    while (at < kNumberChars && text[at] >= L'0' && text[at] <= L'9')
        number = number * 10 + static_cast<uint32_t>(text[at++] - L'0');
    return static_cast<int32_t>(negative ? 0u - number : number);
}

int NtIniFile::SetLocked(const wchar_t* key, const wchar_t* value)
{
    if (m_current < 0 || m_current >= m_sectionCount || !key)
    {
        m_status = kInvalidParameter;
        return -1;
    }
    const int found = FindKeyLocked(m_current, key);
    if (found < 0)
        return AddKeyLocked(m_current, key, value);
    // The copy is made before the old value goes: when it fails the old value stays, and the new
    // text may even point into the old one.
    wchar_t* copy = CopyString(value ? value : L"");
    if (!copy)
        return -1;
    FreeString(m_keys[found].value);
    m_keys[found].value = copy;
    return found;
}

int NtIniFile::Set(const wchar_t* key, const wchar_t* value)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    return SetLocked(key, value);
}

// Formats into ever larger buffers until the text fits, so a cut value is not stored. It calls
// SetLocked and not Set, because the lock is already held.
int NtIniFile::SetFormatted(const wchar_t* key, const wchar_t* format, ...)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status(), -1;
    // The limit of 2,093,056 bytes is 1,046,528 two-byte characters, so at most 1022 sizes are
    // tried.
    for (uint32_t chars = kFormatStepChars; chars * sizeof(wchar_t) <= kGrowthLimitBytes; chars += kFormatStepChars)
    {
        auto* buffer = static_cast<wchar_t*>(m_layer.Alloc(chars * sizeof(wchar_t)));
        if (!buffer)
            return m_status = kNoMemory, -1;
        va_list arguments;
        // The argument list is started anew in each round, since formatting uses it up.
        va_start(arguments, format);
        const bool fitted = FormatTextV(buffer, chars, format, arguments);
        va_end(arguments);
        int result = -1;
        if (fitted)
            result = SetLocked(key, buffer);
        m_layer.Free(buffer);
        if (fitted)
            return result;
    }
    m_status = kQuotaExceeded;
    return -1;
}

NtStatus NtIniFile::AddComment(int section, int key, const wchar_t* text)
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status();
    return AddCommentLocked(section, key, text);
}

namespace
{
// The text of a write-back, counted first and then filled in one buffer.
struct TextBuilder
{
    // Null while only counting; otherwise it must hold at least the length counted before.
    wchar_t* out;
    // In characters and without a terminator, since the text goes to a file by its length.
    uint64_t length;
    void Add(const wchar_t* text)
    {
        for (; *text; ++text)
        {
            if (out)
                out[length] = *text;
            ++length;
        }
    }
    void Add(wchar_t c)
    {
        if (out)
            out[length] = c;
        ++length;
    }
    void CommentLine(const wchar_t* text)
    {
        Add(kComment);
        Add(L' ');
        Add(text);
        // A backslash right before the line break would join the next line
        // into the comment on the next read; a blank keeps them apart.
        if (*text && text[TextLength(text) - 1] == L'\\')
            Add(L' ');
        Add(L"\r\n");
    }
};

// Indexes from the layer's heap, each -1 (the end of a list) at first.
class IndexArray
{
  public:
    // A count of 0 allocates nothing yet is ready, so an object without keys or comments is not
    // taken for a full heap. m_items must stay declared before m_ready, which is computed from it.
    IndexArray(NtLayer& layer, int count)
        : m_layer(layer), m_items(count > 0 ? static_cast<int*>(layer.Alloc(count * sizeof(int))) : nullptr),
          m_ready(count <= 0 || m_items)
    {
        for (int i = 0; m_items && i < count; ++i)
            m_items[i] = -1;
    }
    ~IndexArray()
    {
        if (m_items)
            m_layer.Free(m_items);
    }
    IndexArray(const IndexArray&) = delete;
    IndexArray& operator=(const IndexArray&) = delete;
    [[nodiscard]] bool Ready() const { return m_ready; }
    int& operator[](int index) { return m_items[index]; }

  private:
    NtLayer& m_layer;
    int* m_items;
    bool m_ready;
};
} // namespace

NtStatus NtIniFile::WriteBack()
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status();
    return WriteLocked();
}

// Counts by composing without a buffer, so the size follows the same rules as the real rewrite.
// kIniMaxBytes is not applied here: a larger answer means WriteBack would refuse.
NtStatus NtIniFile::RewriteBytes(int64_t* bytes)
{
    *bytes = 0;
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
        return m_status = hold.Status();
    if (m_sectionCount == 0 && m_commentCount == 0)
        return kSuccess;
    uint64_t length = 0;
    const NtStatus status = ComposeLocked(nullptr, &length);
    if (Failed(status))
        return m_status = status;
    *bytes = static_cast<int64_t>(length * sizeof(wchar_t));
    return kSuccess;
}

// Numbers the places: one after each key, two for each section, one for the end. With 3 keys and 2
// sections the keys take 0 to 2, section 0 has 3 below its line and 4 above, section 1 has 5 and
// 6, and the end is 7.
int NtIniFile::CommentPlace(int comment) const
{
    const Comment& c = m_comments[comment];
    // One section is assumed when there is none, so a file of comments alone still has places for
    // them.
    const int sections = m_sectionCount > 0 ? m_sectionCount : 1;
    if (c.section < 0 || c.section >= sections)
        return m_keyCount + 2 * sections;
    // A key index out of range or from another section falls through to the section's line, so the
    // comment is still written.
    if (c.key >= 0 && c.key < m_keyCount && m_keys[c.key].section == c.section)
        return c.key;
    return m_keyCount + 2 * c.section + (c.key == kAboveSectionLine ? 1 : 0);
}

// Takes the same path with and without out, so the counted length fits the filling call as long as
// the lock is held across both. On failure *length is not set.
NtStatus NtIniFile::ComposeLocked(wchar_t* out, uint64_t* length)
{
    // The order of the rewrite as lists threaded through index arrays, built
    // in one pass each: the keys of every section, and the comments of every
    // place (after a key; below or above a section line; the end).
    const int sections = m_sectionCount > 0 ? m_sectionCount : 1;
    const int places = m_keyCount + 2 * sections + 1;
    IndexArray firstKey(m_layer, sections);
    IndexArray nextKey(m_layer, m_keyCount);
    IndexArray firstComment(m_layer, places);
    IndexArray nextComment(m_layer, m_commentCount);
    if (!firstKey.Ready() || !nextKey.Ready() || !firstComment.Ready() || !nextComment.Ready())
        return kNoMemory;
    // Going backwards and putting each key in front leaves the lists in file order: keys 0, 1, 2
    // of sections 0, 1, 0 give section 0 the list 0, 2.
    for (int k = m_keyCount - 1; k >= 0; --k)
    {
        const int s = m_keys[k].section;
        if (s < 0 || s >= m_sectionCount)
            continue;
        nextKey[k] = firstKey[s];
        firstKey[s] = k;
    }
    for (int c = m_commentCount - 1; c >= 0; --c)
    {
        const int place = CommentPlace(c);
        nextComment[c] = firstComment[place];
        firstComment[place] = c;
    }

    TextBuilder text{out, 0};
    const auto comments = [&](int place) {
        for (int c = firstComment[place]; c >= 0; c = nextComment[c])
            text.CommentLine(m_comments[c].text);
    };
    // The mark lets the next load recognise UTF-16 without counting zeros; ParseLocked then drops
    // it.
    text.Add(static_cast<wchar_t>(0xFEFF));
    // The loop over sections does not run in this case, so the two places of the assumed section
    // are written here.
    if (m_sectionCount == 0)
    {
        comments(m_keyCount + 1);
        comments(m_keyCount);
    }
    for (int s = 0; s < m_sectionCount; ++s)
    {
        comments(m_keyCount + 2 * s + 1);
        text.Add(L"\r\n");
        text.Add(kSectionStart);
        text.Add(m_sections[s].name);
        text.Add(kSectionEnd);
        text.Add(L"\r\n");
        comments(m_keyCount + 2 * s);
        for (int k = firstKey[s]; k >= 0; k = nextKey[k])
        {
            text.Add(m_keys[k].name);
            text.Add(L' ');
            text.Add(kSeparator);
            text.Add(L" \"");
            text.Add(m_keys[k].value);
            text.Add(L"\"\r\n");
            // Written right behind the key's line, so the next load ties them to the same key
            // again.
            comments(k);
        }
    }
    // The last place collects the comments whose section does not exist.
    comments(places - 1);
    *length = text.length;
    return kSuccess;
}

// The checks, the counting and the composing all come before the open, so a failure in any of them
// leaves the file untouched.
NtStatus NtIniFile::WriteLocked()
{
    // A file that did not load whole would lose the rest of it.
    if (Failed(m_cut))
        return m_status = m_cut;
    // An object without content reports success and does not empty the file.
    if (m_sectionCount == 0 && m_commentCount == 0)
        return kSuccess;
    if (!m_path)
        return m_status = kInvalidParameter;

    // Counted first, then composed into one buffer of that size.
    uint64_t length = 0;
    NtStatus status = ComposeLocked(nullptr, &length);
    if (Failed(status))
        return m_status = status;
    // A file the next load would refuse is never written: the one there stays, and the next boot can read it.
    if (length * sizeof(wchar_t) > static_cast<uint64_t>(kIniMaxBytes))
        return m_status = kFileTooLarge;
    auto* out = static_cast<wchar_t*>(m_layer.Alloc(static_cast<size_t>(length) * sizeof(wchar_t)));
    if (!out)
        return m_status = kNoMemory;
    status = ComposeLocked(out, &length);
    if (Failed(status))
    {
        m_layer.Free(out);
        return m_status = status;
    }

    Handle file = nullptr;
    status = kUnsuccessful;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt)
    {
        // Every failure is retried here, a missing path included, unlike in LoadLocked.
        status = m_layer.FileOpen(m_path, true, true, &file);
        if (!Failed(status))
            break;
        m_layer.Delay(kOpenPauseMs);
    }
    if (!Failed(status))
    {
        const auto bytes = static_cast<uint32_t>(length * sizeof(wchar_t));
        uint32_t written = 0;
        status = m_layer.FileWrite(file, out, bytes, &written);
        // A write that reports success but took fewer bytes still counts as failed.
        if (!Failed(status) && written != bytes)
            status = kShortWrite;
        // The flush runs even after a failed write, but its status counts only when the write went
        // well, so the first failure is the one reported.
        const NtStatus flushed = m_layer.FileFlush(file);
        if (!Failed(status))
            status = flushed;
        m_layer.FileClose(file);
    }
    m_layer.Free(out);
    m_status = status;
    return status;
}

// Empties the object but keeps its path and m_cut; only a new load clears m_cut.
void NtIniFile::Release()
{
    LockHold hold(m_layer, &m_lock);
    if (!hold.Held())
    {
        m_status = hold.Status();
        return;
    }
    ReleaseLocked();
}

// Strings go before the arrays that hold the pointers to them. The path is not included: Create
// and the destructor free it themselves.
void NtIniFile::ReleaseLocked()
{
    for (int i = 0; i < m_sectionCount; ++i)
        FreeString(m_sections[i].name);
    for (int i = 0; i < m_keyCount; ++i)
    {
        FreeString(m_keys[i].name);
        FreeString(m_keys[i].value);
    }
    for (int i = 0; i < m_commentCount; ++i)
        FreeString(m_comments[i].text);
    if (m_sections)
        m_layer.Free(m_sections);
    if (m_keys)
        m_layer.Free(m_keys);
    if (m_comments)
        m_layer.Free(m_comments);
    if (m_sectionSlots)
        m_layer.Free(m_sectionSlots);
    m_sectionSlots = nullptr;
    // Must drop to 0 with the table: IndexSections allocates nothing when the size already matches
    // and would leave the slots null.
    m_slotCount = 0;
    m_sections = nullptr;
    m_keys = nullptr;
    m_comments = nullptr;
    // Zero capacities make the next Grow allocate; a stale one would send the next record through
    // a null array.
    m_sectionCount = m_sectionCapacity = 0;
    m_keyCount = m_keyCapacity = 0;
    m_commentCount = m_commentCapacity = 0;
    m_current = -1;
}
} // namespace bootcompact
