#pragma once
// One row of the vidararid options page: a module's name and description and
// the combo box of its choices (off, watching, and solving by itself when the
// module offers it). A choice is handed to the page, which keeps the edits.
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"

#include <string>

class SimpleXMLElement;

namespace cockpit
{
class IOptionsRowHost
{
  public:
    virtual void OnOptionChosen(const std::wstring& module, int index) = 0;

  protected:
    ~IOptionsRowHost() = default;
};

class CCockpitOptionsRow : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CCockpitOptionsListItemCtrl";
    static constexpr UINT kComboId = 3;

    // settings and host outlive the row (the page's document and the pop-up).
    CCockpitOptionsRow(SimpleXMLElement* settings, std::wstring key, IOptionsRowHost* host);

    void CreateContent() override;
    int GetItemHeight() override;
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    [[nodiscard]] bool IsResetRow() const;

    SimpleXMLElement* m_settings;
    std::wstring m_key;
    IOptionsRowHost* m_host;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_description;
    CZoCtrl_ComboBox m_choice;
    bool m_hasContent = false;
};
} // namespace cockpit
