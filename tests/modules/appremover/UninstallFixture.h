#pragma once
// Programs for the uninstall page's tests and its screen: each gets an
// Uninstall key in the sandbox keys and a record in the database with its
// category, ratio, size and icon, then the uninstall list is built.
#include "modules/common/software/SoftwareProducts.h"

#include "tests/modules/common/software/ScanFixture.h"

#include <string>
#include <vector>

namespace uninstall_test
{
struct FixtureProgram
{
    const wchar_t* key; // its Uninstall key's name
    const wchar_t* name;
    const wchar_t* maker;
    int category;
    double ratio;
    int64_t size;
    bool antivirus = false;
    std::wstring icon = {}; // a PNG file, or none
};

// The ProductKey of the program at index.
std::wstring FixtureKey(size_t index);

void AddFixturePrograms(software::CSoftwareProducts& products, const ScanTest::PlantedUninstallKeys& keys,
                        const std::vector<FixtureProgram>& programs);
} // namespace uninstall_test
