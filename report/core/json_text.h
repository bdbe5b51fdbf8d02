// Rules every JSON text we take holds, whoever reads it (the template reader, rows files, the
// print service): each key once in its object, no raw control character inside a string, no
// \u escape of a lone surrogate. JSON readers pass all three silently (the last of two keys
// wins, a NUL goes into the text, U+DC00 becomes U+FFFD on the label).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstddef>

namespace tessreport::json {

// Why `json` breaks one of the rules above or is not JSON ("objects[0].symbology is given
// twice"); empty when it is fine. Paths name the root "document", its members by key and
// array items by index, as the template reader does. *notJson tells a text RapidJSON does not
// parse (a raw control character, a "\ud800" escape) from a key given twice or a lone "\udc00".
QString strictProblem(QByteArrayView json, bool* notJson = nullptr);

// A string as RapidJSON hands it over from a parse that validates the encoding (UTF-8, escapes
// resolved): why it is not text, or empty. RapidJSON turns a "\udc00" escape into the bytes of
// the surrogate itself.
QString stringProblem(QByteArrayView utf8);

// "not JSON: <reason> (at byte N)" for RapidJSON's parse error `code` at `offset` of `json`,
// with its vaguer reasons put plainly (a raw NUL is reported as a missing quote).
QString parseErrorText(QByteArrayView json, int code, std::size_t offset);

} // namespace tessreport::json
