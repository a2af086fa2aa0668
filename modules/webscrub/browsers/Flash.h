#pragma once
// The Flash plug-in back-end: its stored objects count as browse history,
// never the player's own settings.sol. Clearing deletes the listed files and
// the folders that became empty, never climbing to the Flash folder itself.
#include "modules/webscrub/browsers/PluginBase.h"

#include <string>

namespace webscrub
{
class CFlash : public CPluginBase
{
  public:
    static constexpr wchar_t kName[] = L"Macromedia Flash";
    static constexpr wchar_t kRegistryKey[] = L"Software\\Macromedia\\FlashPlayer";

    // The folder of the user this process runs for.
    CFlash();
    // The Flash folder below the given roaming application data folder; empty: none.
    explicit CFlash(const std::wstring& roamingAppData);

    std::wstring GetName() override { return kName; }
    bool IsInstalled() override;
    bool SupportsBrowseHistory() override { return true; }
    void GetBrowseHistoryIntern(ItemList& items) override;
    void ClearBrowseHistoryIntern(ItemList& items) override;

    [[nodiscard]] const std::wstring& GetFlashFolder() const { return m_flashFolder; }
    [[nodiscard]] const std::wstring& GetSettingsFile() const { return m_settingsFile; }

  private:
    std::wstring m_flashFolder;
    std::wstring m_settingsFile;
};

} // namespace webscrub
