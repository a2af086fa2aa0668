// The sensor library's stand-in: a machine of devices and temperature sensors
// described by the sidecar cpuidsdk.ini, one entry a line:
//
//   InitError=0            Init's error code (0 success), ExtendedError likewise
//   InitDelayMs=0          how long Init takes
//   InitHang=1             Init waits while the file says so (ten minutes at most: longer than
//                          any wait of a test, which ends the hang by changing the file)
//   Device=4,Test CPU      a device: its class, its name
//   Sensor=Package,50,45,60   a sensor of the last device: name, value, minimum, maximum
//   Sensor=Core #1,fail    a sensor whose information cannot be read
//
// The file is read again at every Init and RefreshInformation, so a test
// changes the temperatures between readings. Every call is logged to cpuidsdk.log.
#include "modules/common/contracts/CpuIdSdkFunctions.h"
#include "modules/outside/common/StandInLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The one sensor class this machine has; the sensor functions answer 0 for any other.
constexpr int kTemperatureClass = 512;

// One Sensor line. An unreadable one keeps its temperatures at 0 and makes GetSensorInfos fail,
// yet GetNumberOfSensors still counts it.
struct Sensor
{
    std::string name;
    bool readable = true;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// One Device line with the Sensor lines that follow it up to the next Device line. Callers address
// it by its position among the devices, from 0.
struct Device
{
    int deviceClass = 0;
    std::string name;
    std::vector<Sensor> sensors;
};

// One reading of the sidecar. The defaults, which a missing file also gives, describe a machine
// without error, delay or devices.
struct Machine
{
    int initError = 0;
    int extendedError = 0;
    DWORD initDelayMs = 0;
    bool initHang = false;
    std::vector<Device> devices;
};

// What the callers' opaque pointer leads to. The lock guards machine and initialised; queries hold
// it until their answer is complete, so a refresh on another thread cannot replace the devices
// halfway through.
struct Instance
{
    std::mutex lock;
    Machine machine;
    bool initialised = false;
};

void Log(const std::wstring& line)
{
    AppendStandInLog(L"cpuidsdk.log", line);
}

// Names leave this library as char, so each UTF-16 unit from 0x80 up becomes a question mark: "CPU
// °C" gives "CPU ?C".
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// An empty field between commas is kept, but none is added after a trailing comma: "Package,,45"
// gives three fields, "4," gives one. Empty text gives none, so ReadMachine tests for that before
// it uses fields[0].
std::vector<std::wstring> SplitFields(const std::wstring& text)
{
    std::vector<std::wstring> fields;
    std::wstringstream stream(text);
    std::wstring field;
    while (std::getline(stream, field, L','))
        fields.push_back(field);
    return fields;
}

// Lines without an equals sign or with an unknown key are skipped. A repeated setting such as
// InitError takes its last value, while each Device line adds another device.
Machine ReadMachine()
{
    Machine machine;
    std::wstringstream lines(ReadStandInFile(L"cpuidsdk.ini"));
    std::wstring line;
    while (std::getline(lines, line))
    {
        // The stream splits at the line feed only. A carriage return left in the value would make
        // the comparison of InitHang with "1" fail.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        const std::wstring key = line.substr(0, equals);
        const std::wstring value = line.substr(equals + 1);
        const std::vector<std::wstring> fields = SplitFields(value);
        // Base 0 also accepts hexadecimal, so 0x10 gives 16; a value that is no number gives 0,
        // which means success.
        if (key == L"InitError")
            machine.initError = static_cast<int>(wcstol(value.c_str(), nullptr, 0));
        else if (key == L"ExtendedError")
            machine.extendedError = static_cast<int>(wcstol(value.c_str(), nullptr, 0));
        else if (key == L"InitDelayMs")
            machine.initDelayMs = wcstoul(value.c_str(), nullptr, 10);
        else if (key == L"InitHang")
            machine.initHang = value == L"1";
        else if (key == L"Device" && !fields.empty())
            machine.devices.push_back({static_cast<int>(wcstol(fields[0].c_str(), nullptr, 10)),
                                       fields.size() > 1 ? Narrow(fields[1]) : "",
                                       {}});
        else if (key == L"Sensor" && !fields.empty() && !machine.devices.empty())
        {
            Sensor sensor;
            sensor.name = Narrow(fields[0]);
            // The field count decides, not the word "fail": "Package,50,45,60" has 4 fields and is
            // readable, "Core #1,fail" has 2 and is not.
            sensor.readable = fields.size() >= 4;
            if (sensor.readable)
            {
                sensor.value = wcstof(fields[1].c_str(), nullptr);
                sensor.minimum = wcstof(fields[2].c_str(), nullptr);
                sensor.maximum = wcstof(fields[3].c_str(), nullptr);
            }
            // Belongs to the device read last; a Sensor line ahead of the first Device line is
            // dropped by the condition above.
            machine.devices.back().sensors.push_back(sensor);
        }
    }
    return machine;
}

void CopyName(const std::string& name, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    // One byte is kept for the terminator: with a size of 4, "Package" is cut to "Pac".
    const size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

// The caller must hold the instance's lock for as long as it uses the result, which points into a
// vector that Init and RefreshInformation replace. Null before a successful Init, after Close and
// for an index out of range.
const Device* FindDevice(Instance* instance, int device)
{
    if (instance == nullptr || !instance->initialised || device < 0 ||
        device >= static_cast<int>(instance->machine.devices.size()))
        return nullptr;
    return &instance->machine.devices[static_cast<size_t>(device)];
}

void* __cdecl CreateInstance()
{
    Log(L"CreateInstance");
    // The caller owns the instance and gives it back through DestroyInstance; until Init succeeds
    // it shows no devices.
    return new Instance;
}

void __cdecl DestroyInstance(void* instance)
{
    Log(L"DestroyInstance");
    delete static_cast<Instance*>(instance);
}

void __cdecl Close(void* instance)
{
    Log(L"Close");
    if (instance != nullptr)
    {
        Instance* self = static_cast<Instance*>(instance);
        const std::lock_guard<std::mutex> hold(self->lock);
        // The object stays allocated, so a later Init can open it again; until then the device
        // queries find nothing.
        self->initialised = false;
    }
}

int __cdecl Init(void* instance, const char* dllFolder, const char* dllName, uint32_t flags, int* errorCode,
                 int* extendedCode)
{
    wchar_t line[512];
    swprintf(line, 512, L"Init %hs %hs 0x%08X", dllFolder != nullptr ? dllFolder : "(null)",
             dllName != nullptr ? dllName : "(null)", flags);
    Log(line);
    if (instance == nullptr)
        return 0;
    Instance* self = static_cast<Instance*>(instance);
    // The reading, the delay and the hang all run without the lock, so other calls on this
    // instance still answer meanwhile.
    Machine machine = ReadMachine();
    Sleep(machine.initDelayMs);
    constexpr DWORD kHangSliceMs = 50;
    constexpr int kLongestHangSlices = 12000;
    // At most 12000 * 50 = 600000 ms, the ten minutes. Each slice replaces the whole machine, so
    // the error codes and devices come from the last reading, not from the one that began the
    // hang.
    for (int slice = 0; machine.initHang && slice < kLongestHangSlices; ++slice)
    {
        Sleep(kHangSliceMs);
        machine = ReadMachine();
    }
    if (errorCode != nullptr)
        *errorCode = machine.initError;
    if (extendedCode != nullptr)
        *extendedCode = machine.extendedError;
    const bool success = machine.initError == 0;
    const std::lock_guard<std::mutex> hold(self->lock);
    // Stored even with an error code, but initialised is then false and hides the devices. A
    // failed Init thus also closes an instance that was open before.
    self->machine = std::move(machine);
    self->initialised = success;
    return success ? 1 : 0;
}

int __cdecl GetNumberOfDevices(void* instance)
{
    Instance* self = static_cast<Instance*>(instance);
    // Both -1 for a null instance and 0 for one not initialised end a caller's loop over the
    // devices before it starts.
    if (self == nullptr)
        return -1;
    const std::lock_guard<std::mutex> hold(self->lock);
    return self->initialised ? static_cast<int>(self->machine.devices.size()) : 0;
}

int __cdecl GetDeviceClass(void* instance, int device)
{
    Instance* self = static_cast<Instance*>(instance);
    if (self == nullptr)
        return -1;
    const std::lock_guard<std::mutex> hold(self->lock);
    const Device* found = FindDevice(self, device);
    return found != nullptr ? found->deviceClass : -1;
}

int __cdecl GetDeviceName(void* instance, int device, char* name, int size)
{
    Instance* self = static_cast<Instance*>(instance);
    if (self == nullptr)
        return 0;
    const std::lock_guard<std::mutex> hold(self->lock);
    const Device* found = FindDevice(self, device);
    // An unknown device still writes an empty string, so the caller does not read what its buffer
    // held before.
    CopyName(found != nullptr ? found->name : std::string(), name, size);
    return found != nullptr ? 1 : 0;
}

int __cdecl GetNumberOfSensors(void* instance, int device, int sensorClass)
{
    Instance* self = static_cast<Instance*>(instance);
    if (self == nullptr)
        return -1;
    const std::lock_guard<std::mutex> hold(self->lock);
    const Device* found = FindDevice(self, device);
    if (found == nullptr || sensorClass != kTemperatureClass)
        return 0;
    // Unreadable sensors are included, which keeps the indexes in step with GetSensorInfos.
    return static_cast<int>(found->sensors.size());
}

// Each output pointer may be null and is then skipped. When the result is 0, none of the outputs
// has been written.
int __cdecl GetSensorInfos(void* instance, int device, int sensor, int sensorClass, int* id, char* name, int* rawValue,
                           float* value, float* minimum, float* maximum)
{
    Instance* self = static_cast<Instance*>(instance);
    if (self == nullptr || sensorClass != kTemperatureClass)
        return 0;
    const std::lock_guard<std::mutex> hold(self->lock);
    const Device* found = FindDevice(self, device);
    if (found == nullptr || sensor < 0 || sensor >= static_cast<int>(found->sensors.size()))
        return 0;
    const Sensor& chosen = found->sensors[static_cast<size_t>(sensor)];
    if (!chosen.readable)
        return 0;
    // Distinct while a device has at most 100 sensors: device 2, sensor 3 gives 203.
    if (id != nullptr)
        *id = device * 100 + sensor;
    // The call takes no buffer size, so name must have room for kNameSize bytes.
    CopyName(chosen.name, name, CpuIdSdk::kNameSize);
    // The cast drops the fraction: a value of 50.7 gives a raw value of 50.
    if (rawValue != nullptr)
        *rawValue = static_cast<int>(chosen.value);
    if (value != nullptr)
        *value = chosen.value;
    if (minimum != nullptr)
        *minimum = chosen.minimum;
    if (maximum != nullptr)
        *maximum = chosen.maximum;
    return 1;
}

void __cdecl RefreshInformation(void* instance)
{
    Log(L"RefreshInformation");
    Instance* self = static_cast<Instance*>(instance);
    if (self == nullptr)
        return;
    // Read before the lock is taken, so a slow file does not hold up the queries.
    Machine machine = ReadMachine();
    const std::lock_guard<std::mutex> hold(self->lock);
    // A refresh before Init or after Close changes nothing. The new reading may hold fewer
    // devices, so an index valid before can fail afterwards; a new InitError in it does not close
    // the instance.
    if (self->initialised)
        self->machine = std::move(machine);
}
} // namespace

// Callers fetch each function by its id and cast the pointer back to the function's type. The cast
// to void* hides a wrong signature from the compiler, so a change to a function above must be
// matched by the type its callers use. An unknown id gives null.
extern "C" void* __cdecl QueryInterface(uint32_t id)
{
    switch (id)
    {
    case CpuIdSdk::kCreateInstance:
        return reinterpret_cast<void*>(&CreateInstance);
    case CpuIdSdk::kDestroyInstance:
        return reinterpret_cast<void*>(&DestroyInstance);
    case CpuIdSdk::kClose:
        return reinterpret_cast<void*>(&Close);
    case CpuIdSdk::kInit:
        return reinterpret_cast<void*>(&Init);
    case CpuIdSdk::kGetNumberOfDevices:
        return reinterpret_cast<void*>(&GetNumberOfDevices);
    case CpuIdSdk::kGetDeviceClass:
        return reinterpret_cast<void*>(&GetDeviceClass);
    case CpuIdSdk::kGetDeviceName:
        return reinterpret_cast<void*>(&GetDeviceName);
    case CpuIdSdk::kGetNumberOfSensors:
        return reinterpret_cast<void*>(&GetNumberOfSensors);
    case CpuIdSdk::kGetSensorInfos:
        return reinterpret_cast<void*>(&GetSensorInfos);
    case CpuIdSdk::kRefreshInformation:
        return reinterpret_cast<void*>(&RefreshInformation);
    default:
        return nullptr;
    }
}
