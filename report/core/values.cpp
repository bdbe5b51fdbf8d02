#include "values.h"
#include "translate.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace tessreport {

QString quoteForMessage(const QString& value) {
    constexpr qsizetype kShown = 40;
    if (value.size() <= kShown)
        return u'"' + value + u'"';
    // Cut on a character boundary, never inside a surrogate pair.
    qsizetype cut = kShown;
    if (value[cut - 1].isHighSurrogate())
        --cut;
    return Tr::tr("\"%1…\" (%2 characters)").arg(value.left(cut)).arg(value.size());
}

namespace {

struct Decimal {
    bool negative = false;
    QString intDigits;  // no leading zeros except a lone "0"
    QString fracDigits; // as given
};

bool parseDecimal(QStringView s, Decimal& d) {
    s = s.trimmed();
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        d.negative = s[0] == u'-';
        s = s.mid(1);
    }
    const qsizetype dot = s.indexOf(u'.');
    const QStringView ip = dot < 0 ? s : s.left(dot);
    const QStringView fp = dot < 0 ? QStringView() : s.mid(dot + 1);
    if (ip.isEmpty() && fp.isEmpty())
        return false;
    for (QChar c : ip)
        if (c < u'0' || c > u'9')
            return false;
    for (QChar c : fp)
        if (c < u'0' || c > u'9')
            return false;
    qsizetype lead = 0;
    while (lead < ip.size() - 1 && ip[lead] == u'0')
        ++lead;
    d.intDigits = ip.isEmpty() ? QStringLiteral("0") : ip.mid(lead).toString();
    d.fracDigits = fp.toString();
    return true;
}

// Adds one to a string of digits ("199" -> "200", "99" -> "100").
QString incremented(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QStringLiteral("1") + digits;
}

bool isPatternChar(QChar c) {
    return c == u'#' || c == u'0' || c == u',' || c == u'.';
}

} // namespace

QString formatDecimal(const QString& decimalText, const QString& pattern) {
    Decimal d;
    if (!parseDecimal(decimalText, d))
        throw ValueError(
            Tr::tr("%1 is not a number").arg(quoteForMessage(decimalText)).toStdString());

    qsizetype first = 0;
    while (first < pattern.size() && !isPatternChar(pattern[first]))
        ++first;
    qsizetype last = pattern.size();
    while (last > first && !isPatternChar(pattern[last - 1]))
        --last;
    const QString prefix = pattern.left(first);
    const QString suffix = pattern.mid(last);
    const QStringView num = QStringView(pattern).mid(first, last - first);

    QString intDigits = d.intDigits;
    QString frac = d.fracDigits;
    bool grouping = false;
    if (!num.isEmpty()) {
        const qsizetype dot = num.indexOf(u'.');
        const QStringView ip = dot < 0 ? num : num.left(dot);
        const QStringView fp = dot < 0 ? QStringView() : num.mid(dot + 1);
        grouping = ip.contains(u',');
        const qsizetype minInt = ip.count(u'0');
        const qsizetype minFrac = fp.count(u'0');
        const qsizetype maxFrac = minFrac + fp.count(u'#');

        // Round half away from zero on the digits themselves.
        if (frac.size() > maxFrac) {
            const bool up = frac[maxFrac] >= u'5';
            frac.truncate(maxFrac);
            if (up) {
                QString all = incremented(intDigits + frac);
                intDigits = all.left(all.size() - maxFrac);
                frac = all.right(maxFrac);
            }
        }
        while (frac.size() > minFrac && frac.endsWith(u'0'))
            frac.chop(1);
        while (frac.size() < minFrac)
            frac += u'0';
        if (intDigits == u"0" && minInt == 0 && !frac.isEmpty())
            intDigits.clear();
        while (intDigits.size() < minInt)
            intDigits.prepend(u'0');
        if (intDigits.isEmpty() && frac.isEmpty())
            intDigits = QStringLiteral("0");
    }
    if (grouping && intDigits.size() > 3) {
        // One pass: inserting separators one by one is quadratic in a long value.
        QString grouped;
        grouped.reserve(intDigits.size() + intDigits.size() / 3);
        const qsizetype lead = intDigits.size() % 3;
        for (qsizetype i = 0; i < intDigits.size(); ++i) {
            if (i > 0 && (i - lead) % 3 == 0)
                grouped += u',';
            grouped += intDigits[i];
        }
        intDigits = std::move(grouped);
    }

    QString out = intDigits;
    if (!frac.isEmpty())
        out += u'.' + frac;
    bool allZero = true;
    for (QChar c : out)
        if (c >= u'1' && c <= u'9')
            allZero = false;
    if (d.negative && !allZero)
        out.prepend(u'-');
    return prefix + out + suffix;
}

QString formatDateTime(const QString& text, const QString& pattern) {
    // Parsed as UTC: a label's date is what was written, and local-time conversion would read
    // the zone files on every label.
    const QString s = text.trimmed();
    static const QRegularExpression separator(QStringLiteral("[ T]"));
    const qsizetype cut = s.indexOf(separator);
    const QString datePart = cut < 0 ? s : s.left(cut);
    const QString timePart = cut < 0 ? QString() : s.mid(cut + 1);
    QDate date = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(datePart, QStringLiteral("yyyy/MM/dd"));
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        time = QTime();
        for (const char* f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
            time = QTime::fromString(timePart, QLatin1String(f));
            if (time.isValid())
                break;
        }
    }
    if (!date.isValid() || !time.isValid())
        throw ValueError(Tr::tr("%1 is not a date").arg(quoteForMessage(text)).toStdString());
    return QLocale::c().toString(QDateTime(date, time, Qt::UTC),
                                 pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : pattern);
}

QString formatValue(const Parameter& p, const QString& raw) {
    try {
        switch (p.type) {
        case ParameterType::Text:
            return raw;
        case ParameterType::Integer:
            if (raw.contains(u'.'))
                throw ValueError(
                    Tr::tr("%1 is not a whole number").arg(quoteForMessage(raw)).toStdString());
            return formatDecimal(raw, p.format);
        case ParameterType::Float:
            return formatDecimal(raw, p.format);
        case ParameterType::DateTime:
            return formatDateTime(raw, p.format);
        }
    } catch (const ValueError& e) {
        throw ValueError(p.name.toStdString() + ": " + e.what());
    }
    return raw;
}

QString checkValue(const Parameter& p, const QString& raw) {
    try {
        formatValue(p, raw);
        return {};
    } catch (const ValueError& e) {
        return QString::fromUtf8(e.what());
    }
}

Values sampleValues(const Template& t) {
    Values v;
    for (const auto& p : t.parameters)
        v.insert(p.name, p.sample);
    return v;
}

} // namespace tessreport
