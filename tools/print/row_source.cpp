/*
 * Reads a rows file, where each row holds one label's parameter values. A file ending in jsonl or
 * ndjson is read as JSON Lines, and any other file as CSV with a header row. Lines splits the
 * bytes of the raw descriptor into lines, readCsvRecord or jsonValues turns a record into values,
 * and next checks them and takes out the copies column. nextLabel then hands each row out as many
 * times as its copies say. A fault in one record travels as BadRecord inside this file and leaves
 * it as RowError with the row number, while a fault in the file as a whole becomes RowsFileError.
 */
#include "row_source.h"
#include "print_tr.h"

#include "core/json_text.h"
#include "core/values.h"
#include "text_input.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <unistd.h>

namespace tessmark {

using tessreport::quoteForMessage;

namespace {

// What is wrong with one record; the caller says which record.
struct BadRecord {
    QString reason;
};

// Read as it comes, so a file without line breaks (/dev/zero) is refused at the cap instead of
// filling memory.
BadRecord tooLong() {
    // Thrown by Lines::next for one physical line and by readCsvRecord for a quoted record that
    // spans lines, so both caps report alike.
    return BadRecord{PrintTr::tr("the row is longer than %1 bytes (1 MB), the most a row holds")
                         .arg(kMaxRowBytes)};
}

QString delimiterName(QChar c) {
    // A tab is named by the word; any other character is shown between double quotes, so ';' reads
    // as ";".
    return c == u'\t' ? QStringLiteral("tab") : u'"' + QString(c) + u'"';
}

// Header rows are short; the delimiter is the one of comma, semicolon and tab that occurs most
// often outside quotes. Equal counts cannot be told apart.
QChar detectDelimiter(const QString& line, const QString& path) {
    const QChar candidates[] = {u',', u';', u'\t'};
    int counts[3] = {};
    // A doubled quote "" flips the flag twice and leaves it as it was, so escaped quotes inside a
    // quoted field do not end it.
    bool quoted = false;
    for (QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        for (int k = 0; k < 3 && !quoted; ++k)
            counts[k] += c == candidates[k];
    }
    // No candidate at all means a single column, read as comma-separated.
    const int best = *std::max_element(std::begin(counts), std::end(counts));
    if (best == 0)
        return u','; // one column
    // For example, "a;b,c" counts 1, 1, 0: the maximum 1 occurs twice and the file is refused,
    // while "a,b,c;d" counts 2, 1, 0 and gives a comma.
    if (std::count(std::begin(counts), std::end(counts), best) > 1)
        throw RowsFileError(PrintTr::tr("rows file %1: cannot tell whether the columns are "
                                        "separated by commas, semicolons or tabs; give "
                                        "--delimiter")
                                .arg(path)
                                .toStdString());
    // Ties were refused above, so the first maximum is the only one.
    return candidates[std::max_element(std::begin(counts), std::end(counts)) - counts];
}

// One JSON line into a row. Numbers arrive as their own text (RapidJSON's numbers-as-strings
// mode), so nothing goes through a double.
struct JsonRowHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonRowHandler> {
    QHash<QString, QString>& row;
    const QStringList& parameters;
    // A null value records its key here but nothing in row, so {"a": null, "a": 1} is still
    // refused as twice given.
    QStringList seen; // keys, null ones included
    QString key;
    // 1 while inside the top-level object; an object nested deeper is refused.
    int depth = 0;
    // Set by fail. jsonValues reports it in preference to the parser's own error, because a
    // handler returning false only tells RapidJSON to stop.
    QString error;

    JsonRowHandler(QHash<QString, QString>& r, const QStringList& p)
        : row(r)
        , parameters(p) {}

    bool fail(const QString& reason) {
        error = reason;
        return false;
    }
    // At depth 0 the line's top-level value is wrong, for example an array or a bare string.
    // Deeper, the value of the current key is wrong.
    bool notAValue() {
        return fail(depth == 0 ? PrintTr::tr("not a JSON object")
                               : PrintTr::tr("the value of %1 is not text, a number, true, "
                                             "false or null")
                                     .arg(quoteForMessage(key)));
    }
    // Only members of the top-level object reach row. A top-level scalar has depth 0 and is
    // refused as not an object.
    bool value(const QString& v) {
        if (depth != 1)
            return notAValue();
        row.insert(key, v);
        return true;
    }

