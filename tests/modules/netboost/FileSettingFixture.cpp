/*
 * Redirects the engine's special folder lookup into a sandbox while a MappedFolders object lives,
 * and builds single settings from XML text.
 */
#include "tests/modules/netboost/FileSettingFixture.h"

#include "modules/netboost/engine/SettingDefinitions.h"
#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/xml/SimpleXMLElement.h"

namespace NetboostTest
{
MappedFolders::MappedFolders()
{
    folder.CreateFolder(L"Local");
    folder.CreateFolder(L"Roaming");
    folder.CreateFolder(L"User");
    // The resolver captures a copy of the root path, so it holds no reference to this object.
    const std::wstring root = folder.Path();
    netboost::SetSpecialFolderResolver([root](int csidl) {
        if (csidl == 26)
            return KvString((root + L"Roaming\\").c_str());
        if (csidl == 28)
            return KvString((root + L"Local\\").c_str());
        if (csidl == 40)
            return KvString((root + L"User\\").c_str());
        return KvString();
    });
}

MappedFolders::~MappedFolders()
{
    // Clears the resolver without restoring an earlier one, so two of these objects must not
    // overlap.
    netboost::SetSpecialFolderResolver(nullptr);
}

std::unique_ptr<netboost::CInternetSetting> MakeSetting(const std::wstring& settingXml)
{
    SimpleXMLElement element(SimpleXMLElement::kFromText, CString(settingXml.c_str()), true);
    // The element is a local that ends with this function; the setting has to let go of it before
    // it is returned. An element that makes no setting gives null.
    auto setting = netboost::CreateSetting(&element);
    if (setting)
        setting->ReleaseElement();
    return setting;
}
} // namespace NetboostTest
