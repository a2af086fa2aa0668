/*
 * Builds a small, fully known registry and file set for the engine to scan, and takes away what
 * would vary between runs. The constructor plants keys, files and a hive list joining the two, and
 * Options hands out engine settings that point at them and replace clock, ticks, boot signature
 * and file size with fixed answers. The engine works on this object's sandboxes, so it has to
 * outlive an engine that uses its options. The remaining helpers hold the lockout from a second
 * thread and cut logs into comparable text.
 */
#include "tests/modules/hivetidy/HiveFixture.h"

#include "platform/Handles.h"

#include <sddl.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace HivetidyTest
{
namespace
{
// 4294967296, one more than an unsigned 32-bit size can hold.
constexpr int64_t kFourGiB = 0x100000000LL;
// A file of this size is read as 4 GiB by the planted hives' size seam.
constexpr size_t kHugeMarkerBytes = 12345;

// Keeps the low byte of each character, which is right for plain ASCII such as a SID and would
// garble other text.
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow.push_back(static_cast<char>(c));
    return narrow;
}

// Reports the real size except for the marker: 16384 and 4096 pass unchanged, while 12345 becomes
// 4 GiB without such a file on disk.
bool PlantedFileSize(HANDLE file, LARGE_INTEGER* size)
{
    if (!GetFileSizeEx(file, size))
        return false;
    if (size->QuadPart == static_cast<LONGLONG>(kHugeMarkerBytes))
        size->QuadPart = kFourGiB;
    return true;
}

// SYSTEMTIME holds the day of the week third, before the day of the month, so the 1 is Monday and
// the 2 the day.
void WINAPI FixedClock(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{2026, 3, 1, 2, 10, 20, 30, 400};
}

// With ticks that stand still, each elapsed time comes out as 0 and the logged durations can be
// compared.
ULONGLONG NoTime()
{
    return 0;
}
} // namespace

std::wstring CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw std::runtime_error("no process token");
    // Owns the token from here on, so the throws below do not leak it.
    UniqueHandle owned(token);
    DWORD bytes = 0;
    // Meant to fail: with no buffer it just stores the size needed, which the second call then
    // uses.
    GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    std::vector<BYTE> buffer(bytes);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes))
        throw std::runtime_error("no token user");
    wchar_t* text = nullptr;
    // The SID pointer leads into buffer, which must stay alive until the text is made. That text
    // belongs to LocalFree, so it is copied first.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        throw std::runtime_error("no SID text");
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

std::wstring DevicePathOf(const std::wstring& drivePath)
{
    wchar_t device[MAX_PATH] = {};
    if (QueryDosDeviceW(drivePath.substr(0, 2).c_str(), device, MAX_PATH) == 0)
        throw std::runtime_error("no device behind the drive");
    return std::wstring(device) + drivePath.substr(2);
}

