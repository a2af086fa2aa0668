#pragma once
// The product's data folders under the user's and under all users'
// application-data folders: "<app data>\Corvanti\<product>", made when
// missing, without a trailing backslash. Each is computed on the first call
// and kept for the process.
#include "platform/PlatformString.h"

constexpr wchar_t kProductCompanyFolder[] = L"Corvanti";
constexpr wchar_t kDefaultProductFolder[] = L"Norviproduct";

CString GetUserProductFolder();
CString GetCommonProductFolder();

// The product's folder name: the product name with "_" for every blank,
// unless it is empty or holds "TODO:"; then the program file's title (between
// its last backslash and its last dot); then kDefaultProductFolder.
CString ProductFolderName(const CString& productName, const CString& programPath);
