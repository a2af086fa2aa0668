/*
 * Loads one sub-module and drops its borrowed pointer before unloading.
 */
#include "bundles/common/CheckDLL.h"

CCheckDLL::~CCheckDLL()
{
    m_module = nullptr;
    m_loader.Unload();
}

IModule* CCheckDLL::Load(const KvString& path)
{
    m_module = m_loader.LoadModule(path);
    return m_module;
}
