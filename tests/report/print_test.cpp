// tessmark-print as production software runs it: values, rows files, outputs that appear whole
// or not at all, and barcodes that scan as exactly what was asked.
#include "print_tool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <csignal>
#include <sys/stat.h>

using namespace print_test;

TEST_F(PrintTool, OneLabelFromValuesToPngDecodes) {
    ASSERT_EQ(print(QStringList{"-o", path("one.png"), "--dpi", "300", "--verify",
                                test_support::packLabelPath(), "箱号=K2309A1-000777"} +
                    baseValues()),
              0)
        << error().toStdString();
    EXPECT_EQ(leftBehind(), QStringList{"one.png"});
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
    ASSERT_EQ(print({"-o", path("batch.pdf"), "--verify", "--rows", write("rows.csv", csv),
                     test_support::packLabelPath()}),
              0)
        << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("batch.pdf")), 26);
    EXPECT_EQ(leftBehind(), QStringList{"batch.pdf"});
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

// A number in a JSON line is the text the sender wrote; as a barcode it scans back exactly.
TEST_F(PrintTool, JsonNumbersScanBackWithEveryDigit) {
    const QStringList numbers = {"9007199254740993", "12345678901234567890",
                                 "1234567890123456789012345", "1.10"};
    QByteArray rows;
    for (const auto& n : numbers)
        rows += "{\"箱号\":" + n.toUtf8() + "}\n";
    ASSERT_EQ(print(QStringList{"-o", path("n.png"), "--rows", write("n.jsonl", rows),
                                test_support::packLabelPath()} +
                    baseValues()),
              0)
        << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    for (qsizetype i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(test_support::decodeBarcode(
                      path(QStringLiteral("n-%1.png").arg(i + 1, 5, 10, QChar(u'0'))), false),
                  numbers[i]);
}

TEST_F(PrintTool, BatchOfPngAndSvgFilesIsNumbered) {
    const QByteArray csv = kHeader + csvRow(1) + csvRow(2);
    ASSERT_EQ(
        print({"-o", path("l.png"), "--rows", write("r.csv", csv), test_support::packLabelPath()}),
        0)
        << error().toStdString();
    ASSERT_EQ(print({"-o", path("l.svg"), test_support::packLabelPath(), "箱号=X"}), 0);
    EXPECT_EQ(leftBehind(), (QStringList{"l-00001.png", "l-00002.png", "l.svg"}));
}

TEST_F(PrintTool, OutputsGetThePermissionsOfAnyNewFile) {
    ::umask(022);
    ASSERT_EQ(print({"-o", path("p.pdf"), test_support::packLabelPath(), "箱号=X"}), 0);
    EXPECT_EQ(QFile::permissions(path("p.pdf")), QFile::permissions(write("mine.txt", "x")));
}

// CSV as spreadsheets save it: every shape prints all its rows.
struct CsvShape {
    const char* name;
    QByteArray content;
    QStringList extraArgs;
};

class PrintCsvShapes : public PrintTool, public ::testing::WithParamInterface<CsvShape> {};

TEST_P(PrintCsvShapes, PrintEveryRow) {
    const CsvShape& c = GetParam();
    ASSERT_EQ(print(QStringList{"-o", path("s.pdf"), "--rows", write("s.csv", c.content)} +
                    c.extraArgs + QStringList{test_support::packLabelPath()}),
              0)
        << error().toStdString();
    EXPECT_FALSE(error().contains("no value")) << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("s.pdf")), 2);
}

