/*
 * Turns a loaded sensor library into guarded calls on one instance handle. The constructor asks
 * the library's QueryInterface for each operation by id and keeps the pointers. CreateInstance
 * must then succeed before Init or any read can reach the library, because each wrapper tests both
 * its own pointer and the handle. Failure shows in the return value: false, an empty name, or -1
 * for a count or class.
 */
#include "modules/heatwatch/sdk/CpuIdSdkClient.h"

namespace heatwatch
{
namespace
{
template <typename Function> void Bind(CpuIdSdk::QueryInterfaceFunction query, CpuIdSdk::FunctionId id, Function& out)
{
    // The answer is stored unchecked, so an operation the library does not offer may be null here;
    // that is why each wrapper tests its own pointer.
    out = reinterpret_cast<Function>(query(id));
}
} // namespace

CpuIdSdkClient::CpuIdSdkClient(HMODULE library)
{
    const auto query = library != nullptr ? reinterpret_cast<CpuIdSdk::QueryInterfaceFunction>(
                                                reinterpret_cast<void*>(GetProcAddress(library, "QueryInterface")))
                                          : nullptr;
    if (query == nullptr)
        return;
    Bind(query, CpuIdSdk::kCreateInstance, m_create);
    Bind(query, CpuIdSdk::kDestroyInstance, m_destroy);
    Bind(query, CpuIdSdk::kClose, m_close);
    Bind(query, CpuIdSdk::kInit, m_init);
    Bind(query, CpuIdSdk::kGetNumberOfDevices, m_deviceCount);
    Bind(query, CpuIdSdk::kGetDeviceClass, m_deviceClass);
    Bind(query, CpuIdSdk::kGetDeviceName, m_deviceName);
    Bind(query, CpuIdSdk::kGetNumberOfSensors, m_sensorCount);
    Bind(query, CpuIdSdk::kGetSensorInfos, m_sensorInfos);
    Bind(query, CpuIdSdk::kRefreshInformation, m_refresh);
}

CpuIdSdkClient::~CpuIdSdkClient()
{
    DestroyInstance();
}

bool CpuIdSdkClient::CreateInstance()
{
    // The old handle is given back first, since overwriting it would leak that instance. If
    // creation then fails the client holds none, not the old one.
    DestroyInstance();
    if (m_create != nullptr)
        m_instance = m_create();
    return m_instance != nullptr;
}

void CpuIdSdkClient::DestroyInstance()
{
    if (m_instance == nullptr)
        return;
    // Close comes before destroy because it still needs a live handle. Either is skipped if
    // unbound, and the handle is cleared afterwards, so a second call or the destructor does
    // nothing.
    if (m_close != nullptr)
        m_close(m_instance);
    if (m_destroy != nullptr)
        m_destroy(m_instance);
    m_instance = nullptr;
}

bool CpuIdSdkClient::Init(const std::string& dllFolder, const std::string& dllName, uint32_t flags, int& errorCode,
                          int& extendedCode)
{
    errorCode = 0;
    extendedCode = 0;
    if (m_init == nullptr)
    {
        errorCode = CpuIdSdk::kErrorNotBound;
        return false;
    }
    if (m_instance == nullptr)
        return false;
    return m_init(m_instance, dllFolder.c_str(), dllName.c_str(), flags, &errorCode, &extendedCode) != 0;
}

int CpuIdSdkClient::DeviceCount() const
{
    // With -1, a loop counting up from 0 to this number runs no rounds, so callers can use it
    // unchecked.
    return m_deviceCount != nullptr && m_instance != nullptr ? m_deviceCount(m_instance) : -1;
}

int CpuIdSdkClient::DeviceClass(int device) const
{
    return m_deviceClass != nullptr && m_instance != nullptr ? m_deviceClass(m_instance, device) : -1;
}

std::string CpuIdSdkClient::DeviceName(int device) const
{
    char name[CpuIdSdk::kNameSize] = {};
    if (m_deviceName == nullptr || m_instance == nullptr ||
        m_deviceName(m_instance, device, name, CpuIdSdk::kNameSize) == 0)
        return {};
    // Ends the text even if the library filled the whole buffer; a name of that length loses its
    // last character.
    name[CpuIdSdk::kNameSize - 1] = '\0';
    return name;
}

int CpuIdSdkClient::SensorCount(int device, int sensorClass) const
{
    return m_sensorCount != nullptr && m_instance != nullptr ? m_sensorCount(m_instance, device, sensorClass) : -1;
}

bool CpuIdSdkClient::SensorInfo(int device, int sensor, int sensorClass, SdkSensorInfo& info) const
{
    if (m_sensorInfos == nullptr || m_instance == nullptr)
        return false;
    // One more character than the library may fill, so a name it leaves unterminated still ends.
    char name[CpuIdSdk::kNameSize + 1] = {};
    // Filled locally and copied only on success, so a failed read leaves the caller's info
    // untouched.
    SdkSensorInfo read;
    if (m_sensorInfos(m_instance, device, sensor, sensorClass, &read.id, name, &read.rawValue, &read.value,
                      &read.minimum, &read.maximum) == 0)
        return false;
    read.name = name;
    info = read;
    return true;
}

void CpuIdSdkClient::Refresh() const
{
    if (m_refresh != nullptr && m_instance != nullptr)
        m_refresh(m_instance);
}
} // namespace heatwatch
