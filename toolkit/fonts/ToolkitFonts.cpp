/*
 * Registers the program's own font files with GDI+, resolves face names to font families and keeps
 * the module's image cache and temporary files for as long as it has users. LoadToolkitFonts runs
 * the chain for the first user: font files into the private collection, configured face from
 * GetStyleFontFace, then that family as the default. Families are handed out as bare pointers into
 * arrays owned here, so they end when those arrays are rebuilt or freed. GetDefaultFontFamily
 * takes DefaultLock and then FamilyLock inside it; no other path may nest the two the other way
 * round.
 */
#include "toolkit/fonts/ToolkitFonts.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/CriticalSection.h"
#include "platform/Handles.h"
#include "toolkit/images/ZoImageCache.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kKeyBufferStep = 1024;
constexpr DWORD kValueBufferStep = 120;
constexpr DWORD kTempPathChars = 32780;
constexpr int kFamilyNameChars = LF_FACESIZE;
// The limit also keeps a size within the DWORD that ReadFile takes and the INT that AddMemoryFont
// takes.
constexpr DWORD kMaxFontFileBytes = 32u * 1024 * 1024;
// Numbers tried past the list's count before MakeFrameworkTempFile gives up.
constexpr size_t kTempFileTries = 1000;

// Per program or DLL. The collections are freed before GDI+ stops, never by
// a static destructor, which would run after it.
int g_users = 0;
// Null outside the time between the first load and the last release; MakeFrameworkTempFile reads
// that as "not started".
std::vector<CString>* g_tempFiles = nullptr;
HMODULE g_resourceLibrary = nullptr;
bool g_resourceLibraryLoaded = false;
Gdiplus::PrivateFontCollection* g_privateCollection = nullptr;
Gdiplus::FontFamily* g_privateFamilies = nullptr;
int g_privateCount = 0;
// Counts files, not families: several files may belong to one family.
int g_privateFiles = 0;
// The bytes of the private font files: GDI+ may keep reading a memory font
// until its collection is deleted, so they live exactly as long.
std::vector<std::vector<BYTE>>* g_privateFontBytes = nullptr;
Gdiplus::InstalledFontCollection* g_installedCollection = nullptr;
Gdiplus::FontFamily* g_installedFamilies = nullptr;
int g_installedCount = 0;
// Borrowed: points into g_privateFamilies or g_installedFamilies and is never deleted itself.
const Gdiplus::FontFamily* g_defaultFamily = nullptr;

CCriticalSection& FamilyLock()
{
    static CCriticalSection lock;
    return lock;
}

CCriticalSection& DefaultLock()
{
    static CCriticalSection lock;
    return lock;
}

// GetCachedTempPath takes this lock itself, so MakeFrameworkTempFile calls it before locking.
CCriticalSection& TempLock()
{
    static CCriticalSection lock;
    return lock;
}

// The result points into the array passed in. A null array is fine with a count of 0, and a family
// whose name cannot be read is passed over.
const Gdiplus::FontFamily* FindIn(const Gdiplus::FontFamily* families, int count, const CString& name)
{
    for (int i = 0; i < count; ++i)
    {
        wchar_t familyName[kFamilyNameChars] = {};
        if (families[i].GetFamilyName(familyName) == Gdiplus::Ok && lstrcmpiW(familyName, name.GetString()) == 0)
            return &families[i];
    }
    return nullptr;
}

// Reads with a buffer grown by step while the text fills it to within margin characters.
template <typename Read> std::wstring ReadGrowing(DWORD step, DWORD margin, Read read)
{
    // A text that was cut short comes back as size - margin characters, so a result that long is
    // read again with more room. With step 120 and margin 1, 118 characters are accepted, while
    // 119 may be a cut value and lead to a second read with 240.
    for (DWORD size = step;; size += step)
    {
        std::wstring buffer(size, L'\0');
        const DWORD length = read(buffer.data(), size);
        if (length + margin < size)
            return std::wstring(buffer.data(), length);
    }
}
} // namespace

// Passing no key name makes the API list all keys of the section; each value is then read by its
// key. Since every key but "light" maps to the regular weight, the last such key in the section
// wins. A missing file or section gives an empty map.
std::map<int, CString> ReadFontFaces(const CString& configPath)
{
    std::map<int, CString> faces;
    const wchar_t* path = configPath.GetString();
    // Key names come back NUL-separated, ending in two NULs.
    const std::wstring keys = ReadGrowing(kKeyBufferStep, 2, [&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileStringW(ToolkitFonts::kFontSection, nullptr, L"", buffer, size, path);
    });
    for (size_t start = 0; start < keys.size();)
    {
        // The copy stops at the next NUL, and the step of one more skips it: after "light" at 0
        // the next key starts at 6.
        const std::wstring key = keys.c_str() + start;
        start += key.size() + 1;
        if (key.empty())
            continue;
        const std::wstring value = ReadGrowing(kValueBufferStep, 1, [&](wchar_t* buffer, DWORD size) {
            return GetPrivateProfileStringW(ToolkitFonts::kFontSection, key.c_str(), L"", buffer, size, path);
        });
        const int weight = lstrcmpiW(key.c_str(), L"light") == 0 ? ToolkitFonts::kLight : ToolkitFonts::kRegular;
        faces[weight] = CString(value.c_str());
    }
    return faces;
}

