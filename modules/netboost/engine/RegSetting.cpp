/*
 * Compares one registry value with an optimal text, writes that text, and can put back what stood
 * there before. Optimize takes a new reading through ReadValue, fills the members that describe
 * the original, has them recorded, and writes last. Reset uses the same members in the other
 * direction and ends with a Check. LoadOriginal and SaveOriginal carry them from and to XML.
 * Optimize changes nothing unless an earlier Check found the value not optimal.
 */
#include "modules/netboost/engine/RegSetting.h"

#include "foundation/registry/Registry.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <string>

namespace netboost
{
namespace
{
constexpr wchar_t kCreatedAttribute[] = L"created";
constexpr wchar_t kTypeAttribute[] = L"regtype";
constexpr wchar_t kBytesAttribute[] = L"bytes";
// Far above any value a setting names; a longer one is not kept raw.
constexpr DWORD kMaxRawBytes = 64 * 1024;

} // namespace

CRegSetting::CRegSetting(SimpleXMLElement* element)
{
    Init(element);
    m_key = GetChildText(L"key");
    m_valueName = GetChildText(L"valuename");
    m_rootKey = GetChildText(L"rootkey").Compare(L"HKEY_CURRENT_USER") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    m_optimalValue = GetChildText(L"value");
    // A previous text equal to the optimal one stands for "nothing kept"; HasOriginalValue,
    // SaveOriginal and Reset all test for that equality.
    m_previousValue = m_optimalValue;
    SimpleXMLElement* value = element != nullptr ? element->FindChild(L"value") : nullptr;
    const CString type = value != nullptr ? value->GetAttribute(L"type") : CString();
    m_valueKind = _wcsicmp(type.GetString(), L"REG_SZ") == 0 ? kString : kDword;
    ReadCurrentValue(m_currentValue, true);
}

// Text and raw form are read independently: a value that gives no usable text can still have
// rawRead set. An absent key and an absent value name both give kAbsent.
CRegSetting::Reading CRegSetting::ReadValue() const
{
    Reading reading;
    CRegistry registry(true);
    if (!registry.SetRootKey(m_rootKey) || !registry.KeyExists(m_key) || !registry.SetKey(m_key, false) ||
        !registry.ValueExists(m_valueName))
    {
        reading.status = kAbsent;
        return reading;
    }
    reading.exists = true;
    reading.type = registry.GetValueType(m_valueName);
    // The call without a buffer supplies the size, and the second must return exactly that many
    // bytes for rawRead to be set. An empty value counts as read; one above kMaxRawBytes leaves
    // rawRead false.
    const DWORD size = registry.ReadBinary(m_valueName, nullptr, 0);
    if (size <= kMaxRawBytes)
    {
        reading.bytes.resize(size);
        reading.rawRead = size == 0 || registry.ReadBinary(m_valueName, reading.bytes.data(), size) == size;
    }
    if (m_valueKind == kDword)
    {
        const DWORD number = registry.ReadDword(m_valueName, kDwordSentinel);
        if (number == kDwordSentinel)
            reading.status = kUnusable;
        else
        {
            // The text is the signed form: 0xFFFFFFFF becomes "-1", so an optimal value must be
            // spelled that way to compare equal. WriteText turns "-1" back into 0xFFFFFFFF.
            reading.text = KvString(std::to_wstring(static_cast<int>(number)).c_str());
            reading.status = kRead;
        }
    }
    else
    {
        reading.text = registry.ReadString(m_valueName, kStringSentinel);
        reading.status = reading.text.CompareNoCase(kStringSentinel) == 0 ? kUnusable : kRead;
    }
    return reading;
}

int CRegSetting::ReadCurrentValue(KvString& out, bool read)
{
    if (!read)
    {
        out = m_currentValue;
        return m_readStatus;
    }
    if (m_key.IsEmpty() || m_valueName.IsEmpty())
        return m_readStatus;
    const Reading reading = ReadValue();
    // On any other status the caller's text stays as it was, so m_currentValue may hold an older
    // reading; look at the status first.
    if (reading.status == kRead)
        out = reading.text;
    m_readStatus = reading.status;
    return m_readStatus;
}

// A different text and an absent value both count as not optimal. A value that exists but is
// unusable does not, so Optimize leaves it alone.
bool CRegSetting::Check()
{
    m_notOptimal = false;
    const int status = ReadCurrentValue(m_currentValue, true);
    if (status == kRead && m_currentValue.Compare(m_optimalValue) != 0)
    {
        m_previousValue = m_currentValue;
        m_notOptimal = true;
    }
    else if (status == kAbsent)
    {
        m_wasAbsent = true;
        m_notOptimal = true;
    }
    return m_notOptimal;
}

bool CRegSetting::WriteText(const KvString& text) const
{
    CRegistry registry(true);
    if (!registry.SetRootKey(m_rootKey) || !registry.SetKey(m_key, true))
        return false;
    if (m_valueKind == kString)
        return registry.WriteString(m_valueName, text);
    return registry.WriteDword(m_valueName, static_cast<DWORD>(std::wcstoll(text.GetString(), nullptr, 10)));
}

bool CRegSetting::Optimize()
{
    if (!m_notOptimal || m_key.IsEmpty() || m_valueName.IsEmpty())
        return false;
    // Read again because the value may have changed since Check, and the original kept must be the
    // one about to be overwritten.
    const Reading before = ReadValue();
    if (before.status == kRead && before.text.Compare(m_optimalValue) == 0)
        return true; // already optimal: nothing to change, nothing to keep
    if (!before.exists)
    {
        m_createdByModule = true;
        m_hasPreviousBytes = false;
    }
    else if (before.rawRead)
    {
        m_createdByModule = false;
        m_hasPreviousBytes = true;
        m_previousType = before.type;
        m_previousBytes = before.bytes;
        if (before.status == kRead)
            m_previousValue = before.text;
    }
    // The record comes before the write. If it cannot be stored, the registry is left untouched,
    // so no change is made without a way back.
    if (!RecordOriginal())
        return false;
    return WriteText(m_optimalValue);
}

bool CRegSetting::Reset()
{
    if (m_key.IsEmpty() || m_valueName.IsEmpty())
        return false;
    bool written = false;
    CRegistry registry(true);
    if (HasOriginalValue() && registry.SetRootKey(m_rootKey) && registry.SetKey(m_key, false) &&
        registry.ValueExists(m_valueName))
    {
        // The most exact way back comes first: delete a created value, else write the raw bytes
        // with their type, else write the kept text. A value that has vanished meanwhile is not
        // created again.
        if (m_createdByModule)
        {
            written = registry.DeleteValue(m_valueName);
            if (written)
                m_createdByModule = false;
        }
        else if (m_hasPreviousBytes)
            written = registry.WriteTyped(m_valueName, m_previousType, m_previousBytes.data(),
                                          static_cast<DWORD>(m_previousBytes.size()));
        else if (m_previousValue.Compare(m_optimalValue) != 0)
            written = WriteText(m_previousValue);
    }
    // Check runs before the record is renewed because it may set m_previousValue to the restored
    // text. A failed record only gives a warning, since the value itself is already back.
    Check();
    if (written && !RecordOriginal())
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # CRegSetting::Reset ## store not updated for %ls",
                           m_id.GetString());
    return written;
}

