#pragma once
// One row of the uninstall dialog's leftover list: the program's name, the
// folder with its size, and Open and Delete. Delete vets the folder again (the
// machine may have changed since it was listed), then removes it; a folder
// that stays gives an error box and the row keeps its buttons.
//
//   list.AddItem(new CTrashFolderListItem(folder, name, userData, vet), CTrashFolderListItem::kClassName, true);
#include "modules/appremover/engine/LeftoverFolders.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace appremover
{
class CTrashFolderListItem : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CTrashFolderListItem";
    static constexpr UINT kDeleteId = 1125;
    static constexpr UINT kOpenId = 1126;
    static constexpr int kItemHeight = 40;

    using Vetting = std::function<LeftoverVerdict(const std::wstring& folder)>;
    using TextSource = std::function<std::wstring(const wchar_t* key)>;

    // userData: the folder lies below the user's AppData, which the name says.
    CTrashFolderListItem(std::wstring folder, std::wstring programName, bool userData, Vetting vet, TextSource texts);
    ~CTrashFolderListItem() override;
    CTrashFolderListItem(const CTrashFolderListItem&) = delete;
    CTrashFolderListItem& operator=(const CTrashFolderListItem&) = delete;

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void CreateContent() override;
    int GetItemHeight() override { return kItemHeight; }

    [[nodiscard]] const std::wstring& Folder() const { return m_folder; }
    [[nodiscard]] const std::wstring& DisplayText() const { return m_displayText; }
    [[nodiscard]] uint64_t Size() const { return m_size; }
    CZoCtrl_Label& NameLabel() { return m_nameLabel; }
    CZoCtrl_Label& PathLabel() { return m_pathLabel; }
    CZoCtrl_Button& DeleteButton() { return m_deleteButton; }
    CZoCtrl_Button& OpenButton() { return m_openButton; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

  private:
    void DeleteFolder();

    std::wstring m_folder;
    std::wstring m_displayText;
    std::wstring m_programName;
    std::wstring m_sizeText;
    bool m_userData;
    Vetting m_vet;
    TextSource m_texts;
    uint64_t m_size = 0;
    CZoCtrl_Label m_nameLabel;
    CZoCtrl_Label m_pathLabel;
    CZoCtrl_Button m_deleteButton;
    CZoCtrl_Button m_openButton;
};
} // namespace appremover
