/*
 * Binds the shared localized-text lookup to this module's identifier, so callers pass only a key.
 */
#include "modules/dataminder/module/DataminderTexts.h"

#include "modules/dataminder/module/DataminderGuiModule.h"

#include "foundation/paths/LocalizedTexts.h"

namespace dataminder
{
CString DataminderText(const wchar_t* key)
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier));
}
} // namespace dataminder
