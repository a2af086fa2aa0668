// The restore flow of the undelete page: the checked items, the folder choice
// with its refusals, the module's restore through the owner, and the dialog.
#include "modules/filerescue/page/FilerescueCtrl.h"
#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/page/PageTexts.h"
#include "modules/filerescue/restore/SourceVolumes.h"

#include "foundation/system/SystemInfo.h"

namespace filerescue
{
namespace
{
// A chosen folder as the page hands it on: with a closing separator.
std::wstring WithClosingSeparator(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder;
}
} // namespace

// Restore reports come on the module's thread: the page's thread hands them to the open dialog.

void CFilerescueCtrl::OnRestoreProgress(int percent)
{
    PostToUi([this, percent] {
        if (m_dialog && m_dialog->GetSafeHwnd())
            m_dialog->SetProgress(percent);
    });
}

void CFilerescueCtrl::OnRestoreFinished(bool allRestored, int restoredCount)
{
    PostToUi([this, allRestored, restoredCount] {
        if (m_dialog && m_dialog->GetSafeHwnd())
            m_dialog->OnRestoreFinished(allRestored, restoredCount);
    });
}

void CFilerescueCtrl::OnOwnSolveButton()
{
    const RestoreSelection selection = SelectForRestore(m_items, m_checked);
    const std::wstring target = ChooseTarget(selection);
    if (target.empty())
        return;
    RunRestoreDialog(target, selection);
}

std::wstring CFilerescueCtrl::ChooseTarget(const RestoreSelection& selection)
{
    std::vector<std::wstring> sourceRoots;
    for (const uint32_t volume : selection.volumes)
    {
        if (volume < m_volumeNames.size())
        {
            std::wstring root = m_volumeNames[volume];
            if (!root.empty() && root.back() != L'\\')
                root += L'\\';
            sourceRoots.push_back(root);
        }
    }
    const std::wstring caption = PageText(L"IDS_STRING_TITLE").GetString();
    const std::wstring title = PageText(L"IDS_DIRDIALOG_TITLE").GetString();
    while (true)
    {
        const std::wstring chosen = m_seams.chooseFolder(DialogParent(), title);
        if (chosen.empty())
            return {};
        const std::wstring folder = WithClosingSeparator(chosen);
        if (LiesOnASourceVolume(folder, sourceRoots, m_seams.volumeIdentity))
        {
            m_seams.showError(GetSafeHwnd(), PageText(L"IDS_SAME_DRIVELETTER").GetString(), caption);
            continue;
        }
        // The folder's own volume: a mount point below a drive counts its own space.
        if (m_seams.freeBytes(folder) >= selection.totalBytes)
            return folder;
        m_seams.showError(
            GetSafeHwnd(),
            FormatPageText(L"IDS_MORE_SPACE_REQUIRED", FormatByteSize(selection.totalBytes, true).GetString()),
            caption);
    }
}

void CFilerescueCtrl::RunRestoreDialog(const std::wstring& target, const RestoreSelection& selection)
{
    if (m_module == nullptr || m_productMachine == nullptr)
        return;
    m_module->SetTargetFolder(target);
    m_module->SetRestoreList(selection.items, m_tree);
    (void)m_productMachine->Resolve(m_productIndex, m_subModuleIndex);
    m_dialog = std::make_unique<CFilerescueDlg>(DialogParent());
    m_dialog->SetTarget(target, m_productMachine, m_productIndex);
    m_dialog->SetFolderOpener(m_seams.openFolder);
    const INT_PTR answer = m_dialog->DoModal();
    if (answer == IDOK)
    {
        // Only what the module wrote leaves the list; a file it could not write stays checked.
        std::vector<int> stillChecked;
        for (const int index : m_checked)
        {
            FoundItem*& item = m_items[static_cast<size_t>(index)];
            if (item != nullptr && item->restored)
                item = nullptr;
            else if (item != nullptr)
                stillChecked.push_back(index);
        }
        m_checked = std::move(stillChecked);
        RebuildList();
        Layout();
    }
    m_dialog.reset();
}
} // namespace filerescue
