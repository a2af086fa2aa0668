#pragma once
// The row base of the list control. Every row of a list derives from it and
// implements the row protocol: build its children once its window exists
// (CreateContent), hear that it is about to go (OnRemove), tell its height
// (GetItemHeight) and decide whether it may stand after another row for a
// sort key (IsInOrderAfter).
//
//   class CProgramRow : public CZoCtrl_ListItemCtrl
//   {
//       void CreateContent() override
//       {
//           m_name.Create(L"", WS_CHILD | WS_VISIBLE, RECT{8, 4, 300, 24}, this, 1);
//           m_name.SetDrawOnParent(true, GetDrawTarget());   // drawn with the row
//       }
//       int GetItemHeight() override { return 28; }
//       void PaintContent(HDC dc, const RECT& rect, float alpha) override { m_name.DrawTo(dc, alpha); }
//       CZoCtrl_Label m_name;
//   };
#include "toolkit/controls/ZoCtrl.h"

class CZoCtrl_ListCtrl;

class CZoCtrl_ListItemCtrl : public CZoCtrl
{
  public:
    // The row protocol, after the base control's operations.
    virtual void SetListCtrl(CZoCtrl_ListCtrl* list);
    virtual CZoCtrl_ListCtrl* GetListCtrl();
    // Called once, right after the list made the row's window.
    virtual void CreateContent() = 0;
    // Called before the list deletes the row.
    virtual void OnRemove();
    virtual int GetItemHeight() = 0;
    // True when this row may stand directly after previous for the key; the
    // test must answer true for two rows equal under the key.
    virtual bool IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey);

    // Inside a list: only while some of the row lies in the list's visible slice.
    bool IsVisible() override;

  protected:
    CZoCtrl_ListCtrl* m_list = nullptr;
};
