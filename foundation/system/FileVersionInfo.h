#pragma once
// Texts of a file's version resource. Each is empty when the file has no
// version resource or no such entry. Version texts are normalised
// (NormalVersionText: "1, 2, 3, 4" gives "1.2.3.4").
#include "platform/PlatformString.h"

#include <windows.h>

#include <vector>

// A version text as the resource compiler's habit writes it ("1, 0, 0, 0")
// in the dotted form shown and sent everywhere ("1.0.0.0"): every comma a dot,
// no blank beside a dot, none at either end; the rest ("2.1 beta") stays.
CString NormalVersionText(const CString& text);

CString GetFileVersionText(const wchar_t* filePath);
CString GetFileProductName(const wchar_t* filePath);
CString GetFileProductVersion(const wchar_t* filePath);
// The language of the first translation as a decimal text ("1033").
CString GetFileLanguageId(const wchar_t* filePath);
CString GetFileCompanyName(const wchar_t* filePath);
CString GetFileDescription(const wchar_t* filePath);

// A file's version resource read once, for several of its texts: each read of
// it loads the file's resources again.
class FileVersionResource
{
  public:
    explicit FileVersionResource(const wchar_t* filePath);

    [[nodiscard]] CString ProductVersion() const;
    [[nodiscard]] CString CompanyName() const;
    [[nodiscard]] CString LanguageId() const;

  private:
    [[nodiscard]] CString String(const wchar_t* entry) const;
    std::vector<BYTE> m_data;
};

// GetFileVersionText of the program or DLL whose code calls it.
CString GetOwnModuleFileVersion();

// GetFileProductName of the host program's file.
CString GetHostProductName();
// Kept GetFileProductVersion of the host program's file.
CString GetHostProductVersion();