bool CRegSetting::HasOriginalValue()
{
    return m_wasAbsent || m_createdByModule || m_hasPreviousBytes || m_previousValue.Compare(m_optimalValue) != 0;
}

void CRegSetting::LoadOriginal(SimpleXMLElement* entry)
{
    if (entry == nullptr)
        return;
    m_previousValue = ReadValueElement(entry);
    SimpleXMLElement* value = entry != nullptr ? entry->FindChild(L"value") : nullptr;
    if (value == nullptr)
        return;
    m_createdByModule = value->GetAttribute(kCreatedAttribute) == L"1";
    const CString type = value->GetAttribute(kTypeAttribute);
    // The created mark excludes raw bytes. Without a type, or with bytes that cannot be decoded,
    // Reset falls back to the text loaded above.
    m_hasPreviousBytes = !m_createdByModule && !type.IsEmpty() &&
                         BytesOfHex(KvString(value->GetAttribute(kBytesAttribute).GetString()), m_previousBytes);
    if (m_hasPreviousBytes)
        m_previousType = static_cast<DWORD>(std::wcstoul(type.GetString(), nullptr, 10));
}

std::unique_ptr<SimpleXMLElement> CRegSetting::SaveOriginal() const
{
    if (!m_createdByModule && !m_hasPreviousBytes && m_previousValue.Compare(m_optimalValue) == 0)
        return nullptr;
    auto value = MakeValueElement(m_previousValue);
    if (m_createdByModule)
        value->SetAttribute(kCreatedAttribute, L"1");
    else if (m_hasPreviousBytes)
    {
        // The type is stored as a decimal number, so REG_DWORD is kept as "4", which LoadOriginal
        // parses in base 10.
        value->SetAttribute(kTypeAttribute, CString(std::to_wstring(m_previousType).c_str()));
        value->SetAttribute(kBytesAttribute, CString(HexOfBytes(m_previousBytes).GetString()));
    }
    return value;
}
} // namespace netboost
