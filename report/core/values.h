// Parameter values: raw text in, formatted text out.
//
// Numbers are formatted from their decimal text, never through a binary double, so "23.525"
// with "#,##0.00" gives "23.53" (half away from zero). A number pattern is an optional literal
// prefix, the number part made of '#', '0', ',' and '.', and an optional literal suffix:
// '0' is a digit always shown, '#' one shown when needed, a ',' anywhere in the integer part
// groups thousands. Date patterns are Qt's ("yyyy-MM-dd HH:mm").
#pragma once

#include "model.h"
#include "problems.h"

#include <QHash>
#include <QString>

namespace tessreport {

// A value quoted for an error message: the first few dozen characters in quotes, with the
// length when it was cut, so a refused 100 KB value does not flood the terminal.
QString quoteForMessage(const QString& value);

// Parameter name -> raw value text.
using Values = QHash<QString, QString>;

// ValueError (problems.h) names the parameter when a value does not parse as its type.

// Throws ValueError when `decimalText` is not a plain decimal number ("-1234.5", "+7", ".5").
QString formatDecimal(const QString& decimalText, const QString& pattern);
// Accepts "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss]", ISO 8601 ("T" separator) and "yyyy/MM/dd".
// Throws ValueError otherwise. An empty pattern gives "yyyy-MM-dd".
QString formatDateTime(const QString& text, const QString& pattern);
// One parameter's raw value formatted by its type and format; throws ValueError naming it.
QString formatValue(const Parameter& p, const QString& raw);
// Checks a raw value against its parameter's type: an empty string when fine, else the reason.
QString checkValue(const Parameter& p, const QString& raw);

// Every parameter's sample value (what the viewer and designer show).
Values sampleValues(const Template& t);

} // namespace tessreport
