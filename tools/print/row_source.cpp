#include "row_source.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

} // namespace

RowSource::RowSource(const QString& path)
    : file(path) {
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open rows file %1: %2").arg(path, file.errorString()));
    const QString ext = QFileInfo(path).suffix().toLower();
    jsonl = ext == u"jsonl" || ext == u"ndjson";
    if (!jsonl) {
        if (!readRecord(header))
            fail(QStringLiteral("rows file %1 is empty (it needs a header row of parameter "
                                "names)")
                     .arg(path));
        for (auto& h : header)
            h = h.trimmed();
        if (header.contains(QString()))
            fail(QStringLiteral("rows file %1: the header row has an empty column name").arg(path));
    }
}

bool RowSource::readLine(QByteArray& line) {
    if (file.atEnd())
        return false;
    line = file.readLine();
    if (first) {
        first = false;
        if (line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

// One CSV record; quoted fields may hold commas, doubled quotes and line breaks.
bool RowSource::readRecord(QStringList& fields) {
    fields.clear();
    QByteArray raw;
    do {
        if (!readLine(raw))
            return false;
    } while (raw.trimmed().isEmpty());
    QString line = QString::fromUtf8(raw);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0;; ++i) {
        if (i == line.size()) {
            if (!quoted)
                break;
            // A line break inside quotes: the record goes on.
            if (!readLine(raw))
                fail(QStringLiteral("row %1: a quoted field is not closed").arg(number + 1));
            field += u'\n';
            line = QString::fromUtf8(raw);
            i = -1;
            continue;
        }
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return true;
}

bool RowSource::next(QHash<QString, QString>& row) {
    row.clear();
    if (!jsonl) {
        QStringList fields;
        if (!readRecord(fields))
            return false;
        ++number;
        if (fields.size() != header.size())
            fail(QStringLiteral("row %1: %2 values for %3 columns")
                     .arg(number)
                     .arg(fields.size())
                     .arg(header.size()));
        for (qsizetype i = 0; i < header.size(); ++i)
            row.insert(header[i], fields[i]);
        return true;
    }
    QByteArray line;
    do {
        if (!readLine(line))
            return false;
    } while (line.trimmed().isEmpty());
    ++number;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    if (pe.error != QJsonParseError::NoError)
        fail(QStringLiteral("row %1: not JSON: %2").arg(number).arg(pe.errorString()));
    if (!doc.isObject())
        fail(QStringLiteral("row %1: not a JSON object").arg(number));
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isString())
            row.insert(it.key(), v.toString());
        else if (v.isDouble())
            // Shortest round-trip text: 23.525 stays "23.525". Strings keep any text exactly.
            row.insert(it.key(),
                       QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
        else if (v.isBool())
            row.insert(it.key(), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (!v.isNull())
            fail(QStringLiteral("row %1: the value of \"%2\" is not text or a number")
                     .arg(number)
                     .arg(it.key()));
    }
    return true;
}
