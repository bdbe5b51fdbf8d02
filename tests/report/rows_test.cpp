// The rows files of batch printing: CSV in the shapes spreadsheets save (delimiters, BOM, line
// endings, quotes) and JSON lines whose numbers keep their exact characters.
#include "row_source.h"
#include "support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace tessmark;

namespace {

using Row = std::map<QString, QString>;

// The parameter names every case reads against; a CSV column or JSON key outside this list is
// refused as unknown, and the two non-ASCII names check that headers and keys are matched as
// Unicode text.
const QStringList kParameters = {"a", "b", "c", "d", "箱号", "净重"};

// One rows file and what reading it must give: either exactly `rows`, or a refusal whose message
// contains `error`.
struct RowsCase {
    const char* name;
    const char* file; // rows.csv or rows.jsonl
    QByteArray content;
    std::vector<Row> rows; // expected, when `error` is null
    const char* error = nullptr;
    // A null QChar gives no delimiter, so the reader picks among comma, semicolon and tab from the
    // header; AmbiguousDelimiter shows that a header holding two candidates is refused instead of
    // guessed.
    QChar delimiter = QChar();
};

// Each test gets its own temporary directory, so cases that write the same file name never see
// each other's bytes.
class Rows : public ::testing::TestWithParam<RowsCase> {
protected:
    QTemporaryDir dir;
};

// All rows, or the first error's message.
QString readAll(const QString& path, const RowOptions& options, std::vector<Row>& rows) {
    // The constructor is inside the try because header problems and an unopenable file are thrown
    // from it, before any row is read.
    try {
        RowSource source(path, options);
        QHash<QString, QString> row;
        while (source.next(row)) {
            Row r;
            // Copying into a std::map makes the comparison with the expected rows independent of
            // QHash's unspecified order, and lets gtest print both sides.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                r[it.key()] = it.value();
            rows.push_back(r);
        }
    } catch (const std::exception& e) {
        // The message is decoded as UTF-8 so refusals that quote non-ASCII column names can be
        // matched by substring.
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST_P(Rows, ReadAsWritten) {
    const RowsCase& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is opened without QIODevice::Text, so CR and CRLF endings, the BOM and invalid
    // UTF-8 bytes reach the reader exactly as written.
    f.write(c.content);
    f.close();
    std::vector<Row> rows;
    const QString error = readAll(path, RowOptions{kParameters, c.delimiter}, rows);
    // Only a substring is required, so a case may give just a prefix; "row 1: not JSON" matches
    // the longer messages that add a position.
    if (c.error) {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        return;
    }
    EXPECT_EQ(error, QString());
    // On success the match is exact, which also checks that empty cells and JSON nulls are absent
    // from the row rather than present with an empty value.
    EXPECT_EQ(rows, c.rows);
}

// Data rows are numbered from 1 after the header, which is named "header row". The messages show
// the cap kMaxRowBytes is 1048576 bytes, and RowOfExactlyOneMegabyte shows a row of exactly that
// length is accepted. In the quoted case each line is 524288 bytes, but the quote marks and the
// line breaks inside the quotes bring the one logical row a few bytes over the cap, so it is
// refused as row 1.
INSTANTIATE_TEST_SUITE_P(
    Csv, Rows,
    ::testing::Values(
        RowsCase{"CommaBomCrlf",
                 "r.csv",
                 "\xEF\xBB\xBF"
                 "a,b\r\n1,2\r\n3,4\r\n",
                 {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}}},
        RowsCase{"SemicolonDetected",
                 "r.csv",
                 "箱号;净重\nK-1;23,5\n",
                 {{{"箱号", "K-1"}, {"净重", "23,5"}}}},
        RowsCase{"TabDetected", "r.csv", "a\tb\n1,5\t2;3\n", {{{"a", "1,5"}, {"b", "2;3"}}}},
        RowsCase{
            "DelimiterGiven", "r.csv", "a|b\n1|2\n", {{{"a", "1"}, {"b", "2"}}}, nullptr, u'|'},
        RowsCase{"CrOnlyEndings",
                 "r.csv",
                 "a,b\r1,2\r3,4",
                 {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}}},
        RowsCase{"BomAndCrOnlyWithoutFinalBreak",
                 "r.csv",
                 "\xEF\xBB\xBF"
                 "a\r1",
                 {{{"a", "1"}}}},
        RowsCase{"QuotedBreaksDelimitersAndQuotes",
                 "r.csv",
                 "a,b\r\n\"x\r\ny\",\"1,\"\"2\"\"\"\r\n",
                 {{{"a", "x\ny"}, {"b", "1,\"2\""}}}},
        RowsCase{"QuoteInsideAPlainFieldIsText",
                 "r.csv",
                 "a,b\n5\" box,2\n",
                 {{{"a", "5\" box"}, {"b", "2"}}}},
        // An empty cell is left out, as a JSON null is, so a NAME=VALUE pair fills it.
        RowsCase{"BlankLinesSkippedValuesUntrimmedEmptyCellsLeftOut",
                 "r.csv",
                 "a , b\n\n 1 ,\n\n",
                 {{{"a", " 1 "}}}},
        RowsCase{"EmptyCellsLeftOutQuotedOrNot", "r.csv", "a,b,c\n,\"\",x\n", {{{"c", "x"}}}},
        // Read as it comes: a row without an end is refused at the cap, not held.
        RowsCase{"RowOverOneMegabyte",
                 "r.csv",
                 "a\n1\n" + QByteArray(kMaxRowBytes + 1, 'x') + "\n",
                 {},
                 "row 2: the row is longer than 1048576 bytes (1 MB)"},
        RowsCase{"QuotedRowOverOneMegabyteInShortLines",
                 "r.csv",
                 "a\n\"" + QByteArray(kMaxRowBytes / 2, 'x') + "\n" +
                     QByteArray(kMaxRowBytes / 2, 'x') + "\n\"\n",
                 {},
                 "row 1: the row is longer than 1048576 bytes"},
        RowsCase{"RowOfExactlyOneMegabyte",
                 "r.csv",
                 "a\n" + QByteArray(kMaxRowBytes, 'x') + "\n",
                 {{{"a", QString(kMaxRowBytes, u'x')}}}},
        RowsCase{"HeaderOverOneMegabyte",
                 "r.csv",
                 QByteArray(kMaxRowBytes + 1, 'a'),
                 {},
                 "header row: the row is longer than 1048576 bytes"},
        RowsCase{"Empty", "r.csv", "\n\n", {}, "is empty"},
        RowsCase{"AmbiguousDelimiter", "r.csv", "a,b;c\n1,2;3\n", {}, "give --delimiter"},
        RowsCase{"DuplicatedColumn",
                 "r.csv",
                 "a,b,a\n1,2,3\n",
                 {},
                 "column \"a\" appears twice (columns 1 and 3)"},
        RowsCase{"UnknownColumn",
                 "r.csv",
                 "a;箱 号\n1;2\n",
                 {},
                 "column 2 \"箱 号\" is not a parameter of the template (columns read as "
                 "separated by \";\""},
        RowsCase{"UnnamedColumn", "r.csv", "a,,b\n", {}, "column 2 of the header row has no name"},
        RowsCase{"HeaderNotUtf8", "r.csv", "a,\xFF\n", {}, "header row is not valid UTF-8"},
        RowsCase{"TextAfterClosingQuote",
                 "r.csv",
                 "a,b\n1,\"2\"x\n",
                 {},
                 "row 1: column 2: text after the closing quote"},
        RowsCase{"UnclosedQuote",
                 "r.csv",
                 "a,b\n1,2\n3,\"4\n",
                 {},
                 "row 2: a quoted field is not closed"},
        RowsCase{"RowNotUtf8", "r.csv", "a\n1\n\xC3\x28\n", {}, "row 2: not valid UTF-8 text"},
        RowsCase{"WrongFieldCount", "r.csv", "a,b\n1\n", {}, "row 1: 1 values for 2 columns"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON lines have no header: each line is one object, and numbers are handed over as their
// characters. 9007199254740993 is 2^53+1, which a double would round, yet 1e999 is still refused,
// so range is checked while the text is kept. true and false become text, null is left out, and a
// BOM and CR-only breaks are accepted as in CSV. A lone high surrogate is refused while parsing
// ("not JSON"), while a lone low surrogate is refused afterwards as a bad value or key. Both
// byte-8 positions are 1-based: the NUL is the eighth byte of its line.
INSTANTIATE_TEST_SUITE_P(
    JsonLines, Rows,
    ::testing::Values(
        RowsCase{"NumbersKeepTheirCharacters",
                 "r.jsonl",
                 "{\"a\":9007199254740993,\"b\":12345678901234567890,\"c\":1.10,\"d\":-0.5e3}\n",
                 {{{"a", "9007199254740993"},
                   {"b", "12345678901234567890"},
                   {"c", "1.10"},
                   {"d", "-0.5e3"}}}},
        RowsCase{"StringsBooleansNullAndCrOnly",
                 "r.jsonl",
                 "\xEF\xBB\xBF{\"箱号\":\"K\\u00e9\\n1\",\"a\":true,\"b\":null}\r\r{\"c\":false}",
                 {{{"箱号", "Ké\n1"}, {"a", "true"}}, {{"c", "false"}}}},
        RowsCase{"NotJson", "r.jsonl", "{\"a\":1}\n{\"a\":}\n", {}, "row 2: not JSON"},
        RowsCase{"TrailingText", "r.jsonl", "{\"a\":1} x\n", {}, "row 1: not JSON"},
        RowsCase{"NumberBeyondDouble", "r.jsonl", "{\"a\":1e999}\n", {}, "row 1: not JSON"},
        RowsCase{"NotAnObject", "r.jsonl", "[1,2]\n", {}, "row 1: not a JSON object"},
        RowsCase{"NestedValue",
                 "r.jsonl",
                 "{\"a\":{\"b\":1}}\n",
                 {},
                 "row 1: the value of \"a\" is not text"},
        RowsCase{"ArrayValue", "r.jsonl", "{\"a\":[1]}\n", {}, "row 1: the value of \"a\""},
        RowsCase{"UnknownKey",
                 "r.jsonl",
                 "{\"箱 号\":\"1\"}\n",
                 {},
                 "row 1: \"箱 号\" is not a parameter of the template"},
        RowsCase{
            "DuplicatedKey", "r.jsonl", "{\"a\":1,\"a\":2}\n", {}, "row 1: \"a\" is given twice"},
        RowsCase{"NotUtf8", "r.jsonl", "{\"a\":\"\xC3\x28\"}\n", {}, "row 1: not JSON"},
        // A lone surrogate would print as U+FFFD, whichever half it is.
        RowsCase{"LoneLowSurrogate",
                 "r.jsonl",
                 "{\"a\":\"A\\udc00B\"}\n",
                 {},
                 "row 1: the value of \"a\" holds a lone surrogate (\\udc00), which is no "
                 "character"},
        RowsCase{"LoneLowSurrogateInAKey",
                 "r.jsonl",
                 "{\"\\udfff\":\"1\"}\n",
                 {},
                 "row 1: a key holds a lone surrogate (\\udfff)"},
        RowsCase{"LoneHighSurrogate",
                 "r.jsonl",
                 "{\"a\":\"A\\ud800B\"}\n",
                 {},
                 "row 1: not JSON: a lone surrogate (\\ud800), which is no character (at byte 8)"},
        RowsCase{"SurrogatePairReads",
                 "r.jsonl",
                 "{\"a\":\"\\ud83d\\udce6\"}\n",
                 {{{"a", QStringLiteral("📦")}}}},
        RowsCase{"RawNul",
                 "r.jsonl",
                 QByteArray("{\"a\":\"A") + '\0' + "B\"}\n",
                 {},
                 "row 1: not JSON: a NUL character (byte 0) inside a string; JSON writes it as "
                 "\\u0000 (at byte 8)"},
        RowsCase{"RawControlCharacter",
                 "r.jsonl",
                 "{\"a\":\"A\x1f\"}\n",
                 {},
                 "row 1: not JSON: a control character (byte 0x1f) inside a string"},
        RowsCase{"LineOverOneMegabyte",
                 "r.jsonl",
                 "{\"a\":1}\n{\"a\":\"" + QByteArray(kMaxRowBytes, 'x') + "\"}\n",
                 {},
                 "row 2: the row is longer than 1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal names the path it could not open, so a user with several rows files knows which one
// failed.
TEST(RowsFile, ThatCannotBeOpenedNamesItself) {
    std::vector<Row> rows;
    EXPECT_TRUE(readAll("/nonexistent/rows.csv", RowOptions{kParameters, QChar()}, rows)
                    .startsWith("cannot open rows file /nonexistent/rows.csv"));
}

} // namespace

// The print service hands its body's "values" to jsonValues() as RapidJSON writes them again:
// a "\udc00" escape then arrives as the surrogate's own bytes. Refused either way.
TEST(JsonValues, ALoneSurrogateIsRefusedAsEscapeAndAsItsBytes) {
    for (const QByteArray& json :
         {QByteArray("{\"a\":\"A\\udc00B\"}"), QByteArray("{\"a\":\"A\xed\xb0\x80"
                                                          "B\"}")}) {
        QHash<QString, QString> values;
        const QString why = jsonValues(json, kParameters, values);
        EXPECT_TRUE(why.contains("a lone surrogate (\\udc00), which is no character"))
            << why.toStdString();
    }
}

// --copies-column: each row as many labels as its copies say, 0 allowed; a quantity that is not
// a whole number 0 or more is refused naming its row and value, before a label is counted.
struct CopiesCase {
    const char* name;
    const char* file;
    QByteArray content;
    // One entry per label, so a row with 2 copies appears twice; the copies column itself is not
    // in a label unless it is also a parameter.
    std::vector<Row> labels; // expected, when `error` is null
    const char* error = nullptr;
    const char* column = "份数"; // no parameter; "d" is one
};

// Each test writes into its own temporary directory.
class Copies : public ::testing::TestWithParam<CopiesCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(Copies, EachRowAsManyTimesAsItsCopiesSay) {
    const CopiesCase& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    // The fields are the parameters, no fixed delimiter, the copies column, and the parameters
    // filled by a counter; "c" is listed there, so a rows file that supplies "c" is refused.
    const RowOptions options{
        kParameters, QChar(), QString::fromUtf8(c.column), {QStringLiteral("c")}};
    std::vector<Row> labels;
    QString error;
    qint64 counted = -1;
    try {
        // The file is read twice, once to total the labels and once to hand them out, which is why
        // a pipe, readable only once, is refused.
        counted = RowSource::countLabels(path, options);
        RowSource source(path, options);
        QHash<QString, QString> row;
        // nextLabel returns a row once per copy and skips rows whose copies are 0, so AllZero
        // succeeds with no labels at all.
        while (source.nextLabel(row)) {
            Row r;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                r[it.key()] = it.value();
            labels.push_back(r);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (c.error) {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_EQ(counted, -1) << "refused by the count, before anything printed";
        return;
    }
    EXPECT_EQ(error, QString());
    EXPECT_EQ(labels, c.labels);
    // The count must equal the labels handed out; in CsvRepeatsAndSkipsZero that is 2 + 0 + 1 = 3,
    // and " 1 " is accepted, so surrounding spaces are ignored for the copies value even though
    // CSV values are otherwise kept untrimmed.
    EXPECT_EQ(counted, qint64(c.labels.size()));
}

// 999999999999999999 passes as one value while 1000000000000000000 is refused. In SumOverflows
// nine rows total 8999999999999999991, still under the qint64 maximum of 9223372036854775807, and
// the tenth pushes past it, hence "row 10". Quantities must be written as plain digits: 2.0, 1e2
// and 1.5 are all refused, even where the value is whole.
INSTANTIATE_TEST_SUITE_P(
    Table, Copies,
    ::testing::Values(
        CopiesCase{"CsvRepeatsAndSkipsZero",
                   "r.csv",
                   "a,份数\nx,2\ny,0\nz, 1 \n",
                   {{{"a", "x"}}, {{"a", "x"}}, {{"a", "z"}}}},
        CopiesCase{"JsonNumbersAndText",
                   "r.jsonl",
                   "{\"a\":\"x\",\"份数\":3}\n{\"a\":\"y\",\"份数\":\"1\"}\n",
                   {{{"a", "x"}}, {{"a", "x"}}, {{"a", "x"}}, {{"a", "y"}}}},
        CopiesCase{"AllZero", "r.csv", "a,份数\nx,0\n", {}},
        CopiesCase{"ACopiesColumnThatIsAParameterFillsIt",
                   "r.csv",
                   "d,a\n2,x\n",
                   {{{"a", "x"}, {"d", "2"}}, {{"a", "x"}, {"d", "2"}}},
                   nullptr,
                   "d"},
        CopiesCase{"Negative",
                   "r.csv",
                   "a,份数\nx,1\ny,-1\n",
                   {},
                   "row 2: the copies column \"份数\" holds \"-1\", which is not a whole number"},
        CopiesCase{"Fraction",
                   "r.jsonl",
                   "{\"a\":\"x\",\"份数\":1.5}\n",
                   {},
                   "row 1: the copies column \"份数\" holds \"1.5\""},
        CopiesCase{"WholeButWrittenAsDecimal",
                   "r.csv",
                   "a,份数\nx,2.0\n",
                   {},
                   "holds \"2.0\", which is not a whole number"},
        CopiesCase{"Exponent", "r.jsonl", "{\"a\":\"x\",\"份数\":1e2}\n", {}, "holds \"1e2\""},
        CopiesCase{"Words", "r.csv", "a,份数\nx,三\n", {}, "holds \"三\""},
        CopiesCase{
            "Empty", "r.csv", "a,份数\nx,\n", {}, "row 1: no value in the copies column \"份数\""},
        CopiesCase{"Null",
                   "r.jsonl",
                   "{\"a\":\"x\",\"份数\":null}\n",
                   {},
                   "row 1: no value in the copies column"},
        CopiesCase{"MissingKey", "r.jsonl", "{\"a\":\"x\"}\n", {}, "row 1: no value"},
        CopiesCase{"TooManyDigits",
                   "r.csv",
                   "a,份数\nx,1000000000000000000\n",
                   {},
                   "holds \"1000000000000000000\""},
        CopiesCase{"SumOverflows",
                   "r.csv",
                   "a,份数\nx,999999999999999999\nx,999999999999999999\nx,999999999999999999\n"
                   "x,999999999999999999\nx,999999999999999999\nx,999999999999999999\n"
                   "x,999999999999999999\nx,999999999999999999\nx,999999999999999999\n"
                   "x,999999999999999999\n",
                   {},
                   "row 10: the copies add up to more labels than can be counted"},
        CopiesCase{"NoCopiesColumn",
                   "r.csv",
                   "a,b\nx,1\n",
                   {},
                   "it has no column \"份数\" (--copies-column)"},
        CopiesCase{"ACounterBoundColumnCsv",
                   "r.csv",
                   "a,c,份数\nx,C1,1\n",
                   {},
                   "column 2 \"c\" takes its value from a counter"},
        CopiesCase{"ACounterBoundKeyJson",
                   "r.jsonl",
                   "{\"c\":\"C1\",\"份数\":1}\n",
                   {},
                   "row 1: \"c\" takes its value from a counter"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a FIFO for reading with no writer blocks, so countLabels must recognise the pipe and
// throw RowsFileError before opening it; if it opened the pipe, the test would hang rather than
// reach FAIL.
TEST(Copies, APipeIsNotCountedTwice) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("rows.csv"));
    // ASSERT stops the test if the FIFO cannot be made, since the rest would then test an ordinary
    // missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const RowOptions options{kParameters, QChar(), QStringLiteral("份数"), {}};
    try {
        RowSource::countLabels(fifo, options);
        FAIL() << "a pipe was opened for counting";
    } catch (const RowsFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("read twice")));
    }
}
