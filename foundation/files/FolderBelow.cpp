/*
 * Passes each call to the held chain with the mode that says which missing folders may be made.
 */
#include "foundation/files/FolderBelow.h"

bool FolderBelow::Make(const std::wstring& base, const std::wstring& relative)
{
    // The comma expression runs only when HoldBelow fails: it releases the chain, then yields
    // false.
    return m_chain.HoldBelow(base, relative, HeldChain::kMake) || (Release(), false);
}

bool FolderBelow::MakeWithBase(const std::wstring& base, const std::wstring& relative)
{
    return m_chain.HoldBelow(base, relative, HeldChain::kMakeBase) || (Release(), false);
}

bool FolderBelow::Open(const std::wstring& base, const std::wstring& relative)
{
    return m_chain.HoldBelow(base, relative, HeldChain::kOpen) || (Release(), false);
}

void FolderBelow::Release()
{
    m_chain.Release();
}
