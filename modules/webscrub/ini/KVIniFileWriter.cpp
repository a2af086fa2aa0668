// Writing a content back: the flat writer, the include-aware writer and the save.
#include "foundation/paths/FileReplace.h"
#include "modules/webscrub/ini/KVIniFileReader.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <optional>

namespace webscrub
{
namespace
{
constexpr wchar_t kLineEnd[] = L"\r\n";
// Origin records use the shape section + "[]" + key. Lines above the first section have no section
// name, so this prefix stands in for it.
constexpr wchar_t kHeaderRecordPrefix[] = L"[??][]";
// A block with this name is left out of the output like an include, but close() writes no
// directive for it.
constexpr wchar_t kMergedBlockName[] = L"??";

void AppendEntry(std::wstring& out, const wchar_t* key, const wchar_t* value)
{
    // A "#" key marks a line kept verbatim: "#12" with the value "; note" gives "; note", while
    // "Path" with "a" gives "Path=a".
    if (key[0] != L'#')
        out.append(key).append(L"=");
    out.append(value).append(kLineEnd);
}

// kAnsi gives bytes in the system code page without a mark. Any other encoding gives two bytes per
// character behind a byte order mark, big-endian just for kUtf16Be.
std::string EncodeText(const std::wstring& text, int encoding)
{
    std::string bytes;
    if (encoding == IniEncoding::kAnsi)
    {
        // The first call measures and the second converts. The length is passed explicitly, so no
        // closing zero is counted; an empty text gives 0 and stays empty.
        const int count =
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        if (count > 0)
        {
            bytes.resize(count);
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), count, nullptr,
                                nullptr);
        }
        return bytes;
    }
    const bool little = encoding != IniEncoding::kUtf16Be;
    bytes.reserve(2 + 2 * text.size());
    bytes += little ? "\xFF\xFE" : "\xFE\xFF";
    for (wchar_t c : text)
    {
        // The character 0x20AC splits into low AC and high 20, written as AC 20 in little-endian
        // and 20 AC in big-endian.
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>((c >> 8) & 0xFF);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}
std::wstring TargetWithSuffix(const std::wstring& path, const wchar_t* suffix)
{
    if (!suffix || !*suffix)
        return path;
    const size_t slash = path.find_last_of(L"\\/");
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    // A dot inside a folder name is no extension. "C:\x\a.ini" with "_1" becomes "C:\x\a_1.ini",
    // but "C:\x.y\a" becomes "C:\x.y\a_1".
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < nameStart)
        dot = path.size();
    return path.substr(0, dot) + suffix + path.substr(dot);
}
} // namespace

std::wstring CKVIniFileReader::ComposeText() const
{
    if (m_headerLines.IsEmpty() && m_sections.IsEmpty())
        return std::wstring();
    return (!m_origins.IsEmpty() && !m_flatSave) ? ComposeWithIncludes() : ComposeFlat();
}

std::wstring CKVIniFileReader::ComposeFlat() const
{
    std::wstring out;
    for (int position : m_headerLines.PositionsInBufferOrder())
        out.append(m_headerLines.GetValueAt(position)).append(kLineEnd);
    if (!m_headerLines.IsEmpty())
        out.append(kLineEnd);
    // Buffer order is the order in which the lines stand in the content; plain positions could
    // follow the sorted keys instead.
    for (int sectionPosition : m_sections.PositionsInBufferOrder())
    {
        const CKvStringMap* entries = m_sections.GetObjectAt(sectionPosition);
        if (entries->IsEmpty())
            continue;
        out.append(L"[").append(m_sections.GetKeyAt(sectionPosition)).append(L"]").append(kLineEnd);
        for (int position : entries->PositionsInBufferOrder())
            AppendEntry(out, entries->GetKeyAt(position), entries->GetValueAt(position));
        out.append(kLineEnd);
    }
    return out;
}