QByteArray withDelimiter(char d, const char* ending = "\n") {
    QByteArray csv = kHeader + csvRow(1) + csvRow(2);
    csv.replace(',', d);
    csv.replace("\n", ending);
    return csv;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintCsvShapes,
    ::testing::Values(CsvShape{"SemicolonsTold", withDelimiter(';'), {}},
                      CsvShape{"TabsTold", withDelimiter('\t'), {}},
                      CsvShape{"SemicolonsGiven", withDelimiter(';'), {"--delimiter", ";"}},
                      CsvShape{"TabGiven", withDelimiter('\t'), {"--delimiter", "tab"}},
                      CsvShape{"CrOnlyEndings", withDelimiter(',', "\r"), {}},
                      CsvShape{"CrlfAndBom", "\xEF\xBB\xBF" + withDelimiter(',', "\r\n"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintTool, AMissingValuePrintsEmptyWithAWarning) {
    ASSERT_EQ(print({"-o", path("w.pdf"), test_support::packLabelPath(), "箱号=Z-1"}), 0);
    EXPECT_TRUE(error().contains("no value for \"净重\"; printed empty")) << error().toStdString();
    if (!test_support::haveTool(QStringLiteral("pdfinfo")))
        GTEST_SKIP() << "pdfinfo (poppler-utils) not installed";
    EXPECT_EQ(pdfPages(path("w.pdf")), 1);
}

// A bad row stops a batch of numbered files before any of them appears, and a file of the same
// name from an earlier run is left as it was.
TEST_F(PrintTool, BadRowThreeLeavesNoNumberedFile) {
    write("l-00001.png", "earlier run");
    const QByteArray csv = kHeader + csvRow(1) + csvRow(2) + csvRow(3, "abc") + csvRow(4);
    EXPECT_EQ(
        print({"-o", path("l.png"), "--rows", write("r.csv", csv), test_support::packLabelPath()}),
        1);
    EXPECT_TRUE(error().contains("row 3: ")) << error().toStdString();
    EXPECT_EQ(leftBehind(), QStringList());
    QFile old(path("l-00001.png"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "earlier run");
}

// A signal in the middle of a batch: the rows come through a pipe that stays open, so the run
// is surely still going when the signal arrives.
struct Interruption {
    const char* name;
    int signal;
    int exitCode;
    const char* output;
    qsizetype filesUnderWay; // temporary files that show the run is under way
    const char* message;
};

class PrintInterrupted : public PrintTool, public ::testing::WithParamInterface<Interruption> {};

TEST_P(PrintInterrupted, RemovesWhatItStarted) {
    const Interruption& c = GetParam();
    QProcess p;
    p.start(kTool, {"-o", path(c.output), "--rows", "/dev/stdin", test_support::packLabelPath()});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write(kHeader + csvRow(1) + csvRow(2));
    ASSERT_TRUE(p.waitForBytesWritten(10000));
    QDeadlineTimer deadline(60000);
    while (pendingFiles() < c.filesUnderWay && !deadline.hasExpired() &&
           p.state() == QProcess::Running)
        QThread::msleep(10);
    ASSERT_EQ(pendingFiles(), c.filesUnderWay) << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    EXPECT_TRUE(p.readAllStandardError().contains(c.message));
    EXPECT_EQ(leftBehind(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, PrintInterrupted,
                         ::testing::Values(Interruption{"PdfBySigterm", SIGTERM, 143, "b.pdf", 1,
                                                        "stopped by SIGTERM; nothing was written"},
                                           Interruption{"PngBatchBySigint", SIGINT, 130, "b.png", 2,
                                                        "stopped by SIGINT; nothing was written"}),
                         [](const auto& info) { return std::string(info.param.name); });

// "The pairs fill what a row leaves out": an empty CSV cell is left out, as a JSON null is.
TEST_F(PrintTool, APairFillsAnEmptyCellAsItFillsANull) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    const std::pair<const char*, QByteArray> rowsFiles[] = {
        {"rows.csv", "箱号,净重\n,23.5\n"},
        {"rows.jsonl", "{\"箱号\":null,\"净重\":23.5}\n"},
    };
    for (const auto& [name, content] : rowsFiles) {
        const QString out = path(QStringLiteral("%1.png").arg(QLatin1String(name)));
        ASSERT_EQ(print(QStringList{"-o", out, "--rows", write(QString::fromUtf8(name), content),
                                    test_support::packLabelPath(), "箱号=K2309A1-000009"} +
                        baseValues().mid(1)),
                  0)
            << name << ": " << error().toStdString();
        EXPECT_FALSE(error().contains("no value")) << name << ": " << error().toStdString();
        EXPECT_EQ(test_support::decodeBarcode(
                      path(QStringLiteral("%1-00001.png").arg(QLatin1String(name))), false),
                  "K2309A1-000009")
            << name;
    }
}

// A batch whose files cannot all be put in place: the ones moved are taken back and every
// older file of those names is as it was (a folder stands where the second file would go).
TEST_F(PrintTool, AFailedCommitPutsEveryOlderFileBack) {
    write("l-00001.png", "older one");
    write("l-00003.png", "older three");
    ASSERT_TRUE(QDir(dir.path()).mkdir("l-00002.png"));
    inputs << "l-00002.png";
    const QByteArray csv = kHeader + csvRow(1) + csvRow(2) + csvRow(3) + csvRow(4);
    EXPECT_EQ(
        print({"-o", path("l.png"), "--rows", write("r.csv", csv), test_support::packLabelPath()}),
        1);
    EXPECT_TRUE(error().contains("cannot write " + path("l-00002.png") +
                                 ": a folder of that name is in the way"))
        << error().toStdString();
    EXPECT_EQ(leftBehind(), QStringList());
    for (const auto& [name, content] :
         {std::pair{"l-00001.png", "older one"}, std::pair{"l-00003.png", "older three"}}) {
        QFile older(path(QString::fromLatin1(name)));
        ASSERT_TRUE(older.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(older.readAll(), content) << name;
    }
    EXPECT_TRUE(QFileInfo(path("l-00002.png")).isDir());
}

// A batch that succeeds replaces older files of its names.
TEST_F(PrintTool, ACommittedBatchReplacesOlderFiles) {
    write("l-00001.png", "older one");
    const QByteArray csv = kHeader + csvRow(1) + csvRow(2);
    ASSERT_EQ(
        print({"-o", path("l.png"), "--rows", write("r.csv", csv), test_support::packLabelPath()}),
        0)
        << error().toStdString();
    inputs.removeAll("l-00001.png");
    EXPECT_EQ(leftBehind(), (QStringList{"l-00001.png", "l-00002.png"}));
    QFile first(path("l-00001.png"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith("\x89PNG"));
}

// Light colours are refused only where one bit a dot would lose them (print_refusals_test):
// a PDF and a PNG in greys show them, and a label printer gets what leaves dots.
TEST_F(PrintTool, LightColoursShowWhereTheyCan) {
    QJsonObject t = baseTemplate();
    QJsonArray objects = t.value("objects").toArray();
    objects.append(QJsonObject{{"kind", "text"},
                               {"name", "浅字"},
                               {"text", "浅色"},
                               {"color", "#a0a0a0"},
                               {"size", 14},
                               {"x", 60},
                               {"y", 2},
                               {"width", 38},
                               {"height", 8}});
    t.insert("objects", objects);
    const QString light = write("light.json", QJsonDocument(t).toJson());
    const QStringList values = QStringList{"箱号=K-1"} + baseValues();
    EXPECT_EQ(print(QStringList{"-o", path("l.pdf"), light} + values), 0) << error().toStdString();
    ASSERT_EQ(print(QStringList{"-o", path("l.png"), "--dpi", "203", light} + values), 0)
        << error().toStdString();
    const QImage png(path("l.png"));
    EXPECT_EQ(png.format(), QImage::Format_Grayscale8) << "greys need more than one bit";
    const QRect box(int(60 / 25.4 * 203), int(2 / 25.4 * 203), int(38 / 25.4 * 203),
                    int(8 / 25.4 * 203));
    int grey = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            grey += qGray(png.pixel(x, y)) < 250;
    EXPECT_GT(grey, 50) << "the light text is in the PNG";

    // The lightest grey that leaves dots prints on a label printer.
    QJsonObject dark = objects.last().toObject();
    dark.insert("color", "#9f9f9f");
    objects.replace(objects.size() - 1, dark);
    t.insert("objects", objects);
    EXPECT_EQ(print(QStringList{"-o", path("l.zpl"), "--dpi", "203",
                                write("dark.json", QJsonDocument(t).toJson())} +
                    values),
              0)
        << error().toStdString();
}
