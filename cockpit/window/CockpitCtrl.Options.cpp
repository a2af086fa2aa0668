// The options page: the vidararid options read afresh, the user's choices and
// the reset kept as edits, saved when the page is closed.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

// Rebuilds the page from the options file each time it opens, then starts the fade-in. The window
// stays hidden while the old content is replaced.
void CCockpitCtrl::ShowOptionsPage()
{
    PrepareForMessage();
    if (m_hWnd == nullptr)
        return;
    AnswerPendingOnPageChange();
    ReleaseHostedControl();
    m_page = CockpitPage::kOptions;
    m_alpha = 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    BeginView();
    m_caption.SetText(LoadLocalizedString(L"IDS_OPTIONS_HEADLINE", true));
    m_mainText.SetText(L"");
    // Opening again drops what an earlier opening left unsaved.
    m_optionsList.RemoveAllItems();
    // The rows were built on the settings element inside this tree, so they are removed before it
    // is cleared. m_optionsSettings points into the tree as well and is reset with it.
    m_options.Clear();
    m_optionsSettings = nullptr;
    m_optionsEdits = OptionsEdits();
    m_optionsPath = OptionsFilePath();
    CrashHandlerTraceW(TraceLevel::kInfo2, L"COCKPIT load %ls", m_optionsPath.c_str());
    // If the file cannot be loaded or has no settings element, the pointer stays null and the page
    // opens with an empty list.
    if (m_options.LoadFromFile(m_optionsPath.c_str()))
        m_optionsSettings = m_options.FindChild(L"settings");
    if (m_optionsSettings != nullptr)
    {
        for (size_t index = 0; index < m_optionsSettings->GetChildCount(); ++index)
        {
            const SimpleXMLElement* module = m_optionsSettings->GetChild(index);
            auto* row = new CCockpitOptionsRow(m_optionsSettings, module->GetName().GetString(), this);
            (void)m_optionsList.AddItem(row, CCockpitOptionsRow::kClassName, true);
        }
    }
    ApplyPageVisibility();
    PlaceWindow();
    // Follows PlaceWindow, which gives the list its rectangle.
    m_optionsList.Layout();
    // No deadline, so the page does not time out. The fade-in is requested last, when the page is
    // complete.
    m_hideDeadline = 0;
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", L"", L"", L"", false);
}

// Changes the tree in memory and notes the choice in m_optionsEdits; the file is untouched until
// SaveOptions.
void CCockpitCtrl::OnOptionChosen(const std::wstring& module, int index)
{
    if (m_optionsSettings == nullptr || module.empty())
        return;
    SimpleXMLElement* element = m_optionsSettings->FindChild(module.c_str());
    // The index is later used on the three entries of kSuffixes unchecked, so this relies on
    // ApplyOptionsChoice returning false outside 0 to 2.
    if (element == nullptr || !ApplyOptionsChoice(*element, index))
        return;
    m_optionsEdits.Choose(module, index);
    static constexpr const wchar_t* kSuffixes[] = {L"_VIDARARID_SET_DISABLED", L"_VIDARARID_SET_MONITOR",
                                                   L"_VIDARARID_SET_AUTOMATIC_SOLVE"};
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", (module + kSuffixes[index]).c_str(), L"", L"", false);
}

void CCockpitCtrl::OnResetNotifications()
{
    if (m_optionsSettings != nullptr)
        RemoveOptionsNotifications(*m_optionsSettings);
    // Noted even without a loaded tree, so the reset still reaches SaveOptions.
    m_optionsEdits.reset = true;
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", L"RESETNOTIFICATIONS", L"", L"", false);
}

void CCockpitCtrl::SaveOptions()
{
    // Nothing chosen, nothing written: the outside host's file stays as it wrote it.
    if (m_optionsEdits.Empty() || m_optionsPath.empty())
        return;
    // The edits are passed, not the tree loaded on opening. They are cleared only on success, so
    // after a failure a later call can try again.
    if (SaveOptionsFile(m_optionsPath, m_optionsEdits))
        m_optionsEdits = OptionsEdits();
}
} // namespace cockpit
