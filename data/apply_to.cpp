#include "apply_to.h"

namespace tessmark {

namespace {

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

bool needsQuotes(const QString& item) {
    for (QChar c : item) {
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || isBlank(c))
            return true;
    }
    return false;
}

} // namespace

QString applyToText(const ApplyToList& items) {
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    out.reserve(items.size());
    for (const QString& item : items) {
        if (needsQuotes(item)) {
            QString q = item;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

ApplyToList parseApplyTo(const QString& text) {
    ApplyToList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            // A comma at the end, blanks after it or not, ends with an empty item.
            if (i == n)
                items << QString();
        }
    }
    return items;
}

} // namespace tessmark
