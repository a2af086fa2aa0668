#pragma once
// CJunksweepCheckModule: the junk cleaner's module object. A check walks the
// disk for the categories of the data file and lists them with their files;
// the user's ticks on categories are kept in the product's settings
// ("TrashFiles_ActiveCategories" / "TrashFiles_InactiveCategories", each
// identifier written as "##id##"); a resolve deletes exactly the ticked files
// of the last check's records, reports each file and the bytes really
// removed, and records the time in "TrashFiles_LastSolve".
//
// Its vidararid task (CTrashFileCleanerVidaRarid) watches the fixed drives'
// free space and may ask for a resolve of one drive (mode 2 with the drive
// restriction), first report-only, then for real.
#include "modules/junksweep/data/TrashFilesData.h"

#include "framework/module/CheckModule.h"
#include "modules/common/checkdetails/CheckDetails.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CRegistrySettings;

namespace junksweep
{
class CJunksweepCheckModule : public CCheckModule, public ITrashFilesProgressHost
{
  public:
    static constexpr wchar_t kIdentifier[] = L"Junksweep";
    static constexpr wchar_t kActiveValue[] = L"TrashFiles_ActiveCategories";
    static constexpr wchar_t kInactiveValue[] = L"TrashFiles_InactiveCategories";
    static constexpr wchar_t kLastSolveValue[] = L"TrashFiles_LastSolve";
    static constexpr uint64_t kFullLevelBytes = 1073741824; // 1 GiB: level 100
    static constexpr int kResolveModeDrive = 2;
    static constexpr int kCategoryTicked = 0;
    static constexpr int kCategoryUnticked = 1;
    static constexpr int kCategoryUntouched = 2;

    CJunksweepCheckModule();
    ~CJunksweepCheckModule() override;

    int GetModuleType() override { return ModuleType::kGuiModuleBase; }
    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int mode) override;
    void UpdateResult() override;

    // 0 ticked, 1 unticked, 2 in neither list.
    [[nodiscard]] int GetCategoryState(const std::wstring& identifier);
    void SetCategoryState(const std::wstring& identifier, int state);
    void SaveCategoryStates();
    // "C:\" is kept as "C:".
    void SetDriveFilter(const std::wstring& drive);
    // The next resolve reports and counts but deletes nothing.
    void SetReportOnly(bool reportOnly) { m_reportOnly = reportOnly; }
    [[nodiscard]] bool IsReportOnly() const { return m_reportOnly; }

    [[nodiscard]] CTrashFilesData& GetData() { return m_data; }
    [[nodiscard]] CCheckDetails& GetDetails() { return m_details; }
    [[nodiscard]] const std::vector<std::wstring>& GetCategoryIds() const { return m_categoryIds; }
    // Tests: the settings key's RegKey instead of install.cfg's.
    void SetSettingsRegKey(const std::wstring& regKey) { m_settingsRegKey = regKey; }

    // ITrashFilesProgressHost
    void OnProgress(double value) override;
    void OnReportLine(const std::wstring& text) override;

  private:
    // Details entries and identifiers from the records; the found-size events when asked.
    void FillDetails(bool trackFound);
    [[nodiscard]] std::unique_ptr<CRegistrySettings> OpenSettings() const;
    [[nodiscard]] std::wstring ReadSetting(const wchar_t* name);
    void WriteSetting(const wchar_t* name, const std::wstring& value);

    CTrashFilesData m_data;
    CCheckDetails m_details;
    std::vector<std::wstring> m_categoryIds;
    std::wstring m_driveFilter;
    std::atomic<bool> m_reportOnly{false};
    std::wstring m_settingsRegKey;
};
} // namespace junksweep
