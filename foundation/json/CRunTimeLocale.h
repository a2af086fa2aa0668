#pragma once
// The C run-time's "C" locale as an object, for number conversions that must
// not depend on the process locale and must not switch it (setlocale is
// process-wide: another thread would see the switch).
#include <locale.h>

// Created on first use, freed at exit; null only when the run-time could not create it.
_locale_t CRunTimeCLocale();
