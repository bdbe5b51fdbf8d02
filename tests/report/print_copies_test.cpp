// tessmark-print --copies-column with a template whose carton number comes from a counter: each
// row prints as many labels as its copies say, each with a number of its own; a bad quantity,
// or a value given for the counter's parameter, is refused before a number is taken or a file
// written. Counters of the test's own name, removed afterwards.
#include "sandbox.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

class PrintCopies : public ::testing::Test {
protected:
    void TearDown() override {
        admin.exec(QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'")
                       .arg(counter));
    }
    // A Code 128 of the carton number, so each PNG shows which number it got.
    QString writeTemplate() const {
        const QJsonObject t{
            {"format", "tessreport"},
            {"version", 1},
            {"label", QJsonObject{{"width", 60}, {"height", 30}}},
            {"parameters", QJsonArray{QJsonObject{{"name", "品名"}},
                                      QJsonObject{{"name", "箱号"},
                                                  {"counter", QJsonObject{{"name", counter},
                                                                          {"prefix", "C"},
                                                                          {"width", 6}}}}}},
            {"objects", QJsonArray{QJsonObject{{"kind", "barcode"},
                                               {"name", "箱号条码"},
                                               {"symbology", "code128"},
                                               {"data", "[#{箱号}#]"},
                                               {"x", 4},
                                               {"y", 4},
                                               {"width", 52},
                                               {"height", 20}}}}};
        return write("label.json", QJsonDocument(t).toJson());
    }
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    int print(const QStringList& args) {
        err.clear();
        return test_support::run(tool, args, nullptr, &err);
    }
    QStringList outputs() const {
        return QDir(dir.path()).entryList({QStringLiteral("out*")}, QDir::Files, QDir::Name);
    }
    qint64 next() {
        const QVariant v = admin.scalar(
            QStringLiteral("SELECT COALESCE(MAX(pc_next), 1) FROM smart_production.print_counter "
                           "WHERE pc_name = '%1'")
                .arg(counter));
        return v.toLongLong();
    }

    QString counter =
        QStringLiteral("test-copies-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    sandbox::Admin admin;
    QTemporaryDir dir;
    QByteArray err;
    const QString tool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");
};

TEST_F(PrintCopies, EachCopyGetsANumberOfItsOwn) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    const QString label = writeTemplate();
    const QString rows = write("rows.csv", "品名,份数\n棉纱,2\n涤纶,0\n混纺,1\n");
    ASSERT_EQ(
        print({"-o", dir.filePath("out.png"), "--rows", rows, "--copies-column", "份数", label}), 0)
        << err.toStdString();
    ASSERT_EQ(outputs(), QStringList({"out-00001.png", "out-00002.png", "out-00003.png"}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(test_support::decodeBarcode(dir.filePath(outputs()[i - 1]), false),
                  QStringLiteral("C%1").arg(i, 6, 10, QChar(u'0')));
    EXPECT_EQ(next(), 4);

    // The next job goes on from there; without --rows one label, one number.
    ASSERT_EQ(print({"-o", dir.filePath("single.png"), label, "品名=棉纱"}), 0)
        << err.toStdString();
    EXPECT_EQ(test_support::decodeBarcode(dir.filePath("single.png"), false), "C000004");
}

// An SSCC from the counter in a GS1-128: each copy scans as its own valid SSCC (the check
// digits here were worked out apart from the code).
TEST_F(PrintCopies, EachCopyScansAsItsOwnSscc) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    const QJsonObject t{
        {"format", "tessreport"},
        {"version", 1},
        {"label", QJsonObject{{"width", 110}, {"height", 40}}},
        {"parameters",
         QJsonArray{
             QJsonObject{{"name", "品名"}},
             QJsonObject{{"name", "SSCC"},
                         {"counter", QJsonObject{{"name", counter},
                                                 {"sscc", QJsonObject{{"extension", 3}}}}}}}},
        {"objects", QJsonArray{QJsonObject{{"kind", "barcode"},
                                           {"name", "SSCC条码"},
                                           {"symbology", "gs1-128"},
                                           {"data", "(00)[#{SSCC}#]"},
                                           {"x", 5},
                                           {"y", 5},
                                           {"width", 100},
                                           {"height", 30}}}}};
    const QString label = write("sscc.json", QJsonDocument(t).toJson());
    const QString rows = write("rows.csv", "品名,份数\n棉纱,2\n");
    qputenv("TESSMARK_GS1_COMPANY_PREFIX", "6901234");
    const int code = print({"-o", dir.filePath("out.png"), "--dpi", "203", "--verify", "--rows",
                            rows, "--copies-column", "份数", label});
    qunsetenv("TESSMARK_GS1_COMPANY_PREFIX");
    ASSERT_EQ(code, 0) << err.toStdString();
    ASSERT_EQ(outputs(), QStringList({"out-00001.png", "out-00002.png"}));
    const char* expected[] = {"00369012340000000017", "00369012340000000024"};
    for (int i = 0; i < 2; ++i) {
        QByteArray read;
        test_support::run(QStringLiteral("zbarimg"), {"-q", "--raw", dir.filePath(outputs()[i])},
                          &read);
        EXPECT_EQ(read.trimmed(), QByteArray(expected[i]));
    }
}

// Each refused before a number is taken or a file written; `code` is the exit status.
TEST_F(PrintCopies, RefusalsTakeNoNumberAndWriteNothing) {
    const QString label = writeTemplate();
    struct Case {
        const char* rows; // content of rows.csv; null: no --rows
        QStringList extra;
        int code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"品名,份数\n棉纱,2\n涤纶,-1\n",
         {"--copies-column", "份数"},
         1,
         "row 2: the copies column \"份数\" holds \"-1\", which is not a whole number 0 or more"},
        {"品名,份数\n棉纱,2\n涤纶,1.5\n", {"--copies-column", "份数"}, 1, "row 2"},
        {"品名,份数\n棉纱,\n", {"--copies-column", "份数"}, 1, "row 1: no value in the copies"},
        {"品名,份数\n棉纱,0\n", {"--copies-column", "份数"}, 1, "every row asks for 0 copies"},
        {"品名\n棉纱\n", {"--copies-column", "份数"}, 2, "no column \"份数\""},
        {"品名,箱号\n棉纱,C1\n", {}, 2, "\"箱号\" takes its value from a counter"},
        {nullptr, {"箱号=C000001"}, 2, "\"箱号\" takes its value from counter"},
        {nullptr, {"--copies-column", "份数"}, 2, "--copies-column names a column of --rows"},
    };
    for (const Case& c : cases) {
        QStringList args{"-o", dir.filePath("out.png"), label};
        if (c.rows)
            args << "--rows" << write("rows.csv", c.rows);
        args << c.extra;
        EXPECT_EQ(print(args), c.code) << c.says << ": " << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains(QString::fromUtf8(c.says)))
            << err.toStdString();
        EXPECT_EQ(outputs(), QStringList()) << c.says;
        EXPECT_EQ(next(), 1) << c.says;
    }
}

} // namespace