CString GetStyleFontFace(int weight)
{
    // Kept as plain text: read once per module, never refreshed.
    static const std::map<int, std::wstring> faces = [] {
        std::map<int, std::wstring> read;
        for (const auto& [key, face] : ReadFontFaces(CString(GetProductConfigPath().GetPath())))
            read[key] = face.GetString();
        return read;
    }();
    // Any weight other than kLight counts as regular, so 700 finds the regular face.
    const auto found = faces.find(weight == ToolkitFonts::kLight ? ToolkitFonts::kLight : ToolkitFonts::kRegular);
    if (found != faces.end())
        return CString(found->second.c_str());
    return weight == ToolkitFonts::kLight ? ToolkitFonts::kLightFace : ToolkitFonts::kRegularFace;
}

namespace
{
// GDI+ opens a font file allowing others only to read it: while another
// process holds it open otherwise (a second copy of ours loading the same
// fonts, a virus scanner, a copy being made of the folder) the add fails.
// Read with every sharing right, the bytes go to GDI+ from memory.
bool ReadFontFile(const CString& path, std::vector<BYTE>& bytes)
{
    const HANDLE file =
        CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    // An empty file is refused here too, so bytes.data() is never asked for with nothing to read.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFontFileBytes;
    if (read)
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // A read that ends early counts as a failure; GDI+ gets whole files only.
        read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
    }
    CloseHandle(file);
    return read;
}
} // namespace

bool LoadPrivateFonts(const CString& folder, const CString& pattern)
{
    std::vector<CString> files;
    if (!CollectFiles(folder, files, pattern, false) || files.empty())
        return false;
    CSingleLock lock(FamilyLock());
    // Later calls add to the same collection; it is not started afresh for each folder.
    if (g_privateCollection == nullptr)
        g_privateCollection = new Gdiplus::PrivateFontCollection();
    bool allAdded = true;
    // The first failing file ends the loop, but the ones before it stay registered. With three
    // files and the second unreadable, one is counted, the third is not tried and the result is
    // false.
    for (const CString& file : files)
    {
        if (g_privateFontBytes == nullptr)
            g_privateFontBytes = new std::vector<std::vector<BYTE>>();
        std::vector<BYTE> bytes;
        if (!ReadFontFile(file, bytes) ||
            g_privateCollection->AddMemoryFont(bytes.data(), static_cast<INT>(bytes.size())) != Gdiplus::Ok)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: font file %ls not registered", file.GetString());
            allAdded = false;
            break;
        }
        // Moving keeps the heap block, so the address GDI+ was given stays valid, also when the
        // outer vector grows. A copy would leave GDI+ reading freed memory.
        g_privateFontBytes->push_back(std::move(bytes));
        ++g_privateFiles;
    }
    // The list is rebuilt even after a failure, so the files that were added can be found. Private
    // family pointers handed out earlier end here, which is why the default family is set after
    // loading.
    delete[] g_privateFamilies;
    g_privateFamilies = nullptr;
    g_privateCount = g_privateCollection->GetFamilyCount();
    if (g_privateCount > 0)
    {
        g_privateFamilies = new Gdiplus::FontFamily[g_privateCount];
        int found = 0;
        g_privateCollection->GetFamilies(g_privateCount, g_privateFamilies, &found);
        // Only the entries GDI+ really filled in are searched later.
        g_privateCount = found;
    }
    return allAdded;
}

// The installed fonts are listed at the first call and kept until FreeFontCollections, so a font
// installed meanwhile is not found. A private family hides an installed one of the same name.
const Gdiplus::FontFamily* FindFontFamily(const CString& name)
{
    CSingleLock lock(FamilyLock());
    if (g_installedCollection == nullptr)
    {
        g_installedCollection = new Gdiplus::InstalledFontCollection();
        g_installedCount = g_installedCollection->GetFamilyCount();
        if (g_installedCount > 0)
        {
            g_installedFamilies = new Gdiplus::FontFamily[g_installedCount];
            int found = 0;
            g_installedCollection->GetFamilies(g_installedCount, g_installedFamilies, &found);
            g_installedCount = found;
        }
    }
    if (const auto* family = FindIn(g_privateFamilies, g_privateCount, name))
        return family;
    return FindIn(g_installedFamilies, g_installedCount, name);
}

