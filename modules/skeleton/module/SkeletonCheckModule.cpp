#include "modules/skeleton/module/SkeletonCheckModule.h"

#include "modules/skeleton/page/SkeletonPage.h"
#include "modules/skeleton/vidararid/SkeletonVidaRarid.h"

namespace skeleton
{
namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr DWORD kPathChars = MAX_PATH + 1;

} // namespace

CSkeletonCheckModule::CSkeletonCheckModule(const ModuleSeams& seams) : m_seams(seams)
{
    // A shipped module reads these from its section of Texts.ini
    // (LoadLocalizedString with its identifier, as RegscrubCheckModule.cpp does).
    m_title = L"Skeleton";
    m_identifier = kIdentifier;
    m_description = L"Lists the temporary files left in one folder.";
    m_descriptionHeader = L"Skeleton";
    m_checkBtnTitle = L"Check";
    m_checkAgainBtnTitle = L"Check again";
    m_resolveBtnTitle = L"Forget";
    m_details.SetLabels(L"File", L"", L"Size", L"");
    // The base holds the tasks and releases them with the module.
    AddVidaRarid(new CSkeletonVidaRarid(this));
}

CSkeletonCheckModule::~CSkeletonCheckModule()
{
    // The tasks and the page use this object: both go before its members do.
    ReleaseVidaRarids();
    DestroyGUICtrl();
}

std::wstring CSkeletonCheckModule::Folder() const
{
    if (!m_seams.folder.empty())
        return m_seams.folder;
    wchar_t path[kPathChars] = {};
    const DWORD length = GetTempPathW(kPathChars, path);
    std::wstring folder(path, length < kPathChars ? length : 0);
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

void CSkeletonCheckModule::ExecuteCheckInternal(int)
{
    // A host that cancelled before the scan keeps the findings it was shown.
    if (!SetProgress(kStart))
        return;
    m_findings = ScanFolder(Folder());
    m_details.Clear();
    for (const Finding& finding : m_findings)
        m_details.AddEntry(finding.name, std::to_wstring(finding.bytes), true, -1, true);
    ShowFindings();
    SetProgress(kDone);
}

void CSkeletonCheckModule::ExecuteResolveInternal(int)
{
    if (!SetProgress(kStart))
        return;
    std::vector<Finding> kept;
    for (size_t i = 0; i < m_findings.size(); ++i)
    {
        if (m_details.IsActive(static_cast<int32_t>(i), -1, false))
            ++m_solvedCount;
        else
            kept.push_back(m_findings[i]);
    }
    m_findings = kept;
    m_details.Clear();
    for (const Finding& finding : m_findings)
        m_details.AddEntry(finding.name, std::to_wstring(finding.bytes), false, -1, true);
    ShowFindings();
    SetProgress(kDone);
}

void CSkeletonCheckModule::ShowFindings()
{
    const size_t count = m_findings.size();
    SetResult({LevelFor(count), std::to_wstring(count) + L" temporary files", m_description, Folder()});
}

CZoCtrl* CSkeletonCheckModule::CreateGUICtrl()
{
    return NewPage(this, &m_details);
}
} // namespace skeleton
