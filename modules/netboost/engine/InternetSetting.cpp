#include "modules/netboost/engine/InternetSetting.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>

namespace InternetOptimizer
{
CInternetSetting::~CInternetSetting() = default;

void CInternetSetting::Init(SimpleXMLElement* element)
{
    m_element = element;
    if (element == nullptr)
        return;
    m_id = element->GetAttribute(L"id").GetString();
    m_winVer = static_cast<int>(std::wcstol(element->GetAttribute(L"winVer").GetString(), nullptr, 10));
    if (m_winVer == 0)
        m_winVer = 1;
}

KvString CInternetSetting::GetChildText(const wchar_t* name) const
{
    SimpleXMLElement* child = m_element != nullptr ? m_element->FindChild(name) : nullptr;
    return child != nullptr ? KvString(child->GetValue().GetString()) : KvString();
}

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

std::unique_ptr<SimpleXMLElement> MakeValueElement(const KvString& text)
{
    return std::make_unique<SimpleXMLElement>(CString(L"value"), CString(text.GetString()));
}

KvString ReadValueElement(SimpleXMLElement* entry)
{
    SimpleXMLElement* value = entry != nullptr ? entry->FindChild(L"value") : nullptr;
    return value != nullptr ? KvString(value->GetValue().GetString()) : KvString();
}
} // namespace InternetOptimizer