    // The first object opens the row; any object inside it is a value that is not allowed.
    bool StartObject() { return ++depth == 1 || notAValue(); }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        return true;
    }
    bool StartArray() { return notAValue(); }
    // The checks run in order: encoding, then membership in the parameters, then repetition.
    // Unknown keys are refused rather than ignored.
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (const QString why = tessreport::json::stringProblem(QByteArrayView(s, n));
            !why.isEmpty())
            return fail(PrintTr::tr("a key holds %1").arg(why));
        key = QString::fromUtf8(s, n);
        if (!parameters.contains(key))
            return fail(
                PrintTr::tr("%1 is not a parameter of the template").arg(quoteForMessage(key)));
        if (seen.contains(key))
            return fail(PrintTr::tr("%1 is given twice").arg(quoteForMessage(key)));
        seen << key;
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        // A "\udc00" escape arrives as the surrogate's own bytes, which would print as U+FFFD.
        if (const QString why = tessreport::json::stringProblem(QByteArrayView(s, n));
            !why.isEmpty())
            return fail(PrintTr::tr("the value of %1 holds %2").arg(quoteForMessage(key), why));
        return value(QString::fromUtf8(s, n));
    }
    // The number's own text is kept, so 0.10 stays "0.10" and a long integer keeps every digit.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        return value(QString::fromLatin1(s, n));
    }
    bool Bool(bool b) { return value(b ? QStringLiteral("true") : QStringLiteral("false")); }
    // null: no value, as if the key were left out.
    bool Null() { return depth == 1 || notAValue(); }
    // Any parser event not handled above counts as a value that is not allowed.
    bool Default() { return notAValue(); }
};

} // namespace

// Lines ending in LF, CRLF or a lone CR (what spreadsheets on old Macs save), read in blocks:
// QIODevice::readLine knows LF only. A UTF-8 byte-order mark at the start is dropped.
class RowSource::Lines {
public:
    // Lines does not close the descriptor.
    explicit Lines(int fileDescriptor)
        : fd(fileDescriptor) {}

