// tessmark-print --batch: the template store chooses the template for a batch item. Every case
// adds its own templates, in groups and under a batch number of its own, and removes them (with
// the history rows their removal leaves) afterwards.
#include "sandbox.h"
#include "smart_db.h"
#include "support.h"

#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

// The pack label with the batch number in its barcode, so a PNG shows which value was printed.
QByteArray batchBarcodeLabel() {
    QByteArray bytes = test_support::packLabelBytes();
    const QByteArray from = QStringLiteral("\"data\": \"[#{箱号}#]\"").toUtf8();
    EXPECT_TRUE(bytes.contains(from));
    return bytes.replace(from, QStringLiteral("\"data\": \"[#{完整批号}#]\"").toUtf8());
}

struct Row {
    const char* name;
    const char* applyTo; // "@ITEM" stands for the case's batch item
    bool visible = true;
    const char* group = ""; // suffix of the case's group
};

struct BatchCase {
    const char* title;
    std::vector<Row> rows;
    const char* group = "";         // --group: suffix of the case's group
    const char* chosen = nullptr;   // template expected, else exit 2 naming `named`
    std::vector<const char*> named; // templates the refusal names
    const char* says = "";          // part of the message
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.title;
}

class BatchFixture {
public:
    BatchFixture()
        : tag(QUuid::createUuid().toString(QUuid::Id128).left(12))
        , item(QStringLiteral("T%1-A1@Z").arg(tag)) {}
    ~BatchFixture() { admin.removeTemplates(ids); }
    QString group(const char* suffix) const {
        return QStringLiteral("test-batch-%1%2").arg(tag, QString::fromUtf8(suffix));
    }
    QString name(const char* suffix) const {
        return QStringLiteral("test-batch-%1-%2").arg(tag, QString::fromUtf8(suffix));
    }
    qint32 add(const Row& r) {
        QString applyTo = QString::fromUtf8(r.applyTo);
        applyTo.replace(QStringLiteral("@ITEM"), item);
        const qint32 id = db.AddTemplate(group(r.group), name(r.name), batchBarcodeLabel(), applyTo,
                                         r.visible, false);
        EXPECT_GT(id, 0);
        ids << QString::number(id);
        return id;
    }
    int print(const QStringList& args, QByteArray* err) {
        QByteArray out;
        const int code = test_support::run(tool, args, &out, err);
        EXPECT_TRUE(out.isEmpty()) << "stdout: " << out.toStdString();
        return code;
    }

    QString tag;
    QString item;
    QStringList ids;
    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
    QTemporaryDir dir;
    const QString tool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");
};

class PrintByBatch : public ::testing::TestWithParam<BatchCase>, public BatchFixture {};

TEST_P(PrintByBatch, ChoosesOrRefusesNamingTheTemplates) {
    const BatchCase& c = GetParam();
    for (const Row& r : c.rows)
        add(r);
    const QString pdf = dir.filePath(QStringLiteral("batch.pdf"));
    QByteArray err;
    const int code =
        print({"-o", pdf, "--batch", item, "--group", group(c.group), "箱号=B-0001"}, &err);
    const QString message = QString::fromUtf8(err);
    if (c.chosen) {
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_TRUE(message.contains(
            QStringLiteral("printed with template \"%1/%2\"").arg(group(c.group), name(c.chosen))))
            << err.toStdString();
    } else {
        EXPECT_EQ(code, 2) << err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        for (const char* n : c.named)
            EXPECT_TRUE(message.contains(name(n))) << n << ": " << err.toStdString();
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << err.toStdString();
    // Only the templates named: no other of the case's templates appears in the message.
    for (const Row& r : c.rows) {
        const bool expected = (c.chosen && std::strcmp(r.name, c.chosen) == 0) ||
                              std::any_of(c.named.begin(), c.named.end(), [&](const char* n) {
                                  return std::strcmp(n, r.name) == 0;
                              });
        if (!expected) {
            EXPECT_FALSE(message.contains(name(r.name) + u'"')) << r.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintByBatch,
    ::testing::Values(BatchCase{"ExplicitWinsOverAnyBatch",
                                {{"explicit", "X1@S,@ITEM"}, {"any", ""}},
                                "",
                                "explicit",
                                {},
                                "lists batch item"},
                      BatchCase{"AnyBatchWhenNoneLists",
                                {{"any", ""}, {"other", "X1@Z"}},
                                "",
                                "any",
                                {},
                                "applies to any batch"},
                      BatchCase{"TwoExplicitAreRefused",
                                {{"one", "@ITEM"}, {"two", "@ITEM"}, {"any", ""}},
                                "",
                                nullptr,
                                {"one", "two"},
                                "more than one"},
                      BatchCase{"TwoAnyBatchAreRefused",
                                {{"one", ""}, {"two", ""}},
                                "",
                                nullptr,
                                {"one", "two"},
                                "more than one"},
                      BatchCase{"NoneApplies",
                                {{"other", "X1@Z"}, {"hidden", "@ITEM", false}},
                                "",
                                nullptr,
                                {},
                                "No production-visible template"},
                      BatchCase{"GroupNarrows",
                                {{"a", "@ITEM", true, "a"}, {"b", "@ITEM", true, "b"}},
                                "b",
                                "b",
                                {},
                                "lists batch item"}));

class PrintByBatchValues : public ::testing::Test, public BatchFixture {};

// The batch number the label prints comes from the batch item unless the values give it.
TEST_F(PrintByBatchValues, BatchNumberIsFilledUnlessGiven) {
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    add({"explicit", "@ITEM"});
    const QString batch = item.section(u'@', 0, 0);
    const QString png = dir.filePath(QStringLiteral("batch.png"));
    QByteArray err;
    ASSERT_EQ(print({"-o", png, "--batch", item, "--group", group(""), "箱号=B-0001"}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(test_support::decodeBarcode(png, false), batch);

    ASSERT_EQ(print({"-o", png, "--batch", item, "--group", group(""), "完整批号=GIVEN-1"}, &err),
              0)
        << err.toStdString();
    EXPECT_EQ(test_support::decodeBarcode(png, false), QStringLiteral("GIVEN-1"));
}

TEST_F(PrintByBatchValues, CommandLineMistakesAreUsageErrors) {
    const QString pdf = dir.filePath(QStringLiteral("x.pdf"));
    struct Case {
        QStringList args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"-o", pdf, "--batch", item, "label.json"}, "not taken with it"},
        {{"-o", pdf, "--group", "g", "label.json"}, "--group narrows --batch"},
        {{"-o", pdf, "--batch", "K2309-A1@Q"}, "K2309-A1@Q"},
        {{"-o", pdf, "--batch", "@Z"}, "no batch number"},
    };
    for (const Case& c : cases) {
        QByteArray err;
        EXPECT_EQ(print(c.args, &err), 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

} // namespace
