// tessmark-print as production software runs it: values, rows files, outputs and errors.
#include "support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using test_support::run;

namespace {

const QString kTool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");

class PrintTool : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    int print(const QStringList& args) {
        out.clear();
        err.clear();
        return run(kTool, args, &out, &err);
    }
    int pdfPages(const QString& pdf) {
        QByteArray info;
        if (run(QStringLiteral("pdfinfo"), {pdf}, &info) != 0)
            return -1;
        const auto m = QRegularExpression("Pages: +(\\d+)").match(QString::fromUtf8(info));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString error() const { return QString::fromUtf8(err); }

    QTemporaryDir dir;
    QByteArray out, err;
};

const QByteArray kHeader = "批号主体,批号扩展码,完整批号,捻向,箱号,筒数,净重,毛重,生产日期\n";

QByteArray csvRow(int i, const char* net = "23.525") {
    return QStringLiteral("K2309,A1,K2309-A1,Z,K2309A1-%1,24,%2,25.1,2023-09-04\n")
        .arg(i, 6, 10, QChar(u'0'))
        .arg(QLatin1String(net))
        .toUtf8();
}

} // namespace

TEST_F(PrintTool, OneLabelFromValuesToPngDecodes) {
    ASSERT_EQ(
        print({"-o", path("one.png"), "--dpi", "300", test_support::packLabelPath(),
               "箱号=K2309A1-000777", "净重=23.525", "毛重=25", "筒数=24", "生产日期=2023-09-04",
               "批号主体=K2309", "批号扩展码=A1", "完整批号=K2309-A1", "捻向=Z"}),
        0)
        << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    EXPECT_EQ(test_support::decodeBarcode(path("one.png"), false), "K2309A1-000777");
}

TEST_F(PrintTool, CsvRowsGiveOnePdfPageEach) {
    QByteArray csv = "\xEF\xBB\xBF" + kHeader;
    for (int i = 1; i <= 25; ++i)
        csv += csvRow(i);
    // Quoted fields may hold commas, quotes and line breaks.
    csv += "K2309,\"A,1\",\"K2309-\"\"A1\"\"\",S,\"K-26\nB\",24,1234567.5,25,2023-09-04\n";
    ASSERT_EQ(print({"-o", path("batch.pdf"), "--rows", write("rows.csv", csv),
                     test_support::packLabelPath()}),
              0)
        << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("batch.pdf")), 26);
}

TEST_F(PrintTool, JsonLinesRowsAndFixedValuesFillTheRest) {
    const QByteArray rows =
        "{\"箱号\":\"A-1\",\"净重\":23.525}\n\n{\"箱号\":\"A-2\",\"净重\":\"1.5\"}\n";
    ASSERT_EQ(print({"-o", path("j.pdf"), "--rows", write("rows.jsonl", rows),
                     test_support::packLabelPath(), "批号主体=K1", "批号扩展码=B", "完整批号=K1-B",
                     "捻向=S", "筒数=12", "毛重=2", "生产日期=2024-01-02"}),
              0)
        << error().toStdString();
    EXPECT_FALSE(error().contains("no value")) << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("j.pdf")), 2);
}

TEST_F(PrintTool, BatchOfPngAndSvgFilesIsNumbered) {
    const QByteArray csv = kHeader + csvRow(1) + csvRow(2);
    ASSERT_EQ(
        print({"-o", path("l.png"), "--rows", write("r.csv", csv), test_support::packLabelPath()}),
        0)
        << error().toStdString();
    EXPECT_TRUE(QFile::exists(path("l-00001.png")));
    EXPECT_TRUE(QFile::exists(path("l-00002.png")));
    ASSERT_EQ(print({"-o", path("l.svg"), test_support::packLabelPath(), "箱号=X"}), 0);
    EXPECT_TRUE(QFile::exists(path("l.svg")));
}

struct BadRun {
    const char* name;
    const char* rows;    // content of rows.csv, or nullptr for no --rows
    const char* message; // part of stderr
    int exitCode;
};

class PrintToolRefuses : public PrintTool, public ::testing::WithParamInterface<BadRun> {};

TEST_P(PrintToolRefuses, WithAClearMessageAndNoHalfWrittenPdf) {
    const BadRun& bad = GetParam();
    QStringList args = {"-o", path("bad.pdf")};
    if (bad.rows)
        args << "--rows" << write("rows.csv", kHeader + csvRow(1) + QByteArray(bad.rows));
    args << test_support::packLabelPath();
    EXPECT_EQ(print(args), bad.exitCode);
    EXPECT_TRUE(error().contains(QString::fromUtf8(bad.message))) << error().toStdString();
    EXPECT_FALSE(QFile::exists(path("bad.pdf")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintToolRefuses,
    ::testing::Values(BadRun{"ValueOfWrongType", "K,A,K-A,Z,C-2,24,abc,25,2023-09-04\n",
                             "row 2: 净重: \"abc\"", 1},
                      BadRun{"DateThatIsNoDate", "K,A,K-A,Z,C-2,24,1,25,2023-02-30\n",
                             "row 2: 生产日期", 1},
                      BadRun{"TooFewColumns", "K,A,K-A\n", "row 2: 3 values for 9 columns", 1},
                      BadRun{"UnclosedQuote", "K,\"A,K-A,Z,C-2,24,1,25,2023-09-04\n",
                             "row 2: a quoted field", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintTool, MissingRowsFileAndUnreadableTemplateAreClearErrors) {
    EXPECT_EQ(
        print({"-o", path("x.pdf"), "--rows", path("none.csv"), test_support::packLabelPath()}), 2);
    EXPECT_TRUE(error().contains("cannot open rows file " + path("none.csv")))
        << error().toStdString();

    EXPECT_EQ(print({"-o", path("x.pdf"), write("t.json", "{\"format\":\"tessreport\"}")}), 2);
    EXPECT_TRUE(error().contains("cannot read template " + path("t.json") + ": document.version"))
        << error().toStdString();

    EXPECT_EQ(print({"-o", path("x.pdf"), path("missing.json")}), 2);
    EXPECT_TRUE(error().contains("cannot open template")) << error().toStdString();

    EXPECT_EQ(print({"-o", path("x.doc"), test_support::packLabelPath()}), 2);
    EXPECT_TRUE(error().contains("unknown output type")) << error().toStdString();
    EXPECT_FALSE(QFile::exists(path("x.pdf")));
}

TEST_F(PrintTool, AMissingValuePrintsEmptyWithAWarning) {
    ASSERT_EQ(print({"-o", path("w.pdf"), test_support::packLabelPath(), "箱号=Z-1"}), 0);
    EXPECT_TRUE(error().contains("no value for \"净重\"; printed empty")) << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("w.pdf")), 1);
}
