#pragma once
// The owner of a Windows Installer handle (a database, a view, a record).
// msi.dll is bound on first use, as every caller binds it: most processes
// never open a package.
//
//   UniqueMsiHandle database;
//   if (openDatabase(path, MSIDBOPEN_READONLY, database.Receive()) == ERROR_SUCCESS) ...
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <msiquery.h>

namespace HandleTraits
{
inline void CloseMsiHandle(MSIHANDLE handle)
{
    using CloseFn = UINT(WINAPI*)(MSIHANDLE);
    static constinit LazyFunction<CloseFn> s_close{L"msi.dll", "MsiCloseHandle"};
    if (const auto close = s_close.Get())
        close(handle);
}
} // namespace HandleTraits

using UniqueMsiHandle = UniqueResource<MSIHANDLE, HandleTraits::Simple<MSIHANDLE, HandleTraits::CloseMsiHandle>>;
