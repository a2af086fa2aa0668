#include "foundation/paths/FileExistence.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"

#include "outside/crashhandler/include/CrashHandler.h"

using KvOSAL::IsExistingFile;
using KvOSAL::IsExistingFolder;
using KvOSAL::KvPath;

namespace
{
// Nested "language" folders are searched as deep as they exist; a folder
// link that points back at itself must not recurse without end.
constexpr int kDeepestLanguageFolder = 8;

// The language names a file, so it may not lead out of its folder.
bool IsPlainName(const KvString& language)
{
    const wchar_t* text = language.GetString();
    return !wcspbrk(text, L"\\/:*?\"<>|");
}

bool TryTitleSuffix(KvPath& path, const KvString& suffix)
{
    KvPath candidate = path;
    candidate.SetFileTitle(path.GetFileTitle() + L"_" + suffix);
    if (!IsExistingFile(candidate.GetPathString()))
        return false;
    path = candidate;
    return true;
}

bool LocalizeIn(KvPath& path, const KvString& language, int depth)
{
    if (!language.IsEmpty())
    {
        if (TryTitleSuffix(path, language))
            return true;
        const int underscore = language.Find(L"_");
        if (underscore > 0 && TryTitleSuffix(path, language.Left(underscore)))
            return true;
    }
    if (IsExistingFile(path.GetPathString()))
        return true;
    if (depth >= kDeepestLanguageFolder)
        return false;

    KvPath nested = path;
    if (!nested.AppendComponent(L"language") || !IsExistingFolder(nested.GetFolder()))
        return false;
    if (!LocalizeIn(nested, language, depth + 1))
        return false;
    path = nested;
    return true;
}
} // namespace

KvString GetInstallationLanguage()
{
    return ReadInstallCfgString(L"install", L"Language", L"en_II");
}

bool LocalizeFilePath(KvPath& path)
{
    KvString language = GetInstallationLanguage();
    if (!IsPlainName(language))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Language \"%ls\" of install.cfg is no file name part; ignored",
                           language.GetString());
        language.Empty();
    }
    return LocalizeIn(path, language, 0);
}
