// Rows of parameter values for batch printing, read one at a time so memory stays flat:
// CSV with a header row of parameter names, or JSON lines (one object per line). Values are
// kept exactly as written: a JSON number keeps its own characters (9007199254740993, 1.10).
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace tessmark {

// The longest row (a JSON line, or a CSV record with the line breaks inside its quotes) taken.
inline constexpr qsizetype kMaxRowBytes = 1024 * 1024;

// A rows file the run cannot start with (not found, unreadable header, a column that names no
// parameter): nothing is printed.
class RowsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A bad row: "row N: reason".
class RowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RowOptions {
    // The template's parameters: every CSV column and JSON key must name one of them.
    QStringList parameters;
    // CSV field delimiter; null = detected from the header row (comma, semicolon or tab).
    QChar delimiter;
};

class RowSource {
public:
    // .jsonl/.ndjson: JSON lines; anything else: CSV. Throws RowsFileError.
    RowSource(const QString& path, const RowOptions& options);
    ~RowSource();
    // False at the end. Throws RowError for a bad row.
    bool next(QHash<QString, QString>& row);
    // Data row number of the last row returned, 1-based (the CSV header is not counted).
    qint64 rowNumber() const { return number; }

private:
    class Lines;
    bool readCsvRecord(QStringList& fields);
    bool nextJson(QHash<QString, QString>& row);
    [[noreturn]] void rowFailed(const QString& reason) const;

    QString path;
    RowOptions options;
    QFile file;
    std::unique_ptr<Lines> lines;
    bool jsonl = false;
    QChar delimiter;
    QStringList header;
    qint64 number = 0;
};

// One JSON object of values, by the rules of a JSON rows line: every key names a parameter, once;
// a number keeps its own characters; null is no value. The reason it is refused, or empty.
QString jsonValues(QByteArrayView json, const QStringList& parameters,
                   QHash<QString, QString>& values);

} // namespace tessmark
