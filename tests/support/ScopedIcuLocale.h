// ICU's default locale (the user's, as the program's formatters read it) set for a scope.
#pragma once

#include <unicode/locid.h>

class ScopedIcuLocale
{
public:
    explicit ScopedIcuLocale(const char *locale)
        : m_before(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
    }
    ~ScopedIcuLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_before, status);
    }
    ScopedIcuLocale(const ScopedIcuLocale &) = delete;
    ScopedIcuLocale &operator=(const ScopedIcuLocale &) = delete;

private:
    icu::Locale m_before;
};
