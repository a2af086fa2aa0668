#pragma once
// Heatwatch's client of the sensor library: binds the operations of a loaded
// cpuidsdk.dll through its QueryInterface and holds one library instance.
//
//   CpuIdSdkClient client(library);        // library loaded by the caller, freed after the client
//   client.CreateInstance();
//   client.Init(folder, "cpuidsdk.dll", flags, error, extended);
//   for devices and sensors: DeviceClass, SensorCount, SensorInfo
//   client.Refresh();                       // now and then, so reads are fresh
//   client.DestroyInstance();               // also done by the destructor
//
// A library without QueryInterface binds nothing: Init then reports error 16,
// the counts are -1 and every read fails, so callers need no second check.
// Without an instance nothing reaches the library, which would take the null handle for its own.
#include "modules/common/contracts/CpuIdSdkFunctions.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace heatwatch
{
struct SdkSensorInfo
{
    int id = 0;
    std::string name;
    int rawValue = 0;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

class CpuIdSdkClient
{
  public:
    explicit CpuIdSdkClient(HMODULE library);
    ~CpuIdSdkClient();
    CpuIdSdkClient(const CpuIdSdkClient&) = delete;
    CpuIdSdkClient& operator=(const CpuIdSdkClient&) = delete;

    [[nodiscard]] bool IsBound() const { return m_init != nullptr; }

    // Closes and destroys any previous instance first; false without a handle.
    [[nodiscard]] bool CreateInstance();
    // Closes and destroys the instance, if any.
    void DestroyInstance();
    [[nodiscard]] bool HasInstance() const { return m_instance != nullptr; }

    [[nodiscard]] bool Init(const std::string& dllFolder, const std::string& dllName, uint32_t flags, int& errorCode,
                            int& extendedCode);
    [[nodiscard]] int DeviceCount() const;
    [[nodiscard]] int DeviceClass(int device) const;
    [[nodiscard]] std::string DeviceName(int device) const;
    [[nodiscard]] int SensorCount(int device, int sensorClass) const;
    [[nodiscard]] bool SensorInfo(int device, int sensor, int sensorClass, SdkSensorInfo& info) const;
    void Refresh() const;

  private:
    CpuIdSdk::CreateInstanceFunction m_create = nullptr;
    CpuIdSdk::InstanceFunction m_destroy = nullptr;
    CpuIdSdk::InstanceFunction m_close = nullptr;
    CpuIdSdk::InitFunction m_init = nullptr;
    CpuIdSdk::CountFunction m_deviceCount = nullptr;
    CpuIdSdk::DeviceClassFunction m_deviceClass = nullptr;
    CpuIdSdk::DeviceNameFunction m_deviceName = nullptr;
    CpuIdSdk::SensorCountFunction m_sensorCount = nullptr;
    CpuIdSdk::SensorInfosFunction m_sensorInfos = nullptr;
    CpuIdSdk::InstanceFunction m_refresh = nullptr;
    void* m_instance = nullptr;
};
} // namespace heatwatch
