// The main window's "按批号查找" box against the sandbox: the template production would print a
// batch item with, and why, by the rule the command line follows.
#include "app_fixture.h"
#include "fake_report.h"
#include "main_window.h"
#include "report_source.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tessmark;
using namespace fixture;

class TestBatchLookup : public QObject {
    Q_OBJECT

    FakeComponent component;
    std::unique_ptr<TfmMain> w;

    template <typename T> T* child(const char* name) { return control<T>(w.get(), name); }
    QString lookUp(const QString& text) {
        auto* edit = child<QLineEdit>("edBatchLookup");
        edit->clear();
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        auto* answer = child<QLabel>("lbBatchLookup");
        return answer->isVisible() ? answer->text() : QString();
    }

private slots:
    void initTestCase() { report_source::setOverride(&component); }
    void cleanupTestCase() { report_source::setOverride(nullptr); }
    // The answers depend on every production-visible template of the store, so each row starts
    // from an empty store whatever other tests left in it (through the administrator: the
    // program's account is not what decides which rows may go).
    void init() { asAdmin(QStringLiteral("DELETE FROM print_template")); }
    void cleanup() {
        w.reset();
        clearTemplates();
    }

    void answersWhichTemplateAndWhy_data() {
        QTest::addColumn<int>("anyBatch"); // production-visible templates for any batch
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("shown"); // the template 显示该模板 goes to; empty: no button
        const QStringList explicitOne{QStringLiteral("生产打印将使用模板 \"纱线/显式\""),
                                      QStringLiteral("应用列表中有批号 K2309-A1@Z"),
                                      QStringLiteral("完整批号 = K2309-A1，捻向 = Z")};
        QTest::newRow("listed beats any batch") << 1 << "K2309-A1@Z" << explicitOne << "显式";
        QTest::newRow("listed, no any-batch template")
            << 0 << "K2309-A1@Z" << explicitOne << "显式";
        QTest::newRow("listed, two any-batch templates")
            << 2 << "K2309-A1@Z" << explicitOne << "显式";
        QTest::newRow("not listed: the any-batch template")
            << 1 << "K7777-Q@S"
            << QStringList{QStringLiteral("生产打印将使用模板 \"纱线/任意\""),
                           QStringLiteral("适用于任意批号"),
                           QStringLiteral("完整批号 = K7777-Q，捻向 = S")}
            << "任意";
        QTest::newRow("listed only by a template production does not see")
            << 1 << "K2309-E5@Z" << QStringList{QStringLiteral("生产打印将使用模板 \"纱线/任意\"")}
            << "任意";
        QTest::newRow("listed twice")
            << 1 << "K2309-B2@S"
            << QStringList{QStringLiteral("生产打印会被拒绝"), QStringLiteral("\"纱线/双一\""),
                           QStringLiteral("\"纱线/双二\""),
                           QStringLiteral("请只在其中一个模板中保留它")}
            << "";
        QTest::newRow("not listed, two any-batch templates")
            << 2 << "K7777-Q@S"
            << QStringList{QStringLiteral("生产打印会被拒绝"), QStringLiteral("\"纱线/任意\""),
                           QStringLiteral("\"纱线/任意二\"")}
            << "";
        QTest::newRow("none applies")
            << 0 << "K7777-Q@无"
            << QStringList{QStringLiteral("没有适用于批号 K7777-Q@无 的生产可见模板")} << "";
        QTest::newRow("no twist") << 1 << "K2309-A1" << QStringList{QStringLiteral("缺少捻向")}
                                  << "";
        QTest::newRow("unknown twist")
            << 1 << "K2309-A1@X" << QStringList{QStringLiteral("捻向“X”不是 S、Z、无 之一")} << "";
        QTest::newRow("no batch number")
            << 1 << "@Z" << QStringList{QStringLiteral("缺少批号")} << "";
    }
    void answersWhichTemplateAndWhy() {
        QFETCH(int, anyBatch);
        QFETCH(QString, typed);
        QFETCH(QStringList, said);
        QFETCH(QString, shown);
        // The template shown at the start is in another group, so going to the answer shows.
        addTemplate(QStringLiteral("A"), QStringLiteral("起始"), QStringLiteral("X1@S"), false);
        addTemplate(QStringLiteral("纱线"), QStringLiteral("显式"), QStringLiteral("K2309-A1@Z"));
        addTemplate(QStringLiteral("纱线"), QStringLiteral("双一"), QStringLiteral("K2309-B2@S"));
        addTemplate(QStringLiteral("纱线"), QStringLiteral("双二"),
                    QStringLiteral("K2309-B2@S,K2309-C3@无"));
        addTemplate(QStringLiteral("纱线"), QStringLiteral("隐藏"), QStringLiteral("K2309-E5@Z"),
                    false);
        // Not production-visible and for any batch: never a candidate.
        addTemplate(QStringLiteral("纱线"), QStringLiteral("隐藏任意"), QString(), false);
        if (anyBatch >= 1)
            addTemplate(QStringLiteral("纱线"), QStringLiteral("任意"), QString());
        if (anyBatch >= 2)
            addTemplate(QStringLiteral("纱线"), QStringLiteral("任意二"), QString());
        // The store holds this row's templates and nothing else production could pick.
        QStringList visible;
        {
            TSmartDB db;
            TemplateList list;
            db.LoadVisibleTemplateList(list);
            for (const PrintTemplate& t : list)
                visible << t.pt_group + u'/' + t.pt_name;
        }
        visible.sort();
        QStringList expected{QStringLiteral("纱线/显式"), QStringLiteral("纱线/双一"),
                             QStringLiteral("纱线/双二")};
        if (anyBatch >= 1)
            expected << QStringLiteral("纱线/任意");
        if (anyBatch >= 2)
            expected << QStringLiteral("纱线/任意二");
        expected.sort();
        QCOMPARE(visible, expected);
        w = openMainWindow(QStringList{fakeProgramPath()});
        QCOMPARE(child<QLabel>("lbPTName")->text(), QStringLiteral("起始"));

        const QString answer = lookUp(typed);
        for (const QString& part : said)
            QVERIFY2(answer.contains(part), qPrintable(answer + QStringLiteral("\n≠ ") + part));
        auto* go = child<QPushButton>("sbtBatchLookupShow");
        QCOMPARE(go->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QTest::mouseClick(go, Qt::LeftButton);
            QTRY_COMPARE(child<QLabel>("lbPTName")->text(), shown);
        }
        // An answer goes with the text it was given for.
        QTest::keyClick(child<QLineEdit>("edBatchLookup"), Qt::Key_Backspace);
        QVERIFY(!child<QLabel>("lbBatchLookup")->isVisible());
        QVERIFY(!go->isVisible());
    }
};

TESSMARK_APP_TEST_MAIN(TestBatchLookup)
#include "test_batch_lookup.moc"
