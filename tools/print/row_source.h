// Rows of parameter values for batch printing, read one at a time so memory stays flat:
// CSV with a header row of parameter names (RFC 4180 quoting, UTF-8, optional BOM), or JSON
// lines (one object per line; strings, numbers and booleans as values).
#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class RowSource {
public:
    // Throws std::runtime_error when the file cannot be opened or its header is unreadable.
    explicit RowSource(const QString& path);
    // False at the end. Throws std::runtime_error("row N: reason") for a bad row.
    bool next(QHash<QString, QString>& row);
    // Data row number of the last row returned, 1-based (the CSV header is not counted).
    qint64 rowNumber() const { return number; }

private:
    bool readRecord(QStringList& fields);
    bool readLine(QByteArray& line);
    QFile file;
    bool jsonl = false;
    QStringList header;
    qint64 number = 0;
    bool first = true;
};
