// Text from outside (arguments, rows files) must be valid UTF-8: a byte sequence that is not
// would print as U+FFFD on the label instead of what was meant.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace tessmark {

// Decodes `bytes` into `text`; false when they are not valid UTF-8.
inline bool strictUtf8(QByteArrayView bytes, QString& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8(bytes);
    return !utf8.hasError();
}

} // namespace tessmark
