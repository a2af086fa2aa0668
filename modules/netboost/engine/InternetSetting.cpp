/*
 * Supplies what the settings have in common: reading the id and Windows mask from the definition,
 * recording the old value before a change, and building the store entry named after the id. The
 * hex helpers turn bytes and text into plain digits for that store and back, and text passes
 * through UTF-8 on the way.
 */
#include "modules/netboost/engine/InternetSetting.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cwchar>

namespace netboost
{
CInternetSetting::~CInternetSetting() = default;

void CInternetSetting::Init(SimpleXMLElement* element)
{
    // Only a pointer is kept, so the element must still exist whenever GetChildText is called.
    m_element = element;
    if (element == nullptr)
        return;
    m_id = element->GetAttribute(L"id").GetString();
    m_winVer = static_cast<int>(std::wcstol(element->GetAttribute(L"winVer").GetString(), nullptr, 10));
    // A missing or non-numeric winVer parses as 0 and becomes 1, the bit that GetWindowsVersionBit
    // gives for versions it does not list.
    if (m_winVer == 0)
        m_winVer = 1;
}

KvString CInternetSetting::GetChildText(const wchar_t* name) const
{
    SimpleXMLElement* child = m_element != nullptr ? m_element->FindChild(name) : nullptr;
    return child != nullptr ? KvString(child->GetValue().GetString()) : KvString();
}

// The caller must change nothing when this returns false. With no journal set it returns true, and
// the change goes ahead unrecorded.
bool CInternetSetting::RecordOriginal() const
{
    if (m_journal == nullptr || m_journal->Record(*this))
        return true;
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CInternetSetting::RecordOriginal ##ERROR## previous value of %ls not kept, "
                       L"nothing changed",
                       m_id.GetString());
    return false;
}

KvString HexOfBytes(const std::vector<unsigned char>& bytes)
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes)
    {
        // High half first: the byte 0x3f becomes "3f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return KvString(text.c_str());
}

// Reverses HexOfBytes. An odd length fails at once; a bad pair fails midway and leaves the bytes
// before it in the output, so use them only on true.
bool BytesOfHex(const KvString& text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (text.GetLength() % 2 != 0)
        return false;
    for (int i = 0; i < text.GetLength(); i += 2)
    {
        const wchar_t pair[3] = {text.GetAt(i), text.GetAt(i + 1), 0};
        wchar_t* end = nullptr;
        const unsigned long value = std::wcstoul(pair, &end, 16);
        // Both characters must have been consumed: "4g" stops after the 4 and is refused.
        if (end != pair + 2)
            return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

KvString HexOfText(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    if (!text.empty())
    {
        // The first call only measures. The length is passed explicitly, so no terminating zero is
        // counted or stored.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(length > 0 ? length : 0);
        if (length > 0)
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                reinterpret_cast<char*>(bytes.data()), length, nullptr, nullptr);
    }
    return HexOfBytes(bytes);
}

bool TextOfHex(const KvString& hex, std::wstring& text)
{
    text.clear();
    std::vector<unsigned char> bytes;
    if (!BytesOfHex(hex, bytes))
        return false;
    // Empty input is valid, but MultiByteToWideChar fails on a length of zero, so it is answered
    // here.
    if (bytes.empty())
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    text.resize(length > 0 ? length : 0);
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                            text.data(), length);
    return true;
}

// Returns null when SaveOriginal gives nothing to keep.
std::unique_ptr<SimpleXMLElement> CInternetSetting::MakeStoreEntry() const
{
    std::unique_ptr<SimpleXMLElement> value = SaveOriginal();
    if (!value)
        return nullptr;
    auto entry = std::make_unique<SimpleXMLElement>(CString(m_id.GetString()), CString());
    entry->AddChild(value.get(), false);
    AddStoreDetails(*entry);
    return entry;
}

std::unique_ptr<SimpleXMLElement> MakeValueElement(const KvString& text)
{
    return std::make_unique<SimpleXMLElement>(CString(L"value"), CString(text.GetString()));
}

// A missing entry, a missing value element and an empty value all give the same empty text.
KvString ReadValueElement(SimpleXMLElement* entry)
{
    SimpleXMLElement* value = entry != nullptr ? entry->FindChild(L"value") : nullptr;
    return value != nullptr ? KvString(value->GetValue().GetString()) : KvString();
}
} // namespace netboost
