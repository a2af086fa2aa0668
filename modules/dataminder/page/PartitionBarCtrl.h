#pragma once
// The data manager page's partition bar (how the chosen partition divides into
// video, photos, audio, other and free space, with a legend) and its size
// slider (the minimum size on a two-part scale; the page refilters once, when
// the thumb is released on another size).
#include "modules/dataminder/page/DataminderPageRules.h"

#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <array>

namespace dataminder
{
class CDataManagerPartitionCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CDataManagerPartitionCtrl";

    CDataManagerPartitionCtrl();
    ~CDataManagerPartitionCtrl() override;

    bool Create(CZoCtrl* page);
    // Keeps copies of the figures: the scanner's record goes with the next refresh.
    void SetPartition(const PartitionRecord* partition);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;

    [[nodiscard]] const BarFigures& Figures() const { return m_figures; }
    [[nodiscard]] const std::array<RECT, kBarSegmentCount>& Segments() const { return m_segments; }
    CZoCtrl_Label& ValueLabel(BarSegment segment) { return m_values[segment]; }

  private:
    bool m_hasPartition = false;
    BarFigures m_figures;
    std::array<CZoCtrl_Label, kBarSegmentCount> m_names;
    std::array<CZoCtrl_Label, kBarSegmentCount> m_values;
    std::array<RECT, kBarSegmentCount> m_segments{};
    std::array<RECT, kBarSegmentCount> m_legend{};
};

// Told when the thumb is released on a size.
class ISizeSliderHost
{
  public:
    virtual void OnMinimumSizeChosen(uint64_t size) = 0;

  protected:
    ~ISizeSliderHost() = default;
};

class CDataManagerSizeSliderCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CDataManagerSizeSliderCtrl";
    static constexpr int kHeight = 65;

    CDataManagerSizeSliderCtrl();
    ~CDataManagerSizeSliderCtrl() override;

    bool Create(CZoCtrl* page, ISizeSliderHost* host, uint64_t size);
    // The thumb to position (0..100) and the label to its size; with commit the host hears of a new size.
    void SetPosition(double position, bool commit);
    [[nodiscard]] uint64_t GetSize() const { return m_size; }
    [[nodiscard]] int GetBarPreferredWidth() { return m_bar.GetPreferredWidth(); }
    CZoCtrl_Label& ValueLabel() { return m_label; }
    CZoCtrl_ProgressBar& Bar() { return m_bar; }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

  private:
    [[nodiscard]] double PositionAt(int x);

    CZoCtrl_ProgressBar m_bar;
    CZoCtrl_Label m_label;
    ISizeSliderHost* m_host = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_position = 0;
    uint64_t m_size = kLargeItemBytes;
};
} // namespace dataminder
