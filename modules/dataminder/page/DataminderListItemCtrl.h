#pragma once
// One row control of the data manager page's virtual list: a folder (name,
// path, size, open and delete buttons) or one of its large files (name, size,
// delete), with the tree connector that ties a folder's files to it. The page
// makes only as many rows as fit and binds them again while scrolling.
//
//   row.SetRow(folder, file);   // file -1: the folder itself; a folder gone clears the row
//   row.SetContinues(true);     // the next line belongs to the same folder
#include "modules/dataminder/engine/FileManager.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

namespace dataminder
{
// What a row asks of its page.
class IDataminderRowHost
{
  public:
    virtual void DeleteRow(int32_t folder, int32_t file) = 0;

  protected:
    ~IDataminderRowHost() = default;
};

class CDataminderListItemCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CDataminderListItemCtrl";
    static constexpr UINT kDeleteId = 1025;
    static constexpr UINT kOpenId = 1026;
    static constexpr int kItemHeight = 35;

    CDataminderListItemCtrl(IDataminderRowHost* page, CFileManager* scanner);
    ~CDataminderListItemCtrl() override;
    CDataminderListItemCtrl(const CDataminderListItemCtrl&) = delete;
    CDataminderListItemCtrl& operator=(const CDataminderListItemCtrl&) = delete;

    void CreateContent();
    [[nodiscard]] int GetItemHeight() const { return kItemHeight; }
    void SetRow(int32_t folder, int32_t file);
    // Hides every child: the row shows nothing.
    void Clear();
    void SetContinues(bool continues) { m_continues = continues; }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;

    [[nodiscard]] int32_t GetFolder() const { return m_folder; }
    [[nodiscard]] int32_t GetFile() const { return m_file; }
    [[nodiscard]] bool IsFileRow() const { return m_fileRow; }
    [[nodiscard]] bool Continues() const { return m_continues; }
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& PathLabel() { return m_path; }
    CZoCtrl_Label& SizeLabel() { return m_size; }
    CZoCtrl_Button& OpenButton() { return m_open; }
    CZoCtrl_Button& DeleteButton() { return m_delete; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void OpenFolder();

    IDataminderRowHost* m_page;
    CFileManager* m_scanner;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_path;
    CZoCtrl_Label m_size;
    CZoCtrl_Button m_open;
    CZoCtrl_Button m_delete;
    bool m_continues = false;
    bool m_fileRow = false;
    int m_connectorX = 0;
    int m_connectorY = 0;
    int32_t m_folder = 0;
    int32_t m_file = -1;
};
} // namespace dataminder
