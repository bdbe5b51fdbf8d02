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
    // The column (or JSON key) that says how many labels of its row to print; empty: one each.
    // It need not be a parameter; when it is one, its value also fills that parameter.
    QString copiesColumn = {};
    // Parameters that take their value from a counter: no column or key may give them one.
    QStringList counterBound = {};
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
    // The copies of the last row returned (1 without a copies column).
    qint64 copies() const { return rowCopies; }
    // The next label: each row as many times as its copies say, a row of 0 copies not at all.
    bool nextLabel(QHash<QString, QString>& row);

    // Reads the whole file once and returns the labels it asks for, so numbers can be taken
    // for all of them before the first prints. Throws RowsFileError, also for a pipe (it
    // cannot be read twice), and RowError for the first bad row.
    static qint64 countLabels(const QString& path, const RowOptions& options);

private:
    class Lines;
    bool readCsvRecord(QStringList& fields);
    bool nextJson(QHash<QString, QString>& row);
    [[noreturn]] void rowFailed(const QString& reason) const;
    void takeCopies(QHash<QString, QString>& row);

    QString path;
    RowOptions options;
    QFile file;
    std::unique_ptr<Lines> lines;
    bool jsonl = false;
    QChar delimiter;
    QStringList header;
    qint64 number = 0;
    qint64 rowCopies = 1;
    qint64 copiesLeft = 0;
    QHash<QString, QString> current; // the row nextLabel repeats
};

// A row's copies: a whole number 0 or more written in digits ("3", " 3 "). The reason it is
// refused, or empty.
QString copiesProblem(const QString& text, qint64& copies);

// One JSON object of values, by the rules of a JSON rows line: every key names a parameter, once;
// a number keeps its own characters; null is no value. The reason it is refused, or empty.
QString jsonValues(QByteArrayView json, const QStringList& parameters,
                   QHash<QString, QString>& values);

} // namespace tessmark
