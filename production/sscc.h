// SSCC (GS1 AI 00, the number of one shipped carton) built from a counter: extension digit,
// the company prefix, the counter's number zero-padded so prefix and number fill 16 digits, and
// the GS1 check digit: 18 digits that gs1.h's checks accept as an "(00)" value.
#pragma once

#include "two_languages.h"

#include <QString>

namespace tessmark {

inline constexpr int kSsccPrefixAndSerialDigits = 16;
inline constexpr int kMinCompanyPrefixDigits = 7;
inline constexpr int kMaxCompanyPrefixDigits = 10;

// Throws ProductionError naming the setting gs1/company_prefix unless it is 7 to 10 digits.
void checkCompanyPrefix(const QString& companyPrefix);

// Digits left for the counter's number: 16 minus the company prefix's length (6 to 9).
int ssccSerialDigits(const QString& companyPrefix);

// The 18 digits. Throws ProductionError for a bad company prefix, an extension that is not
// 0-9, or a number below 1 or too long for its room: an SSCC is never cut or repeated.
QString formatSscc(int extension, const QString& companyPrefix, qint64 serial);

} // namespace tessmark
