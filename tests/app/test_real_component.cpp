// The windows with the real report component (the built plugin), not the stand-in: what the
// label designer hands the designer window is what gets stored, and what is stored loads again.
#include "app_fixture.h"
#include "main_window.h"
#include "pack_label_designer.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace fixture;

class TestRealComponent : public QObject {
    Q_OBJECT

    std::unique_ptr<TfmMain> w;

    template <typename T> T* child(const char* name) { return control<T>(w.get(), name); }
    QString title() { return child<QLabel>("lbPTName")->text(); }
    static void trigger(TfmPackLabelDesigner& d, const char* action) {
        control<QAction>(&d, action)->trigger();
    }

private slots:
    void initTestCase() {
        qputenv("TESSMARK_REPORT_COMPONENT", TESSMARK_BINARY_DIR "/bin/libtessreport.so");
    }
    void init() { clearTemplates(); }
    void cleanup() { w.reset(); }

    void copyEditAndEmptyDesignThroughTheLabelDesigner() {
        w = openMainWindow({fakeProgramPath()});
        QCOMPARE(title(), QStringLiteral("外单基础模板"));

        // Copy: the label designer's text is stored and the browser shows it again.
        whenDesignerReady(
            [](TfmPackLabelDesigner& d) { d.findChild<QPushButton*>("bbtOK")->click(); });
        child<QToolButton>("sbtCopyPT")->click();
        const auto copy = storedByName(QStringLiteral("外单基础模板副本"));
        QVERIFY(copy);
        QVERIFY(copy->pt_content.contains("\"format\": \"tessreport\""));
        QCOMPARE(title(), QStringLiteral("外单基础模板副本")); // it loaded, no load failure

        // Edit: an emptied design is refused, undo brings it back, a rename is stored.
        MessageBoxes boxes;
        whenDesignerReady([](TfmPackLabelDesigner& d) {
            trigger(d, "selectAll");
            trigger(d, "delete");
            d.findChild<QPushButton*>("bbtOK")->click();
            QVERIFY(d.isVisible());
            trigger(d, "undo");
            d.findChild<QLineEdit*>("edPTName")->setText(QStringLiteral("出口标签"));
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtEditPT")->click();
        QVERIFY(boxes.texts.contains(QStringLiteral("模板是空的，无需保存")));
        const auto edited = stored(copy->pt_id);
        QVERIFY(edited);
        QCOMPARE(edited->pt_name, QStringLiteral("出口标签"));
        QCOMPARE(edited->pt_content, copy->pt_content);
        QCOMPARE(title(), QStringLiteral("出口标签"));
    }
};

TESSMARK_APP_TEST_MAIN(TestRealComponent)
#include "test_real_component.moc"
