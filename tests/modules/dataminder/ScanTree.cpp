/*
 * Builds folder trees of files with exact sizes, offers them to the scanner as one made-up
 * partition and lets a test wait for the outcome. A test plants its files first, then gives the
 * partition seams to a scanner and attaches a listener for as long as it wants reports. One wait
 * asks the scanner itself, the other reads the percent the listener last stored, so that one needs
 * a listener attached before the run ends.
 */
#include "tests/modules/dataminder/ScanTree.h"

#include "platform/Handles.h"
#include "tests/support/WaitFor.h"

namespace DataminderTest
{
namespace
{
constexpr uint64_t kUsedBytes = 1000ull * 1000 * 1000;
constexpr uint64_t kTotalBytes = 4 * kUsedBytes;
} // namespace

bool SizedFile(const std::wstring& path, uint64_t bytes)
{
    // Starts after the drive root, so path must begin with a form like C:\. Results are ignored
    // because a folder may already exist; one that is really missing makes the file creation below
    // fail.
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(bytes);
    return SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
}

bool AddAttributes(const std::wstring& path, DWORD attributes)
{
    const DWORD now = GetFileAttributesW(path.c_str());
    // Existing attributes are kept, and the result is read back to prove that the new ones took
    // hold.
    return now != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), now | attributes) &&
           (GetFileAttributesW(path.c_str()) & attributes) == attributes;
}

dataminder::ScannerSeams OnePartition(const std::wstring& root, std::vector<std::wstring> excluded)
{
    dataminder::ScannerSeams seams;
    seams.partitions = [root] {
        return std::vector<dataminder::PartitionSpace>{{root, kTotalBytes, kTotalBytes - kUsedBytes}};
    };
    seams.excludedFolders = [excluded] { return excluded; };
    return seams;
}

Listener::Listener(dataminder::CFileManager& scanner) : m_scanner(scanner)
{
    m_scanner.AddListener(this);
}

Listener::~Listener()
{
    m_scanner.RemoveListener(this);
}

void Listener::OnScanProgress(int32_t percent)
{
    // Counted before the percent is stored, so a thread that sees 100 finds this report counted
    // too.
    ++progress;
    lastPercent = percent;
}

bool WaitScanned(dataminder::CFileManager& scanner, int32_t index, const std::source_location& where)
{
    return TestSupport::WaitFor([&] { return scanner.IsScanned(index); }, TestSupport::kHangGuard,
                                TestSupport::kPollInterval, where);
}

bool WaitEnded(const Listener& listener, const std::source_location& where)
{
    return TestSupport::WaitFor([&] { return listener.lastPercent == 100; }, TestSupport::kHangGuard,
                                TestSupport::kPollInterval, where);
}
} // namespace DataminderTest
