#pragma once
// Planted hives for the engine and the module: small trees in a registry
// sandbox below HKEY_CURRENT_USER (reached as "\REGISTRY\USER\<sid>\..."),
// a hive list of their own naming them with fixture files of chosen sizes
// as "\Device\...\" paths, and the engine options that point at them.
//
//   HiveA  4 keys, 4 values (one of 5000 bytes)   file 16384 bytes: +25.00 %
//   HiveB  1 key, no file (as a volatile hive)     not counted
//   HiveC  1 key, a file read as 4 GiB             not counted
//   HiveD  an application hive's name              skipped
//   HiveE  1 key, file 4096 bytes below the estimate: -50.00 %, adds 0
// The figure is the mean of A and E: 1250.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"

#include <string>
#include <thread>

namespace HivetidyTest
{
constexpr int kPlantedFigure = 1250;
constexpr int kPlantedKeyCount = 7;

// The calling user's SID as text (HKEY_USERS\<sid> is HKEY_CURRENT_USER).
std::wstring CurrentUserSid();
// "C:\x" as the device path the system's hive list names it by ("\Device\HarddiskVolume1\x").
std::wstring DevicePathOf(const std::wstring& drivePath);

class PlantedHives
{
  public:
    PlantedHives();

    // The options of an engine that scans the planted hives, with its data below content.
    [[nodiscard]] hivetidy::EngineOptions Options(const std::wstring& userContent) const;
    // The sandbox as the log names it ("HKUS\<sid>\Software\AltivoTests\...").
    [[nodiscard]] std::string LoggedSandbox() const;
    // Adds count keys below HiveA (for runs that must last a while).
    void AddKeys(int count) const;
    // A planted hive's name as the hive list gives it ("\REGISTRY\USER\<sid>\...\HiveA").
    [[nodiscard]] std::wstring HiveName(const std::wstring& hive) const { return m_hiveRoot + L"\\" + hive; }
    // A planted hive file's drive path ("C:\...\config\HIVEA").
    [[nodiscard]] std::wstring HiveFile(const std::wstring& name) const { return files.Path(L"config\\" + name); }

    const TestSupport::RegistrySandbox registry;
    const TestSupport::SandboxFolder files;

  private:
    void SetHiveListValue(const std::wstring& hive, const std::wstring& file) const;
    std::wstring m_hiveRoot; // \REGISTRY\USER\<sid>\<sandbox>
};

// The engine's lockout held by another thread, as another process's engine
// holds it, from construction until the object ends.
class HeldLockout
{
  public:
    explicit HeldLockout(const std::wstring& name);
    ~HeldLockout();
    HeldLockout(const HeldLockout&) = delete;
    HeldLockout& operator=(const HeldLockout&) = delete;

  private:
    HANDLE m_holding;
    HANDLE m_release;
    std::thread m_thread;
};

// A text with every occurrence of what replaced.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);
// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
// The lines of a log from the first that holds start on, without the time prefix.
std::string LogFrom(const std::string& log, const std::string& start);
} // namespace HivetidyTest
