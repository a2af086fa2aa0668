/*
 * Gives each program both an Uninstall key in the sandbox and a database record whose root,
 * registry view and key path point at that key. The key holds just the name and publisher, so
 * category, ratio, size and icon come from the record.
 */
#include "tests/modules/appremover/UninstallFixture.h"

#include "modules/common/software/ProductIcons.h"

#include <cwchar>
#include <memory>

namespace uninstall_test
{
std::wstring FixtureKey(size_t index)
{
    wchar_t key[33] = {};
    // The 32 digits and the terminator fill the buffer exactly: index 9 gives 31 zeros and an a.
    swprintf(key, std::size(key), L"%032zx", index + 1);
    return key;
}

void AddFixturePrograms(software::CSoftwareProducts& products, const ScanTest::PlantedUninstallKeys& keys,
                        const std::vector<FixtureProgram>& programs)
{
    for (size_t index = 0; index < programs.size(); ++index)
    {
        const FixtureProgram& program = programs[index];
        keys.Program(ScanTest::Place::Machine64, program.key, program.name, {{L"Publisher", program.maker}});
        auto record = std::make_unique<software::SoftwareProductRecord>();
        record->ProductKey = FixtureKey(index);
        record->ID = static_cast<int>(100 + index);
        record->DisplayName = program.name;
        record->Manufacturer = program.maker;
        record->RegRoot = HKEY_LOCAL_MACHINE;
        record->RegView = KEY_WOW64_64KEY;
        record->RegKey = program.key;
        record->RegKeyPath = std::wstring(software::kUninstallKeyPath) + L"\\" + program.key;
        record->UninstInfo = program.category;
        record->AntiVir = program.antivirus;
        record->UninstRatio = program.ratio;
        record->Size = program.size;
        // An empty icon becomes kNoIcon here.
        record->IconPath = program.icon.empty() ? std::wstring(software::kNoIcon) : program.icon;
        products.AddProduct(std::move(record));
    }
    // Built once, after the last record is in.
    products.BuildUninstallList();
}
} // namespace uninstall_test
