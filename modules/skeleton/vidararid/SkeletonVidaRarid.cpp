#include "modules/skeleton/vidararid/SkeletonVidaRarid.h"

#include "modules/skeleton/module/SkeletonCheckModule.h"

namespace skeleton
{
CSkeletonVidaRarid::CSkeletonVidaRarid(CSkeletonCheckModule* module) : m_module(module)
{
    m_descriptor.id = L"SkeletonVidaRarid";
    m_descriptor.checkModuleName = kIdentifier;
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
}

CSkeletonVidaRarid::~CSkeletonVidaRarid()
{
    Stop();
}

void CSkeletonVidaRarid::Run()
{
    // The pause ends early when the tray stops the task, so a stop never waits an hour.
    while (WaitForStopEvent(kPollMs))
    {
        m_module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        if (IsStopping() || m_module->GetResultLevel(kModuleItself) <= 0.0)
            continue;
        VidaRaridEntry entry;
        entry.vidaRaridName = L"Skeleton";
        entry.id = L"Skeleton_Found";
        entry.name = L"Temporary files found";
        entry.type = 0;
        entry.state = kStateOpen;
        entry.buttons.solve = L"Show";
        InformHost(entry);
        return;
    }
}

bool CSkeletonVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // Act on what the message showed, once: an answer offers no Solve, and a Solve on one does nothing.
    if (!entry.IsOpen())
        return false;
    m_module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    entry.SetAnswerState(kStateSolved);
    InformHost(entry);
    return false;
}

bool CSkeletonVidaRarid::OnEntry2(VidaRaridEntry entry)
{
    entry.SetAnswerState(kStateReset);
    InformHost(entry);
    return false;
}
} // namespace skeleton
