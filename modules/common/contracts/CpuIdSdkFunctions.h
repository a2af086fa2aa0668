#pragma once
// The sensor library cpuidsdk.dll as Heatwatch calls it: one export,
// QueryInterface, hands out each operation by an identifier of ours; every
// operation takes the instance handle that CreateInstance gave.
//
//   auto query = (CpuIdSdk::QueryInterfaceFunction)GetProcAddress(library, "QueryInterface");
//   auto create = (CpuIdSdk::CreateInstanceFunction)query(CpuIdSdk::kCreateInstance);
//   void* instance = create();
//   init(instance, folder, "cpuidsdk.dll", flags, &error, &extended);
//   ... devices, their sensors of class 512, RefreshInformation now and then ...
//   close(instance); destroy(instance);
//
// Identifiers the library does not know give null. Names are narrow; values
// are degrees Celsius.
#include <cstdint>

namespace CpuIdSdk
{
enum FunctionId : uint32_t
{
    kCreateInstance = 1,
    kDestroyInstance = 2,
    kClose = 3,
    kInit = 4,
    kGetNumberOfDevices = 5,
    kGetDeviceClass = 6,
    kGetDeviceName = 7,
    kGetNumberOfSensors = 8,
    kGetSensorInfos = 9,
    kRefreshInformation = 10,
};

// Error codes of Init.
constexpr int kErrorNone = 0;
constexpr int kErrorDriver = 2;
constexpr int kErrorVirtualMachine = 4;
constexpr int kErrorMutexLocked = 8;
// What the client reports when the library has no QueryInterface.
constexpr int kErrorNotBound = 16;

constexpr int kNameSize = 64;

using QueryInterfaceFunction = void*(__cdecl*)(uint32_t id);
using CreateInstanceFunction = void*(__cdecl*)();
using InstanceFunction = void(__cdecl*)(void* instance);
using InitFunction = int(__cdecl*)(void* instance, const char* dllFolder, const char* dllName, uint32_t flags,
                                   int* errorCode, int* extendedCode);
using CountFunction = int(__cdecl*)(void* instance);
using DeviceClassFunction = int(__cdecl*)(void* instance, int device);
// Copies the name, NUL-terminated and cut to size; false for an unknown device.
using DeviceNameFunction = int(__cdecl*)(void* instance, int device, char* name, int size);
using SensorCountFunction = int(__cdecl*)(void* instance, int device, int sensorClass);
// name: kNameSize characters. False when the sensor cannot be read now.
using SensorInfosFunction = int(__cdecl*)(void* instance, int device, int sensor, int sensorClass, int* id, char* name,
                                          int* rawValue, float* value, float* minimum, float* maximum);
} // namespace CpuIdSdk
