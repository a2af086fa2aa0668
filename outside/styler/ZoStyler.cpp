// Stand-in for the outside style library: answers lookups from the style file
// in the grafix folder beside this DLL. It links nothing of the toolkit and
// changes controls only through IZoStyleTarget.
#include "outside/styler/include/ZoStyler.h"
#include "outside/crashhandler/include/ExportGuard.h"
#include "outside/styler/StyleFile.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace
{
HMODULE ThisModule()
{
    // The function's own address identifies the DLL this code was linked into, where a null name
    // would give the program. The reference count is left unchanged, so the handle needs no
    // release and doesn't keep the DLL loaded.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::wstring StyleFilePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that doesn't fit is cut and the returned length equals the buffer size, so only a
        // smaller length is a whole path. Otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L'\\') + 1);
    return path + L"grafix\\" + ZoStyler::kStyleFileName;
}

// Any failure gives an empty string, which parses to empty tables: without its file the library
// still works and answers with the callers' defaults.
std::string ReadFileBytes(const std::wstring& path)
{
    // Files above this are not style files; reading stops there.
    constexpr DWORD kMaxStyleFileBytes = 4 * 1024 * 1024;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    const DWORD size = GetFileSize(file, nullptr);
    // A larger file is skipped altogether, not read up to the limit.
    if (size != INVALID_FILE_SIZE && size <= kMaxStyleFileBytes)
    {
        bytes.resize(size);
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), size, &read, nullptr))
            read = 0;
        // Cut to what was really read, so no zero bytes from the resize reach the parser.
        bytes.resize(read);
    }
    CloseHandle(file);
    return bytes;
}

// The style file is read once, in the constructor, and the tables don't change afterwards. An
// edited file takes effect only when the last user has let go and a new instance is made.
class Styler final : public IZoStyler
{
  public:
    Styler() : m_file(ParseStyleFile(ReadFileBytes(StyleFilePath()))) {}

    // Only what the style names reaches the control; everything else keeps the control's own
    // setting. True means the key was found, even when the style turns out to be empty.
    bool ApplyStyle(IZoStyleTarget* control, const wchar_t* key) override
    {
        if (control == nullptr || key == nullptr)
            return false;
        const auto found = m_file.styles.find(key);
        if (found == m_file.styles.end())
            return false;
        const StyleEntry& style = found->second;
        if (style.font)
            control->StyleSetFontFace(style.font->c_str());
        if (style.size)
            control->StyleSetFontSize(*style.size);
        // The three flags travel in one call, so naming one settles all: bold = 1 alone sends
        // true, false, false and turns italic and underline off.
        if (style.bold || style.italic || style.underline)
            control->StyleSetFontStyle(style.bold.value_or(false), style.italic.value_or(false),
                                       style.underline.value_or(false));
        if (style.text)
            control->StyleSetTextColor(*style.text);
        // A transparent style without a colour still has to pass one, and white fills the place.
        if (style.background || style.transparent)
            control->StyleSetBackground(style.background.value_or(RGB(255, 255, 255)), style.transparent);
        if (style.format)
            control->StyleSetTextFormat(*style.format);
        if (style.margins)
            control->StyleSetMargins(style.margins->left, style.margins->top, style.margins->right,
                                     style.margins->bottom);
        // The draw mode and insets go along with the image part; without an image line they have
        // no effect.
        if (style.image)
            control->StyleSetImagePart(*style.image, style.drawMode, style.insets);
        if (!style.states.empty())
            control->StyleSetStateColors(style.states.data(), static_cast<int>(style.states.size()));
        if (style.options)
            control->StyleSetOptions(style.options->c_str());
        return true;
    }

    // The stand-in knows no meaning for these two: it answers as a missing key does.
    bool StyleCall(int, const wchar_t*) override { return false; }

    COLORREF GetStyleColor(const wchar_t* key, COLORREF defaultColor) override
    {
        // The null test comes first because the lookup builds a std::wstring from the key, which a
        // null pointer doesn't allow. A null key then counts as a missing one.
        const auto found = key ? m_file.colors.find(key) : m_file.colors.end();
        return found == m_file.colors.end() ? defaultColor : found->second;
    }

    void GetStyleRect(RECT* result, const wchar_t* key, const RECT* defaultRect) override
    {
        if (result == nullptr)
            return;
        const auto found = key ? m_file.rects.find(key) : m_file.rects.end();
        // With neither an entry nor a default the caller gets an all-zero rectangle, so the result
        // is always written.
        if (found != m_file.rects.end())
            *result = found->second;
        else
            *result = defaultRect ? *defaultRect : RECT{};
    }

    int GetStyleInt(const wchar_t* key, int defaultValue) override
    {
        const auto found = key ? m_file.ints.find(key) : m_file.ints.end();
        return found == m_file.ints.end() ? defaultValue : found->second;
    }

    int StyleValue(const wchar_t*, int defaultValue) override { return defaultValue; }

  private:
    // Owns the strings and colours whose pointers ApplyStyle hands to controls.
    StyleFile m_file;
};

// One instance for the process, shared by the program and every module DLL
// that binds the library (each with a binding of its own): it goes with the
// last user, so a module that unbinds never pulls it from under the program.
std::mutex g_lock;
// Both are guarded by g_lock. The pointer is null exactly when the count is 0.
Styler* g_styler = nullptr;
int g_users = 0;
} // namespace

extern "C" IZoStyler* __stdcall GetStylerInstance()
{
    return GuardedExport<IZoStyler*>(__func__, nullptr, [] {
        const std::lock_guard<std::mutex> hold(g_lock);
        // If the constructor throws, the pointer stays null and the use isn't counted; the guard
        // returns null and the next call tries again.
        if (g_styler == nullptr)
            g_styler = new Styler();
        ++g_users;
        return g_styler;
    });
}

extern "C" void __stdcall DestroyStylerInstance()
{
    GuardedExportVoid(__func__, [] {
        const std::lock_guard<std::mutex> hold(g_lock);
        // With two users the first call only lowers the count to 1 and the second deletes. A call
        // at count 0 falls through to deleting a null pointer, which does nothing, and the count
        // never goes negative.
        if (g_users > 0 && --g_users > 0)
            return;
        g_users = 0;
        delete g_styler;
        g_styler = nullptr;
    });
}
