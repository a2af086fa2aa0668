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

Listener::Listener()
{
    m_window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

Listener::~Listener()
{
    if (m_window != nullptr)
        DestroyWindow(m_window);
}

void Listener::Pump()
{
    MSG message;
    while (PeekMessageW(&message, m_window, 0, 0, PM_REMOVE))
    {
        if (message.message == dataminder::WM_FILEMANAGER_PROGRESS)
        {
            ++progressPosts;
            lastPercent = static_cast<int>(message.wParam);
        }
        else if (message.message == dataminder::WM_FILEMANAGER_DONE)
            ++donePosts;
        else
            DispatchMessageW(&message);
    }
}

bool WaitScanned(dataminder::CFileManager& scanner, int32_t index, Listener& listener)
{
    const bool scanned = TestSupport::WaitFor([&] {
        listener.Pump();
        return scanner.IsScanned(index);
    });
    listener.Pump();
    return scanned;
}

bool WaitEnded(Listener& listener)
{
    return TestSupport::WaitFor([&] {
        listener.Pump();
        return listener.lastPercent == 100;
    });
}
} // namespace DataminderTest
