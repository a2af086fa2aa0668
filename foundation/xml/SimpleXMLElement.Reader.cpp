#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/XmlText.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

// The reader's rules were made for substring search: the element is named by
// the last closing tag, a child runs from its "<" to the closing tag of its
// name that pairs with it, and whatever has no closing tag is passed over.
// Searched literally, every "<" costs a scan to the end of the text, and
// documents from the network can be made of nothing else. Here the text is
// indexed once (its "<" positions, the tag each one opens or closes, grouped
// by name), and every search of those rules becomes a lookup in that index.

namespace
{
constexpr std::string_view kCDataStart = "<![CDATA[";
constexpr std::string_view kCDataEnd = "]]>";
constexpr size_t kNpos = std::string::npos;
constexpr uint32_t kNone = UINT32_MAX;
// Escaping a section can at most sextuple it; a document whose sections keep
// producing new ones past this is built to grow, not to be read.
constexpr size_t kCDataWorkFactor = 8;
constexpr size_t kCDataWorkSlack = 65536;
// Names are told apart by their hashes; names up to this length are also
// compared byte by byte, longer ones (never a real tag) only by two hashes.
constexpr size_t kComparedNameBytes = 256;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Character data sections become escaped text, so that the tag rules never
// see their markup characters. The text is taken as if each section were
// replaced and the search started again at the beginning: a replacement can
// complete a marker with the characters before it. Those characters are
// never more than the eight before the replaced section, so the text is
// built forwards and only that much of it is searched again.
bool EscapeCharacterData(const std::string& in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    size_t pos = 0;       // the text is out followed by in[pos..]
    size_t checkFrom = 0; // no marker starts in out before this
    size_t work = 0;
    const size_t workLimit = in.size() * kCDataWorkFactor + kCDataWorkSlack;
    const auto at = [&](size_t k) -> int {
        if (k < out.size())
            return static_cast<unsigned char>(out[k]);
        k = k - out.size() + pos;
        return k < in.size() ? static_cast<unsigned char>(in[k]) : -1;
    };
    const auto matches = [&](size_t k, std::string_view what) {
        for (size_t i = 0; i < what.size(); ++i)
            if (at(k + i) != static_cast<unsigned char>(what[i]))
                return false;
        return true;
    };
    for (;;)
    {
        // The first marker: where the last replacement may have completed
        // one, else in the text not yet taken.
        size_t start = kNpos;
        for (size_t k = checkFrom; k < out.size(); ++k)
            if (out[k] == '<' && matches(k, kCDataStart))
            {
                start = k;
                break;
            }
        if (start == kNpos)
        {
            const size_t found = in.find(kCDataStart, pos);
            if (found == kNpos)
                break;
            out.append(in, pos, found - pos);
            pos = found;
            start = out.size();
        }
        const size_t contentStart = start + kCDataStart.size();
        size_t end = kNpos;
        for (size_t k = contentStart; k < out.size(); ++k)
            if (out[k] == ']' && matches(k, kCDataEnd))
            {
                end = k;
                break;
            }
        if (end == kNpos)
        {
            const size_t from = std::max(contentStart, out.size()) - out.size() + pos;
            const size_t found = in.find(kCDataEnd, from);
            if (found == kNpos)
                break;
            end = found - pos + out.size();
        }
        std::string content;
        if (contentStart < out.size())
            content.assign(out, contentStart, std::min(end, out.size()) - contentStart);
        if (end > out.size())
        {
            const size_t inFrom = std::max(contentStart, out.size()) - out.size() + pos;
            content.append(in, inFrom, end - out.size() + pos - inFrom);
        }
        const size_t next = end + kCDataEnd.size() - out.size() + pos;
        work += content.size() + kCDataStart.size();
        if (work > workLimit)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Character data sections keep making new ones; not read");
            return false;
        }
        out.resize(start);
        out += XmlEscapeBytes(content);
        pos = next;
        checkFrom = start >= kCDataStart.size() - 1 ? start - (kCDataStart.size() - 1) : 0;
    }
    out.append(in, pos, kNpos);
    return true;
}

