/*
 * Moves an element tree between memory and disk, as narrow text that may be enciphered or as
 * UTF-16. Loads fetch the bytes through ReadWholeFile and hand them to ParseBytes; saves take the
 * text from ToXML, encode it and pass it to ReplaceFileContents. The public methods hold m_lock
 * throughout and turn std::bad_alloc into a traced or plain false, so running out of memory does
 * not reach the caller. Loads report HasContent, because ParseBytes itself returns nothing.
 */
#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/paths/FileReplace.h"
#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <new>

namespace
{
// The callers trace only Failed, with the system error. TooLarge is traced where it is found,
// while NotOpened and Short pass silently.
enum class ReadOutcome
{
    Read,
    NotOpened,
    Short,
    TooLarge,
    Failed,
};

// Narrow documents end at a zero byte; UTF-16 ones hold zero bytes throughout.
ReadOutcome ReadWholeFile(const CString& path, std::string& bytes, bool endAtZero)
{
    // Readers may share the file; a writer would leave it half written.
    const UniqueFileHandle file(
        CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return ReadOutcome::NotOpened;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size))
        return ReadOutcome::Failed;
    // Checked before the buffer is allocated, so an oversized file costs no memory; the limit also
    // bounds the size handed to ReadFile.
    if (size.QuadPart > static_cast<LONGLONG>(SimpleXMLElement::kMaxFileBytes))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: %ls has %lld bytes, over the limit of %u; not read",
                           path.GetString(), size.QuadPart, static_cast<unsigned>(SimpleXMLElement::kMaxFileBytes));
        return ReadOutcome::TooLarge;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the call and counts as Read with no bytes.
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return ReadOutcome::Failed;
    if (read != bytes.size())
        return ReadOutcome::Short;
    // With the bytes of "<a>1</a>", a zero and then leftovers, the first 8 bytes are kept.
    if (endAtZero)
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return ReadOutcome::Read;
}
} // namespace

bool SimpleXMLElement::LoadFromFile(const CString& path, IZoSimpleXMLCrypter* crypter, const std::string& key)
{
    // ParseBytes takes m_lock again on this same thread, so the lock has to allow re-entry.
    SlimLockHold lock(m_lock);
    try
    {
        std::string document;
        switch (ReadWholeFile(path, document, true))
        {
        case ReadOutcome::Read:
            // The cut at a zero byte came before this step; it costs an enciphered file nothing,
            // since EncryptAES gives Base64 text, which holds no zero bytes.
            if (crypter)
                document = crypter->DecryptAES(document, key);
            ParseBytes(document, false);
            break;
        case ReadOutcome::Failed:
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Error reading %ls (%lu)", path.GetString(), GetLastError());
            Clear();
            return false;
        case ReadOutcome::NotOpened:
        case ReadOutcome::Short:
        // These outcomes leave the element as it was, so the result below then tells of content it
        // already had. Only a failed read empties it.
        case ReadOutcome::TooLarge:
            break;
        }
        return HasContent();
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory reading %ls", path.GetString());
        Clear();
        return false;
    }
}

bool SimpleXMLElement::LoadFromBytes(const std::string& bytes)
{
    SlimLockHold lock(m_lock);
    try
    {
        // Refused before parsing, with the element untouched.
        if (bytes.size() > kMaxFileBytes)
            return false;
        ParseBytes(bytes.substr(0, bytes.find('\0')), false);
        return HasContent();
    }
    catch (const std::bad_alloc&)
    {
        Clear();
        return false;
    }
}

bool SimpleXMLElement::SaveToFile(const CString& path, IZoSimpleXMLCrypter* crypter, const std::string& key)
{
    SlimLockHold lock(m_lock);
    try
    {
        // With false, ToXML gives plain text, which is encoded here; PostXML passes true to get
        // characters that are already UTF-8 bytes.
        std::string bytes = TextToUtf8(ToXML(CString(), false));
        if (crypter)
            bytes = crypter->EncryptAES(bytes, key);
        // A document is never empty, so nothing here means the cipher failed:
        // the file already there is kept.
        if (bytes.empty())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Nothing to write to %ls", path.GetString());
            return false;
        }
        return ReplaceFileContents(path, bytes);
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory writing %ls", path.GetString());
        return false;
    }
}

// Accepts the written bytes only if a fresh element can read them and gives the same text again.
// The check goes through LoadFromBytes, so a document over kMaxFileBytes or one without content
// fails it.
bool SimpleXMLElement::SaveToFileReadBack(const CString& path)
{
    SlimLockHold lock(m_lock);
    try
    {
        const CString text = ToXML(CString(), false);
        return ReplaceFileContents(path, TextToUtf8(text), [&text](const std::string& bytes) {
            SimpleXMLElement written;
            return written.LoadFromBytes(bytes) && written.ToXML(CString(), false) == text;
        });
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory writing %ls", path.GetString());
        return false;
    }
}

bool SimpleXMLElement::SaveToWideFile(const CString& path)
{
    SlimLockHold lock(m_lock);
    try
    {
        const CString text = ToXML(CString(), false);
        std::string bytes;
        // Widened before doubling, so the product is not computed in int.
        bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
        for (int i = 0; i < text.GetLength(); ++i)
        {
            // Each UTF-16 unit goes out low byte first: U+20AC becomes AC 20. No byte order mark
            // is written, and LoadFromWideFile does not need one.
            const auto code = static_cast<unsigned>(text.GetString()[i]);
            bytes.push_back(static_cast<char>(code & 0xff));
            bytes.push_back(static_cast<char>((code >> 8) & 0xff));
        }
        return ReplaceFileContents(path, bytes);
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory writing %ls", path.GetString());
        return false;
    }
}

bool SimpleXMLElement::LoadFromWideFile(const CString& path)
{
    SlimLockHold lock(m_lock);
    try
    {
        std::string bytes;
        // Cutting at a zero byte here would end the text inside its first ASCII character, as "A"
        // is stored as 41 00.
        switch (ReadWholeFile(path, bytes, false))
        {
        case ReadOutcome::Read:
            break;
        case ReadOutcome::Failed:
            CrashHandlerTraceW(TraceLevel::kError, L"XML: Error reading %ls (%lu)", path.GetString(), GetLastError());
            // Unlike LoadFromFile, a failed read keeps the present content, so true does not prove
            // that the file was read.
            return HasContent();
        case ReadOutcome::NotOpened:
        case ReadOutcome::Short:
        case ReadOutcome::TooLarge:
            return HasContent();
        }
        constexpr unsigned char kBom[] = {0xff, 0xfe};
        size_t start = 0;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == kBom[0] &&
            static_cast<unsigned char>(bytes[1]) == kBom[1])
            start = 2;
        // The text goes to the reader as UTF-8, which keeps every character;
        // an odd last byte is no character and is dropped.
        std::wstring text;
        text.reserve((bytes.size() - start) / 2);
        // The bytes FF FE 41 00 42 start at 2, give "A" from 41 00, and stop at 4 because 42 has
        // no partner.
        for (size_t at = start; at + 1 < bytes.size(); at += 2)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) |
                                                (static_cast<unsigned char>(bytes[at + 1]) << 8)));
        // The zero that ends the text is looked for only now, among whole characters.
        const size_t zero = text.find(L'\0');
        if (zero != std::wstring::npos)
            text.resize(zero);
        ParseBytes(TextToUtf8(CString(text.data(), static_cast<int>(text.size()))), false);
        return HasContent();
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: Out of memory reading %ls", path.GetString());
        return false;
    }
}