// Walks the items in buffer order and lets each run of included items collapse into one directive.
// The directive is written when the run ends, not when it starts: own A, then B and C from x.ini,
// then own D gives A, "$include <x.ini>", D. An open block is held in "block" until close() runs.
std::wstring CKVIniFileReader::ComposeWithIncludes() const
{
    std::wstring out;
    std::optional<std::wstring> block;

    auto close = [&](bool beforeSectionHeader) {
        if (!block)
            return;
        if (*block != kMergedBlockName)
            out.append(L"$include <").append(*block).append(L">").append(kLineEnd);
        // The blank line sets the directive apart from a section header that follows; before a
        // plain key line none is wanted.
        if (beforeSectionHeader)
            out.append(kLineEnd);
        block.reset();
    };
    // Whether the item is written; opens and closes include blocks on the way.
    auto decide = [&](const std::wstring& recordKey, bool sectionHeader) {
        Origin origin;
        // An item without an origin record belongs to this file. It ends the open block first, so
        // the directive lands above it.
        if (!FindOrigin(recordKey, origin))
        {
            close(sectionHeader);
            return true;
        }
        if (block)
        {
            // Items of a nested include (depth other than 1) stay inside the open block, as do
            // more items of the same file in any letter case. A different directly included file
            // closes the block and opens its own.
            if (origin.depth != 1 || _wcsicmp(origin.name.c_str(), block->c_str()) == 0)
                return false;
            close(false);
        }
        block = origin.name;
        return false;
    };

    // Remembers whether the latest item was written as text, so that a blank line follows own
    // lines and not a pending include.
    bool lastWritten = false;
    for (int position : m_headerLines.PositionsInBufferOrder())
    {
        lastWritten = decide(kHeaderRecordPrefix + std::wstring(m_headerLines.GetKeyAt(position)), false);
        if (lastWritten)
            out.append(m_headerLines.GetValueAt(position)).append(kLineEnd);
    }
    if (lastWritten)
        out.append(kLineEnd);
    for (int sectionPosition : m_sections.PositionsInBufferOrder())
    {
        const std::wstring name = m_sections.GetKeyAt(sectionPosition);
        const CKvStringMap* entries = m_sections.GetObjectAt(sectionPosition);
        // An empty section still takes part in the blocks, so an include made of one stays a directive.
        const bool headerWritten = decide(name, true);
        if (entries->IsEmpty())
            continue;
        // Header and entries are decided separately. A section that an include opened can still
        // hold own lines; these then follow the directive without a header being repeated.
        if (headerWritten)
            out.append(L"[").append(name).append(L"]").append(kLineEnd);
        lastWritten = false;
        for (int position : entries->PositionsInBufferOrder())
        {
            const wchar_t* key = entries->GetKeyAt(position);
            lastWritten = decide(name + L"[]" + key, false);
            if (lastWritten)
                AppendEntry(out, key, entries->GetValueAt(position));
        }
        if (lastWritten)
            out.append(kLineEnd);
    }
    // An include at the very end has no later item to close it, so its directive would be lost
    // without this call.
    close(false);
    return out;
}

// Returns true without touching the disk when nothing changed and force is off. A failed write
// leaves the content dirty, so a later save tries again.
bool CKVIniFileReader::Save(SECURITY_ATTRIBUTES* security, int encoding, const wchar_t* titleSuffix, bool force)
{
    if (!m_loaded)
        return false;
    if (!m_dirty && !force)
        return true;
    // The caller's encoding wins, then the content's own, then UTF-16LE.
    if (encoding == IniEncoding::kNone)
        encoding = m_encoding != IniEncoding::kNone ? m_encoding : IniEncoding::kUtf16Le;
    if (encoding < IniEncoding::kAnsi || encoding > IniEncoding::kUtf16Be)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## unknown encoding %d; \"%s\" not saved", encoding,
                           m_path.c_str());
        return false;
    }
    if (m_path.empty())
        return false;
    const std::wstring target = TargetWithSuffix(m_path, titleSuffix);
    if (m_headerLines.IsEmpty() && m_sections.IsEmpty())
    {
        // Nothing to write: the file stays as it was rather than being cut to its mark.
        CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## \"%s\" has nothing to write; file left as it was",
                           target.c_str());
        return false;
    }
    // Sections that are all empty give an empty text: the file is then its mark alone.
    const std::wstring text = ComposeText();
    // Must be asked before the write, because afterwards the target exists either way and a new
    // file could no longer be told from an old one.
    const bool existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!ReplaceFileContents(CString(target.c_str()), EncodeText(text, encoding)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" could not be written", target.c_str());
        return false;
    }
    // The caller's access list is meant for a file this save creates, not for one the user already has.
    if (!existed && security && security->lpSecurityDescriptor &&
        !SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, security->lpSecurityDescriptor))
        CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## access list of new \"%s\" not set (error %lu)",
                           target.c_str(), GetLastError());
    // Reached only once the file has been written; a failed access list is traced above but does
    // not fail the save. The store receives the text before encoding, under the suffixed target
    // path.
    CIniTextStore::Instance().Put(target, text, encoding);
    m_dirty = false;
    return true;
}
} // namespace webscrub
