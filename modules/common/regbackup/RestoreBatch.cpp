// The restore script beside a backup run's export files.
#include "modules/common/regbackup/RegBackup.h"

#include "modules/common/regtools/MyLogfile.h"
#include "modules/common/regtools/TextRoutines.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <string>
#include <vector>

namespace regscrub
{
namespace
{
constexpr DWORD kScriptBufferBytes = 4096;
constexpr int kFirstGenerationWithChoice = 3;
constexpr wchar_t kInvalidTitleChars[] = L"\\/:*?\"<>|";

// The script runs from its own folder, whatever folder it was started in:
// the backup folder's name holds a blank, so every path is quoted, and only
// the export files of this folder are imported.
constexpr char kStart[] = "@ECHO off\r\n"
                          "pushd \"%~dp0\"\r\n";
constexpr char kStamp[] = "DATE /T >> Result.txt\r\n"
                          "TIME /T >> Result.txt\r\n";
constexpr char kImportLoop[] = " /D /C \"FOR %%G IN (*.reg) DO reg import \"%%G\"\" >> Result.txt\r\n";
constexpr char kNativeCmd[] = "\"%SystemRoot%\\sysnative\\cmd.exe\"";
constexpr char kSystemCmd[] = "\"%SystemRoot%\\System32\\cmd.exe\"";
// A 32-bit reg.exe would import HKLM\Software into the 32-bit view, so a
// 32-bit command processor hands the imports to the native one; a 64-bit
// one (a double click in Explorer) has no sysnative folder and is native.
constexpr char kIfNative[] = "IF EXIST \"%SystemRoot%\\sysnative\\cmd.exe\" ";
constexpr char kIfNotNative[] = "IF NOT EXIST \"%SystemRoot%\\sysnative\\cmd.exe\" ";
constexpr char kEnd[] = ":END\r\n\r\n"
                        "popd\r\n"
                        "@ECHO on\r\n\r\n";

// The prompt is a quoted argument in the console's code page: its own
// quotes would end it and a percent sign would start a variable.
std::string PromptArgument(const std::wstring& prompt)
{
    std::wstring safe;
    for (const wchar_t unit : prompt)
    {
        if (unit == L'"')
        {
            safe += L'\'';
        }
        else if (unit == L'%')
        {
            safe += L"%%";
        }
        else if (unit >= L' ')
        {
            safe += unit;
        }
    }
    std::vector<char> narrow(safe.size() * 4 + 1);
    regtools::WideToNarrow(CP_OEMCP, safe.c_str(), narrow.data(), narrow.size());
    return narrow.data();
}

std::string ScriptText(const RestoreBatchOptions& options)
{
    std::string text = kStart;
    if (options.windowsGeneration >= kFirstGenerationWithChoice)
    {
        text += "CHOICE /T 28 /D N /M \"" + PromptArgument(options.startPrompt) + "\"\r\n\r\n";
        text += "IF ERRORLEVEL 2 GOTO END\r\n\r\n";
        // Only a yes (1) goes on: 0 is a break, or a command processor that
        // found no CHOICE and left the level alone (Wine).
        text += "IF NOT ERRORLEVEL 1 GOTO END\r\n\r\n";
    }
    text += kStamp;
    if (options.is64BitMachine)
    {
        text += std::string(kIfNative) + kNativeCmd + kImportLoop;
        text += std::string(kIfNotNative) + kSystemCmd + kImportLoop + "\r\n";
    }
    else
    {
        text += std::string(kSystemCmd) + kImportLoop + "\r\n";
    }
    text += kEnd;
    return text;
}
} // namespace

size_t WriteRestoreBatch(const RestoreBatchOptions& options)
{
    if (options.runFolder.empty() || options.fileTitle.empty() ||
        options.fileTitle.find_first_of(kInvalidTitleChars) != std::wstring::npos)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: no usable restore script name \"%ls\"",
                           options.fileTitle.c_str());
        return 0;
    }
    std::wstring path = options.runFolder;
    if (path.back() != L'\\')
    {
        path += L'\\';
    }
    path += options.fileTitle + L".bat";

    regtools::MyLogfile script;
    if (!script.Open(path.c_str(), kScriptBufferBytes, 0, regtools::MyLogfile::kScriptSizeLimit))
    {
        return 0;
    }
    if (script.GetSize() != 0)
    {
        script.WipeAndDelete();
        script.Reopen();
    }
    const std::string text = ScriptText(options);
    script.WriteText(text.c_str());
    script.Flush();
    // The writer keeps no error: the file's size tells whether all of it arrived.
    const bool whole = script.IsUsable() && script.GetSize() == text.size();
    script.Close();
    if (!whole)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: restore script %ls not written whole", path.c_str());
        return 0;
    }
    return text.size();
}

} // namespace regscrub
