// The apply-to list of a template (items "batch@twist") and its comma text in `apply_to`.
#pragma once

#include <QStringList>

namespace tessmark {

using ApplyToList = QStringList;

// Items joined by ","; an item with a quote, a comma or a character <= ' ' is quoted, inner
// quotes doubled. One empty item is written as "".
QString applyToText(const ApplyToList& items);
// Items are separated by commas and by blanks outside quotes; a trailing comma (blanks after it
// or not) adds an empty item.
ApplyToList parseApplyTo(const QString& text);

} // namespace tessmark
