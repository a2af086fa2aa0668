#pragma once
// The Silverlight plug-in back-end: its isolated storage counts as cookies.
// Clearing deletes the listed files and the folders that became empty, then
// the storage folder itself once it is empty.
#include "modules/webscrub/browsers/PluginBase.h"

#include <string>

namespace webscrub
{
class CSilverlight : public CPluginBase
{
  public:
    static constexpr wchar_t kName[] = L"Microsoft Silverlight";
    static constexpr wchar_t kRegistryKey[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{89F4137D-6C26-4A84-BDB8-2E5A4BB71E00}";

    // The storage of the user this process runs for.
    CSilverlight();
    // The storage below the given local application data folder, or else below
    // the LocalLow folder beside it; empty when neither exists.
    explicit CSilverlight(const std::wstring& localAppData);

    std::wstring GetName() override { return kName; }
    bool IsInstalled() override;
    bool IsRunning() override { return false; }
    void Close() override {}
    bool SupportsCookies() override { return true; }
    void GetCookiesIntern(ItemList& items) override;
    void ClearCookiesIntern(ItemList& items) override;

    [[nodiscard]] const std::wstring& GetStorageFolder() const { return m_storageFolder; }

  private:
    std::wstring m_storageFolder;
};
} // namespace webscrub
