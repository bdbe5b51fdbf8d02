#include "build_info.h"

#include <QByteArray>
#include <algorithm>

namespace tessmark {

QString versionLine(const QString& program) {
    return QStringLiteral("%1 %2 [%3版，构建时间 %4]")
        .arg(program, QStringLiteral(TESSMARK_VERSION), QLatin1String(BuildTarget),
             QLatin1String(BuildTime));
}

bool isNewerVersion(const QString& stored, const QString& current) {
    if (stored.isEmpty())
        return false;
    const QByteArray a = stored.toUtf8();
    const QByteArray b = current.toUtf8();
    // Unsigned bytes, so UTF-8 text sorts by code point and a prefix sorts first.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace tessmark
