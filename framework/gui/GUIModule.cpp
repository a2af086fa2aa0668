#include "framework/gui/GUIModule.h"

#include "framework/include/ModuleTypes.h"
#include "toolkit/controls/ZoCtrl.h"

CGUIModule::~CGUIModule()
{
    // The page may reach the module while its window goes: it goes first.
    CGUIModule::DestroyGUICtrl();
}

int CGUIModule::GetModuleType()
{
    return ModuleType::kGuiModuleBase;
}

CZoCtrl* CGUIModule::GetGUICtrl()
{
    if (m_guiCtrl == nullptr)
        m_guiCtrl = CreateGUICtrl();
    return m_guiCtrl;
}

void CGUIModule::ReleaseGUICtrl()
{
    DestroyGUICtrl();
}

void CGUIModule::DestroyGUICtrl()
{
    if (m_guiCtrl == nullptr)
        return;
    if (m_guiCtrl->GetSafeHwnd())
        m_guiCtrl->DestroyWindow();
    delete m_guiCtrl;
    m_guiCtrl = nullptr;
}
