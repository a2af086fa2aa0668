#pragma once
// What another module of the process needs to borrow Softrefresh's one
// database: where the DLL lies below the host program's folder, and the
// export that lends the database its module object owns.
//
//   library = LoadTrustedLibrary(hostFolder + softrefresh::kModuleDllPath);
//   auto lend = (softrefresh::GetProductsInstance)GetProcAddress(library, softrefresh::kProductsExportName);
//   CSoftwareProducts* products = lend();   // null while no module object lives
//
// The caller does not own the database: it lives while Softrefresh's module
// object does, so a borrower holds a reference on that object (the DLL's
// create and destroy entry points) for as long as it uses it.
#include "modules/common/software/SoftwareProducts.h"

namespace softrefresh
{
constexpr wchar_t kModuleDllPath[] = L"modules\\Softrefresh\\Softrefresh.dll";
constexpr char kProductsExportName[] = "GetSPInstance";
using GetProductsInstance = software::CSoftwareProducts*(__stdcall*)();
} // namespace softrefresh

extern "C" software::CSoftwareProducts* __stdcall GetSPInstance();