// m_hiveRoot is declared after registry in the class and so initialised after it, which makes
// registry.Path() usable here. Moving the member above registry would read an object not yet
// built.
PlantedHives::PlantedHives() : m_hiveRoot(L"\\REGISTRY\\USER\\" + CurrentUserSid() + L"\\" + registry.Path())
{
    const std::wstring ab = L"ab";
    const std::wstring x = L"x";
    const DWORD count = 7;
    // 5000 bytes are above the 4060 that fit one block, so HiveA also covers the big value case.
    const std::vector<BYTE> big(5000, 0x5A);
    registry.SetString(L"HiveA", L"Name", ab);
    registry.SetValue(L"HiveA", L"Count", REG_DWORD, &count, sizeof(count));
    registry.SetString(L"HiveA", L"", x);
    registry.SetValue(L"HiveA\\Sub", L"Big", REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    registry.CreateKey(L"HiveA\\Deep\\Deeper");
    registry.SetString(L"HiveB", L"Volatile", x);
    registry.CreateKey(L"HiveC");
    registry.CreateKey(L"HiveE");

    // HiveA's estimate rounds up to 12288 bytes, so this file wastes 4096 of 16384, or 25 %.
    // HiveE's estimate of 8192 is twice its file of 4096, hence -50 %.
    const std::wstring fileA = files.Create(L"config\\HIVEA", std::string(16384, '\0'));
    const std::wstring fileC = files.Create(L"config\\HIVEC", std::string(kHugeMarkerBytes, '\0'));
    const std::wstring fileE = files.Create(L"config\\HIVEE", std::string(4096, '\0'));
    SetHiveListValue(m_hiveRoot + L"\\HiveE", DevicePathOf(fileE));
    // Names HiveA's file a second time. If this entry were counted, the mean would be (2500 + 2500
    // + 0) / 3 = 1666 instead of 1250.
    SetHiveListValue(L"\\REGISTRY\\A\\{6D2E1B47-9C1A-4C39-8A8E-3B1F2C4D5E6F}", DevicePathOf(fileA));
    SetHiveListValue(m_hiveRoot + L"\\HiveC", DevicePathOf(fileC));
    SetHiveListValue(m_hiveRoot + L"\\HiveB", L"");
    SetHiveListValue(m_hiveRoot + L"\\HiveA", DevicePathOf(fileA));
}

// The hive's full name is used as a value name, where backslashes are allowed, unlike in a key's
// name.
void PlantedHives::SetHiveListValue(const std::wstring& hive, const std::wstring& file) const
{
    if (!registry.SetString(L"hivelist", hive.c_str(), file))
        throw std::runtime_error("hive list value not set");
}

void PlantedHives::AddKeys(int count) const
{
    for (int index = 0; index < count; ++index)
        registry.CreateKey(L"HiveA\\Many\\Key" + std::to_wstring(index));
}

hivetidy::EngineOptions PlantedHives::Options(const std::wstring& userContent) const
{
    hivetidy::EngineOptions options;
    options.userContentPath = userContent;
    // The process id keeps test processes that run side by side from blocking each other; engines
    // within one process share the name.
    options.lockoutName = L"Local\\AltivoTest VorEvurezDll Lockout " + std::to_wstring(GetCurrentProcessId());
    options.logLevel = TraceLevel::kDetail;
    options.hiveListRoot = HKEY_CURRENT_USER;
    options.hiveListKey = registry.Below(L"hivelist");
    options.bootSignature = [] { return int64_t{27000000}; };
    options.tickCount = NoTime;
    options.fileSize = PlantedFileSize;
    options.logClock = FixedClock;
    return options;
}

std::string PlantedHives::LoggedSandbox() const
{
    return Narrow(L"HKUS\\" + CurrentUserSid() + L"\\" + registry.Path());
}

HeldLockout::HeldLockout(const std::wstring& name)
    : m_holding(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // A mutex belongs to a thread and its owner can take it again, so holding it on the caller's
    // thread might not block. The same thread must also release it.
    m_thread = std::thread([this, name] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        SetEvent(m_holding);
        WaitForSingleObject(m_release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    // Waits until the thread has made its CreateMutexW call, so the caller does not race with it.
    WaitForSingleObject(m_holding, INFINITE);
}

// The thread is joined before the events are closed, because it still waits on m_release; after
// the join the mutex is free.
HeldLockout::~HeldLockout()
{
    SetEvent(m_release);
    m_thread.join();
    CloseHandle(m_holding);
    CloseHandle(m_release);
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // An empty search text would match forever, so it changes nothing. The search goes on behind
    // the inserted text: replacing a by aa in "aa" gives "aaaa" and ends.
    for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string ReadBytes(const std::wstring& path)
{
    // Binary mode keeps line ends as they are on disk, which a byte comparison needs.
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string LogFrom(const std::string& log, const std::string& start)
{
    const size_t at = log.find(start);
    if (at == std::string::npos)
        return {};
    // Goes back to the newline before the match so that the line is kept from its beginning; a
    // match on the first line starts at 0.
    const size_t lineStart = log.rfind('\n', at);
    return log.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
}
} // namespace HivetidyTest
