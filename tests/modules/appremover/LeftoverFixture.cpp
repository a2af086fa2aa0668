/*
 * Plants folders and files for the guard's tests, removes them again, and checks the guard's
 * answers against a table. MadeFolders records what it created itself, and its destructor deletes
 * the files before the folders. Decoys copies a file's bytes and compares them later, so Keep has
 * to run before VetAndDelete and ExpectUntouched after it. VetAndDelete really deletes a folder
 * that gets no refusal, which gives the decoy comparison its meaning.
 */
#include "tests/modules/appremover/LeftoverFixture.h"

#include "modules/appremover/engine/RemoveDir.h"

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

using appremover::LeftoverRefusal;
using appremover::LeftoverVerdict;

namespace LeftoverTest
{
bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring ShortForm(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    // The result is 0 on failure and the needed size when the buffer is too small; both fall back
    // to the path as given.
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : path;
}

MadeFolders::~MadeFolders()
{
    for (const std::wstring& file : m_files)
        DeleteFileW(file.c_str());
    // Parents are recorded before their children, so walking backwards empties a folder before its
    // own turn. RemoveDirectoryW fails on one that still holds something, and it stays.
    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
        RemoveDirectoryW(made->c_str());
}

std::wstring MadeFolders::Ensure(const std::wstring& folder)
{
    // Searching from index 3 skips the root: for C:\a\b the first hit is at 4, which makes C:\a,
    // and the call below makes C:\a\b. With a closing backslash the loop covers the whole path and
    // Make ignores the last call.
    for (size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
        Make(folder.substr(0, slash));
    Make(folder);
    return folder;
}

std::wstring MadeFolders::File(const std::wstring& path, const std::string& bytes)
{
    Ensure(path.substr(0, path.find_last_of(L'\\')));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Utf8(path) << " is there already";
    TestSupport::WriteWholeFile(path, bytes);
    m_files.push_back(path);
    return path;
}

void MadeFolders::Make(const std::wstring& folder)
{
    // A folder that already exists is not recorded, so the destructor leaves it alone.
    if (!folder.empty() && folder.back() != L'\\' && !IsFolder(folder) && CreateDirectoryW(folder.c_str(), nullptr))
        m_made.push_back(folder);
}

std::wstring Decoys::Keep(const std::wstring& file)
{
    m_bytes[file] = TestSupport::ReadWholeFile(file);
    EXPECT_FALSE(m_bytes[file].empty()) << Utf8(file);
    return file;
}

void Decoys::ExpectUntouched() const
{
    for (const auto& [file, bytes] : m_bytes)
        EXPECT_EQ(TestSupport::ReadWholeFile(file), bytes) << Utf8(file);
}

void VetAndDelete(const appremover::LeftoverGuard& guard, const std::vector<VetCase>& cases)
{
    for (const VetCase& test : cases)
    {
        const LeftoverVerdict verdict = guard.Vet(test.folder);
        EXPECT_EQ(verdict.refusal, test.refusal)
            << Utf8(test.folder) << ": " << Utf8(appremover::RefusalName(verdict.refusal)) << " "
            << Utf8(verdict.heldBy);
        if (!test.heldBy.empty())
        {
            EXPECT_NE(verdict.heldBy.find(test.heldBy), std::wstring::npos)
                << Utf8(test.folder) << " held by " << Utf8(verdict.heldBy);
        }
        if (verdict.refusal == LeftoverRefusal::None)
        {
            EXPECT_TRUE(appremover::RemoveDir(verdict.folder)) << Utf8(test.folder);
            EXPECT_FALSE(IsFolder(verdict.folder)) << Utf8(test.folder);
        }
    }
}
} // namespace LeftoverTest