    // False at the end of the file; throws RowsFileError when the file cannot be read and
    // BadRecord for a line over kMaxRowBytes.
    bool next(QByteArray& line) {
        // A line given to putBack is returned once, before anything more is read.
        if (!pushedBack.isNull()) {
            line = std::exchange(pushedBack, QByteArray());
            return true;
        }
        line.clear();
        // Tells a last line without a line break from nothing left: "a\nb" yields "a", then "b" at
        // the end of the file, then false.
        bool any = false;
        while (true) {
            if (pos == buf.size() && !fill())
                return any;
            // The previous line ended in CR. A following LF completes a CRLF and is swallowed,
            // even when it begins the next block, so "a\r\nb" gives "a" and "b" with no empty line
            // between.
            if (skipLf) {
                skipLf = false;
                if (buf[pos] == '\n') {
                    ++pos;
                    continue;
                }
            }
            const char* begin = buf.constData() + pos;
            const char* end = buf.constData() + buf.size();
            const char* stop =
                std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
            // The count is checked before appending and covers every block read so far, without
            // the line break. A line is refused as soon as it would pass the cap.
            if (line.size() + (stop - begin) > kMaxRowBytes)
                throw tooLong();
            line.append(begin, stop - begin);
            any = true;
            // No break in this block, so the line goes on in the next one.
            if (stop == end) {
                pos = buf.size();
                continue;
            }
            // The position moves just past the break, and a CR arms skipLf.
            pos = stop - buf.constData() + 1;
            skipLf = *stop == '\r';
            return true;
        }
    }
    // A null line becomes an empty, non-null one, because next takes only a non-null pushedBack as
    // pending.
    void putBack(const QByteArray& line) { pushedBack = line.isNull() ? QByteArray("") : line; }

private:
    // read(2) itself: QFile waits until a pipe has filled the whole request, and rows that
    // come through a pipe are taken as they arrive.
    bool fill() {
        constexpr size_t kBlock = 64 * 1024;
        // Each fill overwrites the whole buffer, so it is called only once pos has reached its
        // end.
        buf.resize(kBlock);
        ssize_t n;
        do
            n = ::read(fd, buf.data(), kBlock);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw RowsFileError(PrintTr::tr("cannot read the rows file: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                    .toStdString());
        buf.resize(n);
        pos = 0;
        // Only the first block is checked, so a mark later in the file stays part of its line.
        if (first) {
            first = false;
            if (buf.startsWith("\xEF\xBB\xBF"))
                pos = 3;
        }
        // read returning 0 is the end of the file.
        return n > 0;
    }

    int fd;
    QByteArray buf;
    qsizetype pos = 0;
    bool skipLf = false;
    bool first = true;
    QByteArray pushedBack;
};

RowSource::RowSource(const QString& p, const RowOptions& o)
    : path(p)
    , options(o)
    , file(p) {
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw RowsFileError(PrintTr::tr("cannot open rows file %1: %2")
                                .arg(path, file.errorString())
                                .toStdString());
    lines = std::make_unique<Lines>(file.handle());
    // The extension decides the format without regard to case, so rows.NDJSON is JSON Lines. JSON
    // Lines has no header, hence the early return.
    const QString ext = QFileInfo(path).suffix().toLower();
    jsonl = ext == u"jsonl" || ext == u"ndjson";
    if (jsonl)
        return;

    // Always throws; the header checks below rely on that to stop.
    const auto fileFailed = [&](const QString& reason) {
        throw RowsFileError(PrintTr::tr("rows file %1: %2").arg(path, reason).toStdString());
    };
    QByteArray first;
    try {
        // Lines that are empty or hold only whitespace before the header are skipped.
        do {
            if (!lines->next(first))
                fileFailed(PrintTr::tr("it is empty (it needs a header row of parameter names)"));
        } while (first.trimmed().isEmpty());
    } catch (const BadRecord& bad) {
        fileFailed(PrintTr::tr("header row: %1").arg(bad.reason));
    }
    QString firstText;
    // The header is decoded here only to guess the delimiter; readCsvRecord decodes it again.
    if (!strictUtf8(first, firstText))
        fileFailed(PrintTr::tr("the header row is not valid UTF-8 text"));
    delimiter = options.delimiter.isNull() ? detectDelimiter(firstText, path) : options.delimiter;
    // The line goes back so readCsvRecord reads it as a full CSV record, with quoted names and
    // line breaks inside quotes.
    lines->putBack(first);
    try {
        readCsvRecord(header);
    } catch (const BadRecord& bad) {
        fileFailed(PrintTr::tr("header row: %1").arg(bad.reason));
    }
    // The hint is added only when the delimiter was guessed, and only to the messages that a wrong
    // guess could cause.
    const QString how = options.delimiter.isNull()
                            ? PrintTr::tr(" (columns read as separated by %1; give "
                                          "--delimiter if they are not)")
                                  .arg(delimiterName(delimiter))
                            : QString();
    for (qsizetype i = 0; i < header.size(); ++i) {
        header[i] = header[i].trimmed();
        const QString& name = header[i];
        if (name.isEmpty())
            fileFailed(PrintTr::tr("column %1 of the header row has no name").arg(i + 1) + how);
        // indexOf returns the first occurrence, so this holds only for a repeat: the header "a, a"
        // trims both names to "a" and is refused as columns 1 and 2.
        if (const qsizetype before = header.indexOf(name); before < i)
            fileFailed(PrintTr::tr("column %1 appears twice (columns %2 and %3)")
                           .arg(quoteForMessage(name))
                           .arg(before + 1)
                           .arg(i + 1));
        if (options.counterBound.contains(name))
            fileFailed(PrintTr::tr("column %1 %2 takes its value from a counter; a rows file "
                                   "cannot give it")
                           .arg(i + 1)
                           .arg(quoteForMessage(name)));
        // The copies column may be in the header without being a template parameter.
        if (!options.parameters.contains(name) && name != options.copiesColumn)
            fileFailed(PrintTr::tr("column %1 %2 is not a parameter of the template")
                           .arg(i + 1)
                           .arg(quoteForMessage(name)) +
                       how);
    }
    if (!options.copiesColumn.isEmpty() && !header.contains(options.copiesColumn))
        fileFailed(PrintTr::tr("it has no column %1 (--copies-column)")
                       .arg(quoteForMessage(options.copiesColumn)) +
                   how);
}

RowSource::~RowSource() = default;

QString copiesProblem(const QString& text, qint64& copies) {
    // No sign is accepted, so "-1" and "+2" are refused, while " 007 " gives 7 and "0" is allowed.
    const QString digits = text.trimmed();
    // 18 digits hold every count a qint64 sums without overflowing a row at a time.
    const bool whole =
        !digits.isEmpty() && digits.size() <= 18 &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!whole)
        return PrintTr::tr("is not a whole number 0 or more");
    // At most 18 digits, so the conversion cannot overflow.
    copies = digits.toLongLong();
    return {};
}

void RowSource::takeCopies(QHash<QString, QString>& row) {
    // Reset for every row, so a file without a copies column gives each row once.
    rowCopies = 1;
    if (options.copiesColumn.isEmpty())
        return;
    const QString& column = options.copiesColumn;
    const auto it = row.constFind(column);
    // Empty cells are never inserted into the row, so an empty copies cell fails here.
    if (it == row.cend())
        rowFailed(PrintTr::tr("no value in the copies column %1").arg(quoteForMessage(column)));
    if (const QString why = copiesProblem(*it, rowCopies); !why.isEmpty())
        rowFailed(PrintTr::tr("the copies column %1 holds %2, which %3")
                      .arg(quoteForMessage(column), quoteForMessage(*it), why));
    // A copies column that is also a parameter stays in the row as a value.
    if (!options.parameters.contains(column))
        row.erase(it);
}

bool RowSource::nextLabel(QHash<QString, QString>& row) {
    // Rows with 0 copies are skipped. Copies 2, 0, 1 give row 1, row 1, row 3.
    while (copiesLeft == 0) {
        if (!next(current))
            return false;
        copiesLeft = rowCopies;
    }
    --copiesLeft;
    row = current;
    return true;
}

// A second RowSource reads the whole file, so every row is checked and the labels are counted
// before the first one prints.
qint64 RowSource::countLabels(const QString& path, const RowOptions& options) {
    // A pipe's rows are gone once read.
    if (!QFileInfo(path).isFile())
        throw RowsFileError(PrintTr::tr("rows file %1 is not a file that can be read twice "
                                        "(a pipe?): the labels are counted before the first "
                                        "prints")
                                .arg(path)
                                .toStdString());
    RowSource rows(path, options);
    QHash<QString, QString> row;
    qint64 labels = 0;
    while (rows.next(row))
        if (__builtin_add_overflow(labels, rows.copies(), &labels))
            rows.rowFailed(PrintTr::tr("the copies add up to more labels than can be counted"));
    return labels;
}

void RowSource::rowFailed(const QString& reason) const {
    // number was raised before any check of the record, so the message names the record just read.
    // Blank lines are not counted, and a CSV record spread over several lines counts once.
    throw RowError(PrintTr::tr("row %1: %2").arg(number).arg(reason).toStdString());
}

// One CSV record (RFC 4180): a field that starts with a quote may hold delimiters, doubled
// quotes and line breaks; a quote inside an unquoted field is an ordinary character.
bool RowSource::readCsvRecord(QStringList& fields) {
    fields.clear();
    QByteArray raw;
    // Returns false only when no non-blank line is left. A blank line inside quotes is kept,
    // because that path reads lines directly.
    do {
        if (!lines->next(raw))
            return false;
    } while (raw.trimmed().isEmpty());
    const auto decode = [](const QByteArray& bytes) {
        QString text;
        if (!strictUtf8(bytes, text))
            throw BadRecord{PrintTr::tr("not valid UTF-8 text")};
        return text;
    };
    enum class State { FieldStart, Plain, Quoted, AfterQuote };
    State state = State::FieldStart;
    // A multi-line record is capped on the bytes of all its lines together, line breaks not
    // counted, on top of the cap for each line.
    qsizetype recordBytes = 0; // of the lines before this one
    QString line = decode(raw);
    QString field;
    for (qsizetype i = 0;; ++i) {
        if (i == line.size()) {
            // The end of a line outside quotes ends the record.
            if (state != State::Quoted)
                break;
            // A line break inside quotes: the record goes on.
            recordBytes += raw.size();
            if (!lines->next(raw))
                throw BadRecord{PrintTr::tr("a quoted field is not closed")};
            if (recordBytes + raw.size() > kMaxRowBytes)
                throw tooLong();
            // Every break inside quotes becomes "\n", whether the file used LF, CRLF or CR.
            field += u'\n';
            line = decode(raw);
            // ++i brings this to 0, the start of the new line.
            i = -1;
            continue;
        }
        const QChar c = line[i];
        switch (state) {
        // Trace of "a""b": a is kept, the quote moves to AfterQuote, the second quote adds one "
        // and goes back, b is kept, and the closing quote ends the field as a"b.
        case State::Quoted:
            if (c == u'"')
                state = State::AfterQuote;
            else
                field += c;
            break;
        case State::AfterQuote:
            if (c == u'"') {
                field += u'"';
                state = State::Quoted;
            } else if (c == delimiter) {
                fields << std::exchange(field, QString());
                state = State::FieldStart;
            } else {
                // For example "ab"c is refused; the column is counted from 1.
                throw BadRecord{
                    PrintTr::tr("column %1: text after the closing quote").arg(fields.size() + 1)};
            }
            break;
        case State::FieldStart:
            // A quote opens a quoted field only as the field's first character, so ab"c and ' "a"'
            // (with a leading space) keep their quotes as text.
            if (c == u'"') {
                state = State::Quoted;
                break;
            }
            [[fallthrough]];
        case State::Plain:
            if (c == delimiter) {
                fields << std::exchange(field, QString());
                state = State::FieldStart;
            } else {
                field += c;
                state = State::Plain;
            }
            break;
        }
    }
    // The last field is added after the loop, so "a,b," gives three fields, the last one empty.
    fields << field;
    return true;
}

bool RowSource::next(QHash<QString, QString>& row) {
    row.clear();
    if (jsonl)
        return nextJson(row);
    QStringList fields;
    try {
        if (!readCsvRecord(fields))
            return false;
    } catch (const BadRecord& bad) {
        // The count rises even for a bad record, so the message names it.
        ++number;
        rowFailed(bad.reason);
    }
    ++number;
    // A missing or extra delimiter shows here, for example 2 values for 3 columns.
    if (fields.size() != header.size())
        rowFailed(PrintTr::tr("%1 values for %2 columns").arg(fields.size()).arg(header.size()));
    // An empty cell is a value left out, as a JSON null is: the NAME=VALUE pairs fill it.
    for (qsizetype i = 0; i < header.size(); ++i)
        if (!fields[i].isEmpty())
            row.insert(header[i], fields[i]);
    takeCopies(row);
    return true;
}

bool RowSource::nextJson(QHash<QString, QString>& row) {
    QByteArray line;
    try {
        do {
            if (!lines->next(line))
                return false;
        } while (line.trimmed().isEmpty());
    } catch (const BadRecord& bad) {
        ++number;
        rowFailed(bad.reason);
    }
    ++number;
    // The copies column is accepted as a key even when it is not a template parameter.
    QStringList keys = options.parameters;
    if (!options.copiesColumn.isEmpty() && !keys.contains(options.copiesColumn))
        keys << options.copiesColumn;
    if (const QString error = jsonValues(line, keys, row); !error.isEmpty())
        rowFailed(error);
    // Checked on each line, as JSON Lines has no header. A null value is not in the row, so {"n":
    // null} passes even for a counter-bound n.
    for (const QString& name : options.counterBound)
        if (row.contains(name))
            rowFailed(PrintTr::tr("%1 takes its value from a counter; a rows file cannot give it")
                          .arg(quoteForMessage(name)));
    takeCopies(row);
    return true;
}

QString jsonValues(QByteArrayView json, const QStringList& parameters,
                   QHash<QString, QString>& values) {
    JsonRowHandler handler(values, parameters);
    rapidjson::Reader reader;
    rapidjson::MemoryStream in(json.data(), size_t(json.size()));
    // Validating the encoding turns invalid UTF-8 into a parse error.
    constexpr unsigned kFlags =
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(in, handler);
    // The handler's reason comes first; when it stopped the parse, the parser's own result holds
    // only a termination code.
    if (!handler.error.isEmpty())
        return handler.error;
    // Syntax errors, such as a missing brace or text after the object, are reported here.
    if (result.IsError())
        return tessreport::json::parseErrorText(json, result.Code(), result.Offset());
    // Empty means success; "{}" leaves the values untouched.
    return {};
}

} // namespace tessmark
