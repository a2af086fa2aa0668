/*
 * Creates one C locale object on the first call and returns the same pointer from then on. The
 * static holder owns it, so callers must not free it.
 */
#include "foundation/json/CRunTimeLocale.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <memory>

namespace
{
struct LocaleDeleter
{
    void operator()(_locale_t locale) const { _free_locale(locale); }
};
using LocaleHolder = std::unique_ptr<std::remove_pointer_t<_locale_t>, LocaleDeleter>;

LocaleHolder CreateCLocale()
{
    LocaleHolder locale(_create_locale(LC_ALL, "C"));
    if (!locale)
        CrashHandlerTraceW(TraceLevel::kError, L"LOCALE: the C locale could not be created; numbers follow the "
                                               L"process locale");
    return locale;
}
} // namespace

_locale_t CRunTimeCLocale()
{
    // A failed creation is kept as well, so it is neither retried nor traced again.
    static const LocaleHolder locale = CreateCLocale();
    return locale.get();
}