std::string Trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Attribute texts and values: UTF-8 bytes, then entities. Text of ASCII
// alone, nearly every value, is its own UTF-8: widened without the two calls
// of a conversion, and without a second pass when it holds no entity.
std::wstring DecodedText(std::string_view bytes)
{
    bool ascii = true;
    bool entity = false;
    for (const char c : bytes)
    {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        entity = entity || c == '&';
    }
    CString text;
    if (!ascii)
        text = XmlUnescape(Utf8BytesToText(bytes.data(), static_cast<int>(bytes.size())));
    else if (entity)
    {
        const std::wstring wide(bytes.begin(), bytes.end());
        text = XmlUnescape(CString(wide.data(), static_cast<int>(wide.size())));
    }
    else
        return std::wstring(bytes.begin(), bytes.end());
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

CString Decoded(std::string_view bytes)
{
    const std::wstring text = DecodedText(bytes);
    return CString(text.data(), static_cast<int>(text.size()));
}

// Element names are ASCII: taken byte for byte, only unescaped.
std::wstring NameText(std::string_view bytes)
{
    std::wstring name(bytes.size(), L'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        name[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    if (bytes.find('&') == std::string_view::npos)
        return name;
    const CString text = XmlUnescape(CString(name.data(), static_cast<int>(name.size())));
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The first position at or after a point where one character stands, for
// points that only move forwards: each character is looked at once.
class ForwardFind
{
  public:
    ForwardFind(std::string_view text, char wanted) : m_text(text), m_wanted(wanted) {}
    size_t From(size_t from)
    {
        if (m_searched && from >= m_from && (m_found == kNpos || from <= m_found))
            return m_found;
        m_searched = true;
        m_from = from;
        m_found = m_text.find(m_wanted, from);
        return m_found;
    }

  private:
    std::string_view m_text;
    char m_wanted;
    bool m_searched = false;
    size_t m_from = 0;
    size_t m_found = kNpos;
};

// Both ' name = "v" ' (the writer's form) and 'name="v"' are read; values are
// always in double quotes. The tag is the text from "<" up to its ">"; after
// each attribute the rest of it is trimmed and read again.
std::vector<std::pair<CString, CString>> ReadAttributes(std::string_view tag)
{
    std::vector<std::pair<CString, CString>> attributes;
    size_t end = tag.size();
    size_t begin = 0;
    ForwardFind equalsSign(tag, '=');
    ForwardFind firstBlank(tag, ' ');
    ForwardFind secondBlank(tag, ' ');
    ForwardFind openQuote(tag, '"');
    ForwardFind closeQuote(tag, '"');
    const auto within = [&](size_t at) { return at != kNpos && at < end ? at : kNpos; };
    for (;;)
    {
        const size_t equals = within(equalsSign.From(begin));
        if (equals == kNpos || equals == begin)
            break;
        const size_t blank = within(firstBlank.From(begin));
        const size_t nameStart = blank != kNpos && blank + 1 < equals ? blank + 1 : begin;
        // A name never runs past its "=", wherever the blanks around it are.
        const size_t nameBlank = nameStart == begin ? blank : within(secondBlank.From(nameStart));
        const size_t nameEnd = std::min(nameBlank, equals);
        const size_t quote = within(openQuote.From(equals));
        const size_t closing = quote == kNpos ? kNpos : within(closeQuote.From(quote + 1));
        const std::string_view value =
            closing == kNpos ? std::string_view() : tag.substr(quote + 1, closing - quote - 1);
        attributes.emplace_back(Decoded(Trimmed(tag.substr(nameStart, nameEnd - nameStart))), Decoded(value));
        begin = closing == kNpos ? equals + 1 : closing + 1;
        while (begin < end && IsBlank(tag[begin]))
            ++begin;
        while (end > begin && IsBlank(tag[end - 1]))
            --end;
    }
    return attributes;
}

// Polynomial hashes of every prefix under two moduli, so that any part of
// the text hashes in constant time.
class TextHash
{
  public:
    explicit TextHash(std::string_view text)
        : m_first(text.size() + 1), m_second(text.size() + 1), m_firstPower(text.size() + 1),
          m_secondPower(text.size() + 1)
    {
        m_firstPower[0] = m_secondPower[0] = 1;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const uint64_t c = static_cast<unsigned char>(text[i]) + 1u;
            m_first[i + 1] = static_cast<uint32_t>((uint64_t{m_first[i]} * kBaseFirst + c) % kModFirst);
            m_second[i + 1] = static_cast<uint32_t>((uint64_t{m_second[i]} * kBaseSecond + c) % kModSecond);
            m_firstPower[i + 1] = static_cast<uint32_t>(uint64_t{m_firstPower[i]} * kBaseFirst % kModFirst);
            m_secondPower[i + 1] = static_cast<uint32_t>(uint64_t{m_secondPower[i]} * kBaseSecond % kModSecond);
        }
    }
    uint64_t Of(size_t begin, size_t end) const
    {
        const uint64_t first =
            (m_first[end] + kModFirst - uint64_t{m_first[begin]} * m_firstPower[end - begin] % kModFirst) % kModFirst;
        const uint64_t second =
            (m_second[end] + kModSecond - uint64_t{m_second[begin]} * m_secondPower[end - begin] % kModSecond) %
            kModSecond;
        return first << 32 | second;
    }

  private:
    static constexpr uint64_t kModFirst = 2147483647;
    static constexpr uint64_t kModSecond = 2147483629;
    static constexpr uint64_t kBaseFirst = 911382323;
    static constexpr uint64_t kBaseSecond = 972663749;
    std::vector<uint32_t> m_first;
    std::vector<uint32_t> m_second;
    std::vector<uint32_t> m_firstPower;
    std::vector<uint32_t> m_secondPower;
};
} // namespace

// The index of one document text: every "<", the ">" and the blank after it,
// and the name each one opens ("<name>") or closes ("</name>"), names being
// grouped so that equal names share a group.
class XmlScan
{
  public:
    explicit XmlScan(std::string text);

    const std::string& Text() const { return m_text; }
    size_t LtCount() const { return m_lt.size(); }
    size_t LtAt(size_t index) const { return m_lt[index]; }
    // Index of the first "<" at or after a position.
    size_t FirstLtFrom(size_t position) const
    {
        return static_cast<size_t>(std::lower_bound(m_lt.begin(), m_lt.end(), position) - m_lt.begin());
    }
    // The ">" after the "<" of an index, npos when none.
    size_t GtAfter(size_t index) const { return m_gt[index] == kNone ? kNpos : m_gt[index]; }
    // The first "<" followed by the bytes [begin, end) within [from, limit), npos when none.
    size_t FindTag(size_t from, size_t limit, size_t begin, size_t end) const;
    // The end of the closing tag that pairs with the child opened at the "<"
    // of an index, within the text up to limit; npos when there is none.
    size_t ChildEnd(size_t index, size_t openEnd, size_t limit) const;

  private:
    struct Group
    {
        uint32_t closeBegin = 0;
        uint32_t closeCount = 0;
        uint32_t openBegin = 0;
        uint32_t openCount = 0;
        uint32_t sample = 0; // where the name's bytes stand
        uint32_t length = 0;
        uint64_t hash = 0;
    };
    bool SameBytes(size_t first, size_t second, size_t length) const
    {
        return length > kComparedNameBytes || std::memcmp(m_text.data() + first, m_text.data() + second, length) == 0;
    }
    size_t FindSlot(uint64_t hash, size_t begin, size_t end) const;
    int32_t Lookup(size_t begin, size_t end) const;
    int32_t Intern(size_t begin, size_t end);
    void BuildPairing();
    // First index in [from, to) of m_depthAt whose value is at most limit.
    size_t FirstAtMost(size_t from, size_t to, int32_t limit) const;
    size_t FirstAtMost(size_t node, size_t low, size_t high, size_t from, size_t to, int32_t limit) const;

    std::string m_text;
    TextHash m_hash;
    std::vector<uint32_t> m_lt;
    std::vector<uint32_t> m_gt;
    std::vector<uint32_t> m_nameEnd; // the first blank or ">" after the "<"
    std::vector<int32_t> m_openGroup;
    std::vector<int32_t> m_closeGroup;
    std::vector<Group> m_groups;
    // Open addressing in one array: a map node for each name cost more than
    // all the rest of the index.
    std::vector<int32_t> m_slots;
    size_t m_slotMask = 0;
    std::vector<uint32_t> m_closes; // per group, ascending
    std::vector<uint32_t> m_opens;
    // Per closing tag: the opening tags of its name before it less the
    // closing tags before it. Pairing walks these, so they are kept in a
    // tree of minimums.
    std::vector<int32_t> m_depthAt;
    std::vector<int32_t> m_tree;
    size_t m_leaves = 0;
};

XmlScan::XmlScan(std::string text) : m_text(std::move(text)), m_hash(m_text)
{
    for (size_t i = 0; i < m_text.size(); ++i)
        if (m_text[i] == '<')
            m_lt.push_back(static_cast<uint32_t>(i));
    m_gt.assign(m_lt.size(), kNone);
    m_nameEnd.assign(m_lt.size(), kNone);
    uint32_t nextGt = kNone;
    uint32_t nextStop = kNone;
    size_t index = m_lt.size();
    for (size_t i = m_text.size(); i-- > 0;)
    {
        if (m_text[i] == '>')
            nextGt = nextStop = static_cast<uint32_t>(i);
        else if (m_text[i] == ' ')
            nextStop = static_cast<uint32_t>(i);
        else if (m_text[i] == '<')
        {
            --index;
            m_gt[index] = nextGt;
            m_nameEnd[index] = nextStop;
        }
    }
    m_openGroup.assign(m_lt.size(), -1);
    m_closeGroup.assign(m_lt.size(), -1);
    // Every "<" names at most two groups; the table is kept at most two thirds full.
    size_t slots = 16;
    while (slots < 3 * m_lt.size())
        slots *= 2;
    m_slots.assign(slots, -1);
    m_slotMask = slots - 1;
    for (size_t i = 0; i < m_lt.size(); ++i)
    {
        if (m_gt[i] == kNone)
            continue;
        m_openGroup[i] = Intern(m_lt[i] + 1, m_gt[i]);
        if (m_text[m_lt[i] + 1] == '/')
            m_closeGroup[i] = Intern(m_lt[i] + 2, m_gt[i]);
    }
    BuildPairing();
}

size_t XmlScan::FindSlot(uint64_t hash, size_t begin, size_t end) const
{
    size_t slot = static_cast<size_t>((hash ^ (hash >> 29)) * 0x9E3779B97F4A7C15ull >> 7) & m_slotMask;
    for (;; slot = (slot + 1) & m_slotMask)
    {
        const int32_t group = m_slots[slot];
        if (group < 0 || (m_groups[group].hash == hash && m_groups[group].length == end - begin &&
                          SameBytes(m_groups[group].sample, begin, end - begin)))
            return slot;
    }
}

int32_t XmlScan::Lookup(size_t begin, size_t end) const
{
    return m_slots[FindSlot(m_hash.Of(begin, end), begin, end)];
}

int32_t XmlScan::Intern(size_t begin, size_t end)
{
    const uint64_t hash = m_hash.Of(begin, end);
    const size_t slot = FindSlot(hash, begin, end);
    if (m_slots[slot] >= 0)
        return m_slots[slot];
    Group group;
    group.sample = static_cast<uint32_t>(begin);
    group.length = static_cast<uint32_t>(end - begin);
    group.hash = hash;
    m_slots[slot] = static_cast<int32_t>(m_groups.size());
    m_groups.push_back(group);
    return m_slots[slot];
}

void XmlScan::BuildPairing()
{
    for (size_t i = 0; i < m_lt.size(); ++i)
    {
        if (m_openGroup[i] >= 0)
            ++m_groups[m_openGroup[i]].openCount;
        if (m_closeGroup[i] >= 0)
            ++m_groups[m_closeGroup[i]].closeCount;
    }
    uint32_t opens = 0;
    uint32_t closes = 0;
    for (Group& group : m_groups)
    {
        group.openBegin = opens;
        group.closeBegin = closes;
        opens += group.openCount;
        closes += group.closeCount;
        group.openCount = group.closeCount = 0;
    }
    m_opens.resize(opens);
    m_closes.resize(closes);
    for (size_t i = 0; i < m_lt.size(); ++i)
    {
        if (m_openGroup[i] >= 0)
        {
            Group& group = m_groups[m_openGroup[i]];
            m_opens[group.openBegin + group.openCount++] = m_lt[i];
        }
        if (m_closeGroup[i] >= 0)
        {
            Group& group = m_groups[m_closeGroup[i]];
            m_closes[group.closeBegin + group.closeCount++] = m_lt[i];
        }
    }
    m_depthAt.resize(closes);
    for (const Group& group : m_groups)
    {
        uint32_t before = 0;
        for (uint32_t k = 0; k < group.closeCount; ++k)
        {
            const uint32_t close = m_closes[group.closeBegin + k];
            while (before < group.openCount && m_opens[group.openBegin + before] < close)
                ++before;
            m_depthAt[group.closeBegin + k] = static_cast<int32_t>(before) - static_cast<int32_t>(k);
        }
    }
    m_leaves = 1;
    while (m_leaves < m_depthAt.size())
        m_leaves *= 2;
    m_tree.assign(2 * m_leaves, INT32_MAX);
    std::copy(m_depthAt.begin(), m_depthAt.end(), m_tree.begin() + static_cast<std::ptrdiff_t>(m_leaves));
    for (size_t node = m_leaves; node-- > 1;)
        m_tree[node] = std::min(m_tree[2 * node], m_tree[2 * node + 1]);
}

size_t XmlScan::FirstAtMost(size_t from, size_t to, int32_t limit) const
{
    return from >= to ? kNpos : FirstAtMost(1, 0, m_leaves, from, to, limit);
}

size_t XmlScan::FirstAtMost(size_t node, size_t low, size_t high, size_t from, size_t to, int32_t limit) const
{
    if (high <= from || low >= to || m_tree[node] > limit)
        return kNpos;
    if (high - low == 1)
        return low;
    const size_t middle = (low + high) / 2;
    const size_t left = FirstAtMost(2 * node, low, middle, from, to, limit);
    return left != kNpos ? left : FirstAtMost(2 * node + 1, middle, high, from, to, limit);
}

size_t XmlScan::FindTag(size_t from, size_t limit, size_t begin, size_t end) const
{
    const size_t length = end - begin;
    const uint64_t wanted = m_hash.Of(begin, end);
    for (size_t index = FirstLtFrom(from); index < m_lt.size() && m_lt[index] < limit; ++index)
    {
        const size_t at = m_lt[index];
        if (at + 1 + length <= limit && m_hash.Of(at + 1, at + 1 + length) == wanted &&
            SameBytes(at + 1, begin, length))
            return at;
    }
    return kNpos;
}

size_t XmlScan::ChildEnd(size_t index, size_t openEnd, size_t limit) const
{
    // The child's name runs to the first blank or ">"; it pairs with tags of
    // exactly that name.
    const size_t start = m_lt[index];
    const int32_t id = m_nameEnd[index] == m_gt[index] ? m_openGroup[index] : Lookup(start + 1, m_nameEnd[index]);
    if (id < 0)
        return kNpos;
    const Group& group = m_groups[id];
    const auto closes = m_closes.begin() + group.closeBegin;
    const auto opens = m_opens.begin() + group.openBegin;
    const size_t firstClose = static_cast<size_t>(std::lower_bound(closes, closes + group.closeCount, start) - closes);
    const size_t firstOpen = static_cast<size_t>(std::lower_bound(opens, opens + group.openCount, openEnd + 1) - opens);
    // The first closing tag takes the child; every bare opening tag of the
    // name met before the closing tag in hand moves it on by one. That ends
    // at the first closing tag with no more such opening tags before it than
    // closing tags passed over.
    const size_t found = FirstAtMost(group.closeBegin + firstClose, group.closeBegin + group.closeCount,
                                     static_cast<int32_t>(firstOpen) - static_cast<int32_t>(firstClose));
    if (found == kNpos)
        return kNpos;
    const size_t close = m_closes[found];
    if (close >= limit || close <= openEnd)
        return kNpos;
    return close + group.length + 3;
}

namespace
{
// The one-pass reading of the writer's form: every "<" opens an element or
// closes the one open, names hold no blank or markup character, only the
// root has attributes, an element holds either text or elements with nothing
// between them, and nothing but one declaration and blanks stands outside
// the root. For such a text every rule of the general reader gives the plain
// nesting; whatever else a text holds is left to that reader.
class WrittenForm
{
  public:
    explicit WrittenForm(const std::string& text) : m_text(text) {}

    // The root's parts; false when the text is not in the written form.
    bool ReadDocument(std::string_view& name, std::string_view& tag,
                      std::vector<std::unique_ptr<SimpleXMLElement>>& children, std::optional<std::string_view>& value,
                      const std::function<std::unique_ptr<SimpleXMLElement>(WrittenForm&, int)>& readChild)
    {
        m_readChild = &readChild;
        SkipBlanks();
        if (At(m_at) == '<' && At(m_at + 1) == '?')
        {
            const size_t end = m_text.find('>', m_at);
            if (end == kNpos || m_text.find('<', m_at + 1) < end)
                return false;
            m_at = end + 1;
            SkipBlanks();
        }
        if (!ReadElement(0, name, &tag, children, value))
            return false;
        SkipBlanks();
        return m_at == m_text.size();
    }

    // One element below the root, at its "<"; false when not in the written form.
    bool ReadElement(int depth, std::string_view& name, std::string_view* tag,
                     std::vector<std::unique_ptr<SimpleXMLElement>>& children, std::optional<std::string_view>& value)
    {
        if (At(m_at) != '<')
            return false;
        const size_t nameBegin = m_at + 1;
        size_t nameEnd = nameBegin;
        while (nameEnd < m_text.size() && IsNameByte(m_text[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameBegin || m_text[nameBegin] == '?' || m_text[nameBegin] == '!')
            return false;
        const size_t gt = m_text.find('>', nameEnd);
        if (gt == kNpos || (At(nameEnd) != '>' && At(nameEnd) != ' '))
            return false;
        if (gt != nameEnd)
        {
            // Attributes: the root's alone, as the writer gives them, never self-closing.
            const std::string_view attributes(m_text.data() + nameEnd, gt - nameEnd);
            const size_t last = attributes.find_last_not_of(" \r\v\f");
            if (tag == nullptr || attributes.find('<') != std::string_view::npos ||
                (last != std::string_view::npos && attributes[last] == '/'))
                return false;
        }
        if (tag != nullptr)
            *tag = std::string_view(m_text.data() + m_at, gt - m_at);
        name = std::string_view(m_text).substr(nameBegin, nameEnd - nameBegin);
        m_at = gt + 1;
        if (At(m_at) == '<' && At(m_at + 1) != '/')
        {
            // Elements, one after the other, up to the closing tag; gathered
            // first, so the element's list is made once at its size.
            if (m_gathered.size() <= static_cast<size_t>(depth))
                m_gathered.resize(static_cast<size_t>(depth) + 1);
            std::vector<std::unique_ptr<SimpleXMLElement>>& gathered = m_gathered[static_cast<size_t>(depth)];
            gathered.clear();
            while (At(m_at) == '<' && At(m_at + 1) != '/')
            {
                if (depth >= SimpleXMLElement::kMaxDepth)
                    return false;
                std::unique_ptr<SimpleXMLElement> child = (*m_readChild)(*this, depth + 1);
                if (!child)
                    return false;
                gathered.push_back(std::move(child));
            }
            children.reserve(children.size() + gathered.size());
            for (auto& child : gathered)
                children.push_back(std::move(child));
            gathered.clear();
        }
        else
        {
            const size_t close = m_text.find('<', m_at);
            if (close == kNpos)
                return false;
            value = std::string_view(m_text.data() + m_at, close - m_at);
            m_at = close;
        }
        // The closing tag of exactly that name.
        if (At(m_at) != '<' || At(m_at + 1) != '/' || m_text.compare(m_at + 2, name.size(), name) != 0 ||
            At(m_at + 2 + name.size()) != '>')
            return false;
        m_at += name.size() + 3;
        return true;
    }

  private:
    static bool IsNameByte(char c) { return !IsBlank(c) && c != '<' && c != '>' && c != '/' && c != '"' && c != '='; }
    int At(size_t at) const { return at < m_text.size() ? static_cast<unsigned char>(m_text[at]) : -1; }
    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    const std::string& m_text;
    size_t m_at = 0;
    // The children read so far at each depth; a deque, whose slots stay where
    // they are while deeper ones are added.
    std::deque<std::vector<std::unique_ptr<SimpleXMLElement>>> m_gathered;
    const std::function<std::unique_ptr<SimpleXMLElement>(WrittenForm&, int)>* m_readChild = nullptr;
};
} // namespace

bool SimpleXMLElement::ParseWrittenForm(const std::string& text)
{
    // Each element below the root is made as the general reader makes it,
    // its name and value taken straight into it: a large store is some
    // hundred thousand elements, and every interim copy of a text was a heap call.
    const std::function<std::unique_ptr<SimpleXMLElement>(WrittenForm&, int)> readChild =
        [&readChild](WrittenForm& form, int depth) -> std::unique_ptr<SimpleXMLElement> {
        std::unique_ptr<SimpleXMLElement> element(new SimpleXMLElement(std::wstring()));
        std::string_view name;
        std::optional<std::string_view> value;
        if (!form.ReadElement(depth, name, nullptr, element->m_children, value))
            return nullptr;
        element->m_name = NameText(name);
        if (value)
            element->SetValueText(DecodedText(*value));
        return element;
    };
    std::string_view name;
    std::string_view tag;
    std::vector<std::unique_ptr<SimpleXMLElement>> children;
    std::optional<std::string_view> value;
    WrittenForm form(text);
    if (!form.ReadDocument(name, tag, children, value, readChild))
        return false;
    SlimLockHold lock(m_lock);
    m_name = NameText(name);
    SetParsedAttributes(ReadAttributes(tag));
    for (auto& child : children)
        m_children.push_back(std::move(child));
    if (value)
        SetValueText(DecodedText(*value));
    return true;
}

void SimpleXMLElement::Parse(const CString& text, bool nested)
{
    ParseBytes(TextToAnsi(text), nested);
}

void SimpleXMLElement::ParseBytes(const std::string& source, bool nested)
{
    if (source.size() >= kNone)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: A document of %llu bytes is not read",
                           static_cast<unsigned long long>(source.size()));
        return;
    }
    std::string text;
    if (nested)
        text = source;
    else
    {
        // The writer's own form is read in one pass; it holds no character data section.
        text.reserve(source.size());
        std::copy_if(source.begin(), source.end(), std::back_inserter(text),
                     [](char c) { return c != '\t' && c != '\n'; });
        try
        {
            if (ParseWrittenForm(text))
                return;
        }
        catch (const std::bad_alloc&)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory reading a document of %llu bytes",
                               static_cast<unsigned long long>(source.size()));
            return;
        }
        if (!EscapeCharacterData(source, text))
            return;
        std::erase_if(text, [](char c) { return c == '\t' || c == '\n'; });
    }
    // The index takes some tens of bytes for every "<": a document of
    // nothing else can ask more than a 32-bit process has.
    try
    {
        const XmlScan scan(std::move(text));
        ParseRange(scan, 0, scan.Text().size(), 0);
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory reading a document of %llu bytes; read in part",
                           static_cast<unsigned long long>(source.size()));
    }
}

