// The hive list's names and device paths.
#include "modules/hivetidy/engine/HiveList.h"

#include <gtest/gtest.h>

using namespace hivetidy;

// The prefix is matched without regard to case and must be followed by a subkey: the bare machine
// root, a name without the leading backslash and an application hive are all refused.
TEST(HiveList, NamesSelectTheMachineOrTheUsersRootAndNothingElse)
{
    struct Case
    {
        const wchar_t* name;
        HKEY root;
        const char* rootName;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"\\REGISTRY\\MACHINE\\SOFTWARE", HKEY_LOCAL_MACHINE, "HKLM", L"SOFTWARE"},
        {L"\\Registry\\Machine\\SYSTEM", HKEY_LOCAL_MACHINE, "HKLM", L"SYSTEM"},
        {L"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1000_Classes", HKEY_USERS, "HKUS", L"S-1-5-21-1-2-3-1000_Classes"},
        {L"\\REGISTRY\\A\\{1C3F4A8E-0000-0000-0000-000000000000}", nullptr, nullptr, nullptr},
        {L"\\REGISTRY\\MACHINE", nullptr, nullptr, nullptr},
        {L"REGISTRY\\MACHINE\\SAM", nullptr, nullptr, nullptr},
        {L"", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        HiveRoot hive;
        const bool parsed = ParseHiveName(c.name, hive);
        ASSERT_EQ(parsed, c.root != nullptr) << testing::PrintToString(std::wstring(c.name));
        // A refused name has no expected root or path to compare, so its case ends here.
        if (!parsed)
            continue;
        EXPECT_EQ(hive.root, c.root);
        EXPECT_STREQ(hive.rootName, c.rootName);
        EXPECT_EQ(hive.path, c.path);
    }
}

TEST(HiveList, HiveFilesBecomeDrivePathsInEitherFormAndNothingElse)
{
    // One device name is the beginning of the other, so a match has to end at a backslash.
    // Otherwise HarddiskVolume10 could be taken for HarddiskVolume1, and HarddiskVolume100 for
    // either.
    const std::vector<VolumeDevice> volumes = {{L"\\Device\\HarddiskVolume10", L"D:"},
                                               {L"\\Device\\HarddiskVolume1", L"C:"}};
    struct Case
    {
        const wchar_t* file;
        const wchar_t* drive;
    };
    // An empty result stands for no drive path. Device names match in either case, while the rest
    // of the path and a drive letter given in the link keep theirs, as d: shows. A link needs a
    // letter, a colon and a backslash in that order, so C: alone, C:x and 1:\x fail.
    const Case cases[] = {
        {L"\\Device\\HarddiskVolume1\\Windows\\System32\\config\\SOFTWARE", L"C:\\Windows\\System32\\config\\SOFTWARE"},
        {L"\\device\\harddiskvolume10\\Users\\x\\NTUSER.DAT", L"D:\\Users\\x\\NTUSER.DAT"},
        {L"\\Device\\HarddiskVolume100\\x", L""},
        {L"\\Device\\HarddiskVolume2\\x", L""},
        {L"", L""},
        // The drive link form, as Windows also writes it: a file on a drive letter only.
        {L"\\??\\C:\\Windows\\System32\\config\\SOFTWARE", L"C:\\Windows\\System32\\config\\SOFTWARE"},
        {L"\\??\\d:\\Users\\x\\NTUSER.DAT", L"d:\\Users\\x\\NTUSER.DAT"},
        {L"\\??\\Volume{6D2E1B47-9C1A-4C39-8A8E-3B1F2C4D5E6F}\\x", L""},
        {L"\\??\\UNC\\server\\share\\x", L""},
        {L"\\??\\C:", L""},
        {L"\\??\\C:x", L""},
        {L"\\??\\1:\\x", L""},
        {L"\\??\\", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiveFileToDrivePath(c.file, volumes), c.drive) << testing::PrintToString(std::wstring(c.file));
}

// Uses this machine's real drive mapping, so it needs a drive C:. The device name is looked up, a
// path is built on it, and the volume list must lead back to the same drive with the tail
// unchanged.
TEST(HiveList, TheSystemDriveIsFoundBehindItsDevice)
{
    wchar_t device[MAX_PATH] = {};
    // Stops here on failure, since an empty device name would make the path below meaningless.
    ASSERT_NE(QueryDosDeviceW(L"C:", device, MAX_PATH), 0u);
    const std::wstring devicePath = std::wstring(device) + L"\\windows\\win.ini";
    EXPECT_EQ(DevicePathToDrivePath(devicePath, QueryVolumeDevices()), L"C:\\windows\\win.ini");
}
