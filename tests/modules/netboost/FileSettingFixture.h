#pragma once
// The file settings' stand-ins: special folders mapped into a sandbox, and a
// setting made from the text of its "setting" element.
#include "modules/netboost/engine/InternetSetting.h"

#include "tests/support/SandboxFolder.h"

#include <memory>
#include <string>

namespace NetboostTest
{
// csidl 26 (roaming) -> <sandbox>Roaming\, 28 (local) -> <sandbox>Local\, 40 (the user's
// folder) -> <sandbox>User\; others unknown.
class MappedFolders
{
  public:
    MappedFolders();
    ~MappedFolders();
    MappedFolders(const MappedFolders&) = delete;
    MappedFolders& operator=(const MappedFolders&) = delete;

    std::wstring Local(const std::wstring& relative = std::wstring()) const
    {
        return folder.Path(L"Local\\" + relative);
    }
    std::wstring Roaming(const std::wstring& relative = std::wstring()) const
    {
        return folder.Path(L"Roaming\\" + relative);
    }

    TestSupport::SandboxFolder folder;
};

// A setting of the element's kind, read from the element's XML text.
std::unique_ptr<netboost::CInternetSetting> MakeSetting(const std::wstring& settingXml);
} // namespace NetboostTest
