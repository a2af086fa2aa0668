#include "foundation/xml/SimpleXMLElement.h"

#include "foundation/paths/FileReplace.h"
#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <new>

namespace
{
enum class ReadOutcome
{
    Read,
    NotOpened,
    Short,
    TooLarge,
    Failed,
};

ReadOutcome ReadWholeFile(const CString& path, std::string& bytes)
{
    // Readers may share the file; a writer would leave it half written.
    const UniqueFileHandle file(
        CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return ReadOutcome::NotOpened;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size))
        return ReadOutcome::Failed;
    if (size.QuadPart > static_cast<LONGLONG>(SimpleXMLElement::kMaxFileBytes))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"XML: %ls has %lld bytes, over the limit of %u; not read",
                           path.GetString(), size.QuadPart, static_cast<unsigned>(SimpleXMLElement::kMaxFileBytes));
        return ReadOutcome::TooLarge;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return ReadOutcome::Failed;
    if (read != bytes.size())
        return ReadOutcome::Short;
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return ReadOutcome::Read;
}
} // namespace

bool SimpleXMLElement::LoadFromFile(const CString& path, IZoSimpleXMLCrypter* crypter, const std::string& key)
{
    CSingleLock lock(m_lock);
    try
    {
        std::string document;
        switch (ReadWholeFile(path, document))
        {
        case ReadOutcome::Read:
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

bool SimpleXMLElement::SaveToFile(const CString& path, IZoSimpleXMLCrypter* crypter, const std::string& key)
{
    CSingleLock lock(m_lock);
    try
    {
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
