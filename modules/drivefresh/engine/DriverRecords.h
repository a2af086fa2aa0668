#pragma once
// The records of the driver update engine: the machine's devices with a
// signed, dated driver, the packages the driver database offers for them,
// and the judgement of a recorded installation.
#include <cstdint>
#include <string>
#include <vector>

namespace drivefresh
{
constexpr int64_t kUnknownTime = -1;

struct DriverDeviceRecord
{
    std::wstring Name;  // the device's caption, trimmed
    std::wstring Class; // the signed driver's device class
    std::wstring DeviceId;
    std::vector<std::wstring> HardwareIds;
    int64_t DriverDate = kUnknownTime;
    std::wstring DriverVersion;
    // In a package's copy: the package's date; in the inventory always unknown.
    int64_t NewDriverDate = kUnknownTime;
};

struct DriverPackageRecord
{
    std::wstring Name;
    std::wstring Class;
    int64_t Date = kUnknownTime;
    std::wstring DownloadUrl;
    std::wstring Sha256;
    int64_t Size = -1;
    std::wstring IconPath;
    int Id = -1;
    int Restarts = 1;
    bool Done = false; // kept by the updater by Id; a copy reads it as it was when copied
    std::vector<DriverDeviceRecord> Devices;
};

enum class PendingInstallStatus : int
{
    Installed = 0,
    Failed = 1,
    RestartNeeded = 2,
    Undecided = 3,
};

struct PendingInstallRecord
{
    int Id = -1;
    std::wstring Name;
    std::vector<std::wstring> DeviceIds; // the recorded devices still present
    int TotalRestarts = 1;
    PendingInstallStatus Status = PendingInstallStatus::Undecided;
};
} // namespace drivefresh
