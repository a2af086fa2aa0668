#pragma once
// The base of every module page and of the default head: the host (the main
// window's details view) tells a page which product and sub-module it shows
// and hands over the product machine, then calls OnHostAssigned, before it
// creates the page's window. The host reaches this part by a cross-cast from
// the page's CZoCtrl pointer, also across the module DLL's border.
#include "framework/include/ProductHostInterfaces.h"

class CWnd;

class CBaseCheckModuleGUICtrl
{
  public:
    CBaseCheckModuleGUICtrl() = default;
    virtual ~CBaseCheckModuleGUICtrl() = default;
    CBaseCheckModuleGUICtrl(const CBaseCheckModuleGUICtrl&) = delete;
    CBaseCheckModuleGUICtrl& operator=(const CBaseCheckModuleGUICtrl&) = delete;

    // Called by the host once the fields below are set.
    virtual void OnHostAssigned() {}
    // Hands this page's host on to a part that follows the same product (the page's head).
    void PassHostTo(CBaseCheckModuleGUICtrl& part) const
    {
        part.m_productMachine = m_productMachine;
        part.m_productIndex = m_productIndex;
        part.m_subModuleIndex = m_subModuleIndex;
        part.m_mainWindow = m_mainWindow;
        part.OnHostAssigned();
    }

    INorviProductsMachine* m_productMachine = nullptr;
    int m_productIndex = -1;
    int m_subModuleIndex = -1;
    CWnd* m_mainWindow = nullptr;
};