// An unknown name clears the default, and the next GetDefaultFontFamily then turns to the fallback
// face. The search finishes before DefaultLock is taken.
bool SetDefaultFontFamily(const CString& name)
{
    const Gdiplus::FontFamily* family = FindFontFamily(name);
    CSingleLock lock(DefaultLock());
    g_defaultFamily = family;
    return family != nullptr;
}

const Gdiplus::FontFamily* GetDefaultFontFamily()
{
    CSingleLock lock(DefaultLock());
    // If the fallback is missing as well, the pointer stays null and the next call searches again.
    if (g_defaultFamily == nullptr)
        g_defaultFamily = FindFontFamily(ToolkitFonts::kFallbackFace);
    return g_defaultFamily;
}

int GetPrivateFontFileCount()
{
    CSingleLock lock(FamilyLock());
    return g_privateFiles;
}

// The order matters: the default goes first because it points into the arrays, families go before
// their collection, and the font bytes go last because the collection may still read them. No
// family pointer may be used afterwards.
void FreeFontCollections()
{
    {
        CSingleLock lock(DefaultLock());
        g_defaultFamily = nullptr;
    }
    CSingleLock lock(FamilyLock());
    delete[] g_installedFamilies;
    g_installedFamilies = nullptr;
    g_installedCount = 0;
    delete g_installedCollection;
    g_installedCollection = nullptr;
    delete[] g_privateFamilies;
    g_privateFamilies = nullptr;
    g_privateCount = 0;
    g_privateFiles = 0;
    delete g_privateCollection;
    g_privateCollection = nullptr;
    delete g_privateFontBytes;
    g_privateFontBytes = nullptr;
}

bool LoadToolkitFonts()
{
    ++g_users;
    CreateImageCache();
    if (g_tempFiles == nullptr)
        g_tempFiles = new std::vector<CString>();
    if (g_users == 1)
    {
        CString grafix = GetHostProgramFolder();
        grafix += L"grafix\\";
        // The result is not needed: without private files the configured face is still looked for
        // among the installed fonts.
        LoadPrivateFonts(grafix, ToolkitFonts::kFontFilePattern);
        SetDefaultFontFamily(GetStyleFontFace(ToolkitFonts::kRegular));
    }
    return true;
}

bool ReleaseToolkitFonts()
{
    if (--g_users > 0)
        return false;
    // A release without a matching load would leave -1; from 0 the next load counts to 1 and sets
    // up the fonts again.
    g_users = 0;
    DestroyImageCache();
    if (g_tempFiles)
    {
        for (const CString& file : *g_tempFiles)
            DeleteFileW(file.GetString());
    }
    delete g_tempFiles;
    g_tempFiles = nullptr;
    if (g_resourceLibraryLoaded && g_resourceLibrary)
        FreeLibrary(g_resourceLibrary);
    g_resourceLibrary = nullptr;
    g_resourceLibraryLoaded = false;
    return true;
}

CString GetCachedTempPath()
{
    static std::wstring cached;
    static bool read = false;
    CSingleLock lock(TempLock());
    if (!read)
    {
        std::wstring buffer(kTempPathChars, L'\0');
        const DWORD length = GetTempPathW(kTempPathChars, buffer.data());
        // The API returns 0 on failure and the needed size when the buffer is too small; both
        // become an empty path, which is then kept for good.
        cached.assign(buffer.data(), length < kTempPathChars ? length : 0);
        read = true;
    }
    return CString(cached.c_str());
}

CString MakeFrameworkTempFile(const CString& extension)
{
    std::wstring folder = GetCachedTempPath().GetString();
    // Drops trailing backslashes, since the name below brings its own.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    if (folder.empty())
        return CString();
    CSingleLock lock(TempLock());
    if (g_tempFiles == nullptr)
        return CString();
    // With two files listed the first try is number 2; if that name is taken, 3 follows, up to
    // 1001.
    for (size_t number = g_tempFiles->size(), tries = 0; tries < kTempFileTries; ++number, ++tries)
    {
        const std::wstring name = folder + L"\\ZoFramework_" + std::to_wstring(number) + L"." + extension.GetString();
        // Made here and only then listed: a file of another program or instance is never ours to delete.
        const UniqueFileHandle file(
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
        {
            // The handle closes on return, so the caller gets the name of a closed, empty file.
            g_tempFiles->push_back(CString(name.c_str()));
            return g_tempFiles->back();
        }
        // Other errors, such as a missing folder, would meet every number alike, so they end the
        // search.
        const DWORD error = GetLastError();
        // A folder of the name, or a file being deleted, answers "access denied".
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
            return CString();
    }
    return CString();
}
