// The values of label i in the rendering benchmarks: every label differs.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>

namespace bench {

inline QHash<QString, QString> valuesFor(int i) {
    const int net = 20000 + (i * 7919) % 9000; // grams
    const QString body = QStringLiteral("K%1").arg(2300 + (i / 1000) % 100);
    const QString ext = QStringLiteral("%1%2").arg(QChar(u'A' + i % 26)).arg(i % 10);
    return {{QStringLiteral("批号主体"), body},
            {QStringLiteral("批号扩展码"), ext},
            {QStringLiteral("完整批号"), body + u'-' + ext},
            {QStringLiteral("捻向"), i % 2 ? QStringLiteral("S") : QStringLiteral("Z")},
            {QStringLiteral("箱号"),
             QStringLiteral("%1%2-%3").arg(body, ext).arg(i, 6, 10, QChar(u'0'))},
            {QStringLiteral("筒数"), QString::number(12 + i % 24)},
            {QStringLiteral("净重"),
             QStringLiteral("%1.%2").arg(net / 1000).arg(net % 1000, 3, 10, QChar(u'0'))},
            {QStringLiteral("毛重"),
             QStringLiteral("%1.%2").arg(net / 1000 + 1).arg(net % 1000, 3, 10, QChar(u'0'))},
            {QStringLiteral("生产日期"), QDate(2023, 1, 1).addDays(i % 365).toString(Qt::ISODate)}};
}

} // namespace bench
