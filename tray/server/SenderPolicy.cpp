#include "tray/server/SenderPolicy.h"

#include "framework/tray/ModuleMessage.h"

#include <windows.h>

namespace
{
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && !b.empty() &&
           CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}
} // namespace

bool SenderPolicy::Allows(int requestType, const std::wstring& sender) const
{
    switch (requestType)
    {
    // Quick attendance is asked for by a second start of the tray only.
    case ModuleRequest::kPlain13:
        return SamePath(sender, trayProgram);
    // The product name, and messages whose buttons run command lines, are the main program's.
    case ModuleRequest::kPlain8:
    case ModuleRequest::kButtonMessage:
    case ModuleRequest::kDialog:
        return SamePath(sender, mainProgram);
    default:
        return true;
    }
}
