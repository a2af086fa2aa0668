#pragma once
// The pop-up's style keys with their coded defaults; a key whose default is
// another key's value reads that key first.
#include "cockpit/rules/CockpitLayout.h"

#include <windows.h>

namespace cockpit
{
enum class CockpitStyle
{
    kBackground,
    kHeaderBackground,
    kMarginTop,
    kHeaderMarginTop,
    kHeaderLabelAlign,
    kCloseMarginRight,
    kMarginLeft,
    kMainButtonHeight,
    kSettingsLineHeight,
    kSettingsComboWidth,
    kSettingsWidth,
    kSettingsResetHeight,
    kUrlWidth,
    kUrlHeight,
};

[[nodiscard]] COLORREF CockpitStyleColor(CockpitStyle style);
[[nodiscard]] int CockpitStyleInt(CockpitStyle style);
[[nodiscard]] CockpitMetrics ReadCockpitMetrics(int headerHeight);
} // namespace cockpit
