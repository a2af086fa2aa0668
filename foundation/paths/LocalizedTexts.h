#pragma once
// User-visible texts from language\Texts.ini beside the program (the file of
// the installation's language, Texts_<lang>.ini or Texts_<prefix>.ini, when
// there is one). A text is found by section (the asking module's file title,
// else the program's, else "general") and key; case of A-Z is ignored in both.
// Each program and DLL loads the whole file once, on its first text.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

#include "platform/PlatformString.h"
#include <windows.h>

#include <vector>

// The text of key, with the product placeholders expanded when asked; empty
// (and one trace line) when no section has it. An empty moduleName means the
// calling program's or DLL's own file title.
CString LoadLocalizedString(const CString& key, bool expandPlaceholders, const CString& moduleName = CString());
// Loads the module's texts on the first call; later calls do nothing.
void LoadTexts();
// The text of key in section, empty when either is missing.
CString LookupText(const CString& section, const CString& key, bool expandPlaceholders);

// Replaces path by its language-specific file (title_<lang>.ext, then
// title_<prefix>.ext, beside it or in nested "language" folders) when one
// exists. True when a file was found, also the unchanged path itself.
[[nodiscard]] bool LocalizeFilePath(KvOSAL::KvPath& path);
// [install] Language of install.cfg, "en_II" when missing; read afresh.
KvString GetInstallationLanguage();

// The code of the user's default language ("de_DE"), sent with web requests.
KvString GetUserLanguageCode();
// The code of a language identifier; "[%X]" of it when the table has none.
KvString GetLanguageCode(LANGID language);
// The region part of the user's language code ("DE" of "de_DE") begins with
// region, ignoring case; false for a code without a region.
[[nodiscard]] bool IsUserLanguageRegion(const wchar_t* region);
// The same test on a given language code.
[[nodiscard]] bool IsLanguageCodeRegion(const KvString& languageCode, const wchar_t* region);

// The non-empty parts of a list of 0-terminated texts (length characters,
// the platform's section and key lists), each lower-cased.
std::vector<CString> SplitMultiString(const wchar_t* text, size_t length);
