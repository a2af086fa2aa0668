#pragma once
// The seven scan categories of the registry cleaner, in the order the engine
// runs them. Each walks fixed registry locations (native view, then the
// Wow6432Node twin), decides per key or value whether it still points at
// something real, asks the cleaning-age rule, and then counts, backs up or
// deletes according to the engine's mode.
#include <cstddef>

namespace regscrub
{

class RegCleanerEngine;

struct CategoryOutcome
{
    int count = 0;             // problems, or entries to examine in KeyCount mode
    int deleted = 0;           // problems actually deleted
    bool backupFailed = false; // the export could not be opened or written: nothing unbacked was deleted
    int partlyDeleted = 0;     // sub-keys deleted below problem keys that stayed (and still count as problems)
};

struct ScanCategory
{
    const wchar_t* name;    // "UninstallInvalidProblems", log and backup file name
    const wchar_t* textKey; // Texts.ini key of the category's display name
    CategoryOutcome (*run)(RegCleanerEngine& engine);
};

constexpr size_t kScanCategoryCount = 7;
extern const ScanCategory ScanCategories[kScanCategoryCount];

CategoryOutcome UninstallInvalidProblems(RegCleanerEngine& engine);
CategoryOutcome SharedDllMissingProblems(RegCleanerEngine& engine);
CategoryOutcome UnusedFileTypeExtensions(RegCleanerEngine& engine);
CategoryOutcome UnusedExplorerFileExtensions(RegCleanerEngine& engine);
CategoryOutcome InstallerFolderEmptyProblems(RegCleanerEngine& engine);
CategoryOutcome InstallerUserDataProblems(RegCleanerEngine& engine);
CategoryOutcome InprocServer32Problems(RegCleanerEngine& engine);

} // namespace regscrub
