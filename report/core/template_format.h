// The JSON text of a template.
//
// {
//   "format": "tessreport", "version": 1,
//   "label": {"width": 100, "height": 70, "marginLeft": 2, ..., "background": "#ffffff"},
//   "parameters": [{"name": "净重", "type": "float", "format": "#,##0.00", "sample": "23.5"},
//                  {"name": "箱号", "type": "text", "counter": {"name": "箱号", "prefix": "C",
//                   "width": 6, "per_batch": true}}],   (also "sscc": {"extension": 3})
//   "objects": [{"kind": "text", "name": "...", "x": 5, "y": 5, "width": 40, "height": 8,
//                "rotation": 0, "text": "[#{净重}#] kg", "font": "...", "size": 10, ...}]
// }
//
// Reading is strict: anything that cannot be read fully (bad JSON, text that is not valid
// UTF-8, a wrong type, a negative size, an unknown kind or enum value, more objects or longer
// texts than limits.h allows) is refused with a reason, and so is a format version newer than
// kVersion (a newer Tessmark wrote it, and what it added would be lost). Older versions read.
// Unknown keys are kept in the model's `extra` members and written back. Colours are
// "#rrggbb", "#aarrggbb" or "" (none).
#pragma once

#include "model.h"

#include <QByteArray>
#include <QString>

namespace tessreport::format {

inline constexpr const char* kFormatName = "tessreport";
inline constexpr int kVersion = 1;

// Reads `text` (a leading byte-order mark is skipped). On failure returns false, sets *error
// and leaves `out` untouched.
bool read(const QString& text, Template& out, QString* error = nullptr);
bool readUtf8(const QByteArray& utf8, Template& out, QString* error = nullptr);

enum class Style { Indented, Compact };
// Keys come out sorted, so equal templates give equal text.
QString write(const Template& t, Style style = Style::Indented);
QByteArray writeUtf8(const Template& t, Style style = Style::Indented);

} // namespace tessreport::format
