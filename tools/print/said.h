// A production text (written in both languages) in the locale's language.
#pragma once

#include "language.h"
#include "two_languages.h"

namespace tessmark {

inline QString said(const TwoLanguages& text) {
    return chineseLocale() ? text.chinese : text.english;
}

} // namespace tessmark