bool SimpleXMLElement::ParseRange(const XmlScan& scan, size_t begin, size_t end, int depth)
{
    SlimLockHold lock(m_lock);
    const std::string& text = scan.Text();

    // The element is found by its closing tag: the last "<" of its text.
    const size_t lastIndex = scan.FirstLtFrom(end);
    if (lastIndex == 0 || scan.LtAt(lastIndex - 1) <= begin)
        return false;
    const size_t last = scan.LtAt(lastIndex - 1);
    const size_t lastEnd = scan.GtAfter(lastIndex - 1);
    if (lastEnd == kNpos || lastEnd >= end)
        return false;
    // Searched as written, kept unescaped. "<>" at the end names the element
    // with the rest of the text.
    size_t nameBegin = last + 2;
    size_t nameEnd = lastEnd >= last + 2 ? lastEnd : end;
    while (nameBegin < nameEnd && IsBlank(text[nameBegin]))
        ++nameBegin;
    while (nameEnd > nameBegin && IsBlank(text[nameEnd - 1]))
        --nameEnd;
    const std::string name = text.substr(nameBegin, nameEnd - nameBegin);
    // A close tag without a name, or one that names a declaration, would make
    // the "<?xml ...?>" line the element: written again, that line becomes an
    // element no reader takes, and the document is lost.
    if (name.empty() || name.front() == '?')
    {
        m_name.clear();
        return false;
    }
    // The element opens at the first "<" followed by its name: nearly always
    // where its text begins.
    const size_t open =
        text[begin] == '<' && begin + 1 + name.size() <= end && text.compare(begin + 1, name.size(), name) == 0
            ? begin
            : scan.FindTag(begin, end, nameBegin, nameEnd);
    if (open == kNpos)
    {
        m_name.clear();
        return false;
    }
    m_name = NameText(name);
    const size_t openIndex = scan.FirstLtFrom(open);
    const size_t openEnd = scan.GtAfter(openIndex);
    if (openEnd == kNpos || openEnd >= end)
        return true;

    SetParsedAttributes(ReadAttributes(std::string_view(text).substr(open, openEnd - open)));

    bool markupInside = false;
    for (size_t index = scan.FirstLtFrom(openEnd); index < scan.LtCount() && scan.LtAt(index) < last;)
    {
        markupInside = true;
        const size_t start = scan.LtAt(index);
        const size_t childOpenEnd = scan.GtAfter(index);
        const size_t childEnd = childOpenEnd == kNpos ? kNpos : scan.ChildEnd(index, childOpenEnd, end);
        if (childEnd == kNpos)
        {
            // Self-closing tags and other markup without a closing tag are passed over.
            ++index;
            continue;
        }
        if (depth >= kMaxDepth)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Elements nested deeper than %d are not read", kMaxDepth);
            break;
        }
        auto child = std::make_unique<SimpleXMLElement>();
        if (child->ParseRange(scan, start, childEnd, depth + 1))
            m_children.push_back(std::move(child));
        index = scan.FirstLtFrom(childEnd);
    }
    if (!markupInside && last > openEnd)
        SetValueText(DecodedText(std::string_view(text).substr(openEnd + 1, last - openEnd - 1)));
    return true;
}
