// The windows with the real report component (the built plugin), not the stand-in: what the
// label designer hands the designer window is what gets stored, and what is stored loads again.
#include "app_fixture.h"
#include "counters.h"
#include "main_window.h"
#include "pack_label_designer.h"
#include "settings.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QWheelEvent>

using namespace tessmark;
using namespace fixture;

namespace {

qint32 storeBaseTemplate(const QString& name) {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("base template missing");
    return addTemplateWithContent(QStringLiteral("成品包装外标签"), name, f.readAll());
}

QString design(TfmPackLabelDesigner& d) {
    return d.designerControl()->GetEditedEngine()->GetTemplateText();
}

// Opens the cell's editor as a double click does; the editor shown.
QLineEdit* editCell(QTableWidget* table, int row, int column) {
    table->editItem(table->item(row, column));
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    qFatal("no cell editor");
}

// Selects the one object of that name, as a click in the object list does.
void selectObject(TfmPackLabelDesigner& d, const QString& name) {
    auto* list = control<QTreeWidget>(&d, "objectList");
    const auto found = list->findItems(name, Qt::MatchExactly);
    if (found.size() != 1)
        qFatal("no single object %s", qPrintable(name));
    list->setCurrentItem(found.first());
}

// Runs fn on the designer window that the next command opens and closes the window when fn
// left it open (a failed check returns early).
void driveDesigner(std::function<void(TfmPackLabelDesigner&)> fn) {
    whenDesignerReady([fn](TfmPackLabelDesigner& d) {
        fn(d);
        if (d.isVisible())
            d.done(QDialog::Rejected);
    });
}

} // namespace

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

    // Cancel asks after a change made in the label designer, and not once it is undone.
    void cancelAsksAfterADesignChange() {
        const qint32 id = storeBaseTemplate(QStringLiteral("取消"));
        MessageBoxes boxes;
        boxes.answers << message_box::Answer::No << message_box::Answer::No;
        TfmPackLabelDesigner d;
        QStringList seen;
        driveDesigner([&](TfmPackLabelDesigner& dd) {
            auto* cancel = control<QPushButton>(&dd, "bbtCancel");
            trigger(dd, "selectAll");
            trigger(dd, "delete");
            cancel->click();
            seen << (dd.isVisible() ? "open" : "closed");
            trigger(dd, "undo");
            // A value typed into a field is a change as well.
            auto* x = control<QWidget>(&dd, "x");
            x->setFocus();
            QTest::keyClick(x, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(x, QStringLiteral("7"));
            cancel->click();
            seen << (dd.isVisible() ? "open" : "closed");
            QTest::keyClick(x, Qt::Key_Escape);
            cancel->click();
            seen << (dd.isVisible() ? "open" : "closed");
        });
        QVERIFY(!d.EditTemplate(id));
        QCOMPARE(seen, (QStringList{"open", "open", "closed"}));
        QCOMPARE(boxes.texts, QStringList(2, QStringLiteral("放弃所做的修改？")));
    }

    // Enter and Esc typed into any field of the label designer stay there: Enter commits the
    // field, Esc takes back what was typed; neither presses the window's OK or Cancel.
    void enterAndEscStayInsideTheDesigner() {
        const qint32 id = storeBaseTemplate(QStringLiteral("键盘"));
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        driveDesigner([&](TfmPackLabelDesigner& dd) {
            dd.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dd));
            auto* side = control<QTabWidget>(&dd, "sidePanels");
            auto* canvas = control<QGraphicsView>(&dd, "canvas");
            // True when the window is still open after the key.
            const auto key = [&](QWidget* w, Qt::Key k) {
                w->setFocus();
                QTest::keyClick(w, k);
                return dd.isVisible();
            };
            // Nothing selected: Enter and Esc on the canvas.
            const QString original = design(dd);
            QVERIFY(key(canvas, Qt::Key_Return));
            QVERIFY(key(canvas, Qt::Key_Escape));
            QCOMPARE(design(dd), original);

            // Everything selected: Enter on the canvas with several objects selected does
            // nothing.
            trigger(dd, "selectAll");
            QVERIFY(key(canvas, Qt::Key_Return));
            QCOMPARE(design(dd), original);

            // Typed fields: Esc takes the typing back, Enter stores it.
            struct Typed {
                const char* field;
                int tab;            // side panel page: 0 properties, 1 label
                const char* object; // selected first, so its kind's fields show
            };
            for (const Typed& f :
                 {Typed{"name", 0, "筒数标题"}, Typed{"x", 0, "标题"}, Typed{"height", 0, "标题"},
                  Typed{"text.size", 0, "标题"}, Typed{"line.strokeWidth", 0, "标题线"},
                  Typed{"rect.cornerRadius", 0, "边框"}, Typed{"barcode.size", 0, "箱号条码"},
                  Typed{"label.width", 1, "标题"}, Typed{"label.marginTop", 1, "标题"}}) {
                selectObject(dd, QString::fromUtf8(f.object));
                side->setCurrentIndex(f.tab);
                auto* w = control<QWidget>(&dd, f.field);
                QVERIFY2(w->isVisible(), f.field);
                const QString before = design(dd);
                w->setFocus();
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, QStringLiteral("7"));
                QVERIFY(key(w, Qt::Key_Escape));
                QVERIFY2(design(dd) == before, f.field);
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, QStringLiteral("7"));
                QVERIFY(key(w, Qt::Key_Return));
                QVERIFY2(design(dd) != before, f.field);
                QVERIFY2(!dd.designerControl()->HasPendingEdit(), f.field);
            }
            // The grid step is no part of the design: Esc shows the step in force again.
            auto* grid = control<QAbstractSpinBox>(&dd, "gridStep");
            const QString step = grid->text();
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(grid, QStringLiteral("3"));
            QVERIFY(key(grid, Qt::Key_Escape));
            QCOMPARE(grid->text(), step);
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(grid, QStringLiteral("3"));
            QVERIFY(key(grid, Qt::Key_Return));
            QVERIFY(grid->text().startsWith(QStringLiteral("3.0")));

            // A text field: Esc takes the typing back, Enter is a line break.
            side->setCurrentIndex(0);
            auto* text = control<QPlainTextEdit>(&dd, "text.text");
            const QString before = design(dd);
            const QString shown = text->toPlainText();
            text->setFocus();
            QTest::keyClicks(text, QStringLiteral("X"));
            QVERIFY(key(text, Qt::Key_Escape));
            QCOMPARE(text->toPlainText(), shown);
            QCOMPARE(design(dd), before);
            QVERIFY(key(text, Qt::Key_Return));
            QVERIFY(text->toPlainText().contains(u'\n'));
            QVERIFY(key(text, Qt::Key_Escape));
            QCOMPARE(design(dd), before);

            // Fields without typing: check box, lists, the font and choice boxes.
            selectObject(dd, QStringLiteral("标题"));
            for (QWidget* w : std::initializer_list<QWidget*>{
                     control<QCheckBox>(&dd, "visible"), control<QComboBox>(&dd, "text.font"),
                     control<QComboBox>(&dd, "text.align"),
                     control<QTreeWidget>(&dd, "objectList")}) {
                QVERIFY(key(w, Qt::Key_Return));
                QVERIFY(key(w, Qt::Key_Escape));
            }
            QCOMPARE(design(dd), before);

            // The parameters table: Enter and Esc on a row, and in a cell being edited.
            side->setCurrentIndex(2);
            auto* table = control<QTableWidget>(&dd, "parameters.table");
            table->setCurrentCell(0, 2);
            QVERIFY(key(table, Qt::Key_Return));
            QVERIFY(key(table, Qt::Key_Escape));
            QLineEdit* cell = editCell(table, 0, 2);
            QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cell, QStringLiteral("0.0"));
            QVERIFY(key(cell, Qt::Key_Escape));
            QCOMPARE(design(dd), before);
            cell = editCell(table, 0, 2);
            QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cell, QStringLiteral("0.0"));
            QVERIFY(key(cell, Qt::Key_Return));
            QTRY_VERIFY(!dd.designerControl()->HasPendingEdit());
            QVERIFY(design(dd) != before);

            // The window's own inputs still answer Enter with OK. The label is 7 mm wide now,
            // so OK asks about the objects that cannot print: Yes.
            boxes.answers << message_box::Answer::Yes;
            auto* name = control<QLineEdit>(&dd, "edPTName");
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Return);
        });
        QVERIFY(d.EditTemplate(id));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("模板有 ")) &&
                     boxes.texts.first().endsWith(QStringLiteral("仍要保存吗？")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(stored(id)->pt_content.contains("\"x\": 7"));
    }

    // The wheel over a spin box or a choice nobody clicked changes nothing (it scrolls the
    // panel); a field with focus takes it.
    void wheelChangesOnlyAFocusedField() {
        const qint32 id = storeBaseTemplate(QStringLiteral("滚轮"));
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        driveDesigner([&](TfmPackLabelDesigner& dd) {
            dd.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dd));
            auto* side = control<QTabWidget>(&dd, "sidePanels");
            auto* canvas = control<QGraphicsView>(&dd, "canvas");
            const auto shown = [](QWidget* w) {
                if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
                    return s->text();
                return qobject_cast<QComboBox*>(w)->currentText();
            };
            const auto wheel = [](QWidget* w, int notches) {
                const QPointF at = QRectF(w->rect()).center();
                QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(w, &e);
            };
            struct Field {
                const char* name;
                int tab; // side panel page: 0 properties, 1 label
                const char* object;
            };
            const QString before = design(dd);
            for (const Field& f :
                 {Field{"x", 0, "标题"}, Field{"text.size", 0, "标题"},
                  Field{"text.align", 0, "标题"}, Field{"text.font", 0, "标题"},
                  Field{"rotation", 0, "标题"}, Field{"barcode.symbology", 0, "箱号条码"},
                  Field{"line.strokeWidth", 0, "标题线"}, Field{"label.width", 1, "标题"},
                  Field{"label.marginTop", 1, "标题"}}) {
                selectObject(dd, QString::fromUtf8(f.object));
                side->setCurrentIndex(f.tab);
                auto* w = control<QWidget>(&dd, f.name);
                QVERIFY2(w->isVisible(), f.name);
                // The wheel cannot give them focus either.
                QVERIFY2((w->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus, f.name);
                canvas->setFocus();
                const QString value = shown(w);
                wheel(w, 1);
                wheel(w, -3);
                QVERIFY2(!w->hasFocus(), f.name);
                QCOMPARE(shown(w), value);
                QVERIFY2(design(dd) == before, f.name);
            }
            // Clicked into, a field takes the wheel.
            selectObject(dd, QStringLiteral("标题"));
            side->setCurrentIndex(0);
            auto* x = control<QAbstractSpinBox>(&dd, "x");
            x->setFocus();
            const QString value = x->text();
            wheel(x, 1);
            QVERIFY(x->text() != value);
            QVERIFY(design(dd) != before);
        });
        d.EditTemplate(id);
        QVERIFY2(boxes.texts.isEmpty() ||
                     boxes.texts == QStringList{QStringLiteral("放弃所做的修改？")},
                 qPrintable(boxes.texts.join('|')));
    }

    // The parameters panel shows the next value of a bound parameter's counter as the template
    // database has it (an SSCC with the company prefix of the settings), and takes nothing.
    void designerPreviewsTheNextCounterValue() {
        const QString counter = QStringLiteral("test-preview-%1")
                                    .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QJsonObject t = QJsonDocument::fromJson(bytes).object();
        QJsonArray params = t.value("parameters").toArray();
        for (qsizetype i = 0; i < params.size(); ++i)
            if (params[i].toObject().value("name").toString() == QStringLiteral("箱号")) {
                QJsonObject p = params[i].toObject();
                p.insert("counter", QJsonObject{{"name", counter}, {"prefix", "C"}, {"width", 6}});
                params[i] = p;
            }
        params.append(QJsonObject{
            {"name", "SSCC"},
            {"counter", QJsonObject{{"name", counter}, {"sscc", QJsonObject{{"extension", 3}}}}}});
        t.insert("parameters", params);
        const qint32 id =
            addTemplateWithContent(QStringLiteral("成品包装外标签"), QStringLiteral("计数器预览"),
                                   QJsonDocument(t).toJson());
        asAdmin(QStringLiteral("INSERT INTO smart_production.print_counter (pc_name, pc_scope, "
                               "pc_next) VALUES ('%1', '', 42)")
                    .arg(counter));
        qputenv("TESSMARK_GS1_COMPANY_PREFIX", "6901234");
        const auto restore = qScopeGuard([&] {
            qunsetenv("TESSMARK_GS1_COMPANY_PREFIX");
            asAdmin(QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = "
                                   "'%1'")
                        .arg(counter));
        });

        TfmPackLabelDesigner d;
        bool checked = false;
        driveDesigner([&](TfmPackLabelDesigner& dd) {
            auto* table = control<QTableWidget>(&dd, "parameters.table");
            auto* preview = control<QLabel>(&dd, "parameters.counter.preview");
            const auto select = [&](const QString& name) {
                for (int row = 0; row < table->rowCount(); ++row)
                    if (table->item(row, 0)->text() == name)
                        table->setCurrentCell(row, 0);
            };
            select(QStringLiteral("箱号"));
            QTRY_COMPARE(preview->text(), QStringLiteral("C000042"));
            select(QStringLiteral("SSCC"));
            QTRY_COMPARE(preview->text(), QStringLiteral("369012340000000420"));
            checked = true;
        });
        d.EditTemplate(id);
        QVERIFY(checked);
        TSmartDB db(settings::load());
        QCOMPARE(peekCounter(db, {counter, {}, 0, false}, std::nullopt), 42);
    }

    // The viewer's print and export follow what the browser shows: a template that did not
    // load leaves nothing to print, not a blank label.
    void viewerPrintsOnlyAShownTemplate() {
        storeBaseTemplate(QStringLiteral("好模板"));
        addTemplateWithContent(QStringLiteral("成品包装外标签"), QStringLiteral("坏模板"),
                               "not a layout");
        w = openMainWindow({fakeProgramPath()});
        auto* list = child<QListWidget>("lbxTemplateList");
        const auto show = [&](const QString& name) {
            const auto found = list->findItems(name, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(found.first()).center());
        };
        const struct {
            const char* name;
            const char* title;
            bool printable;
        } steps[] = {{"坏模板", "<坏模板> 加载失败", false},
                     {"好模板", "好模板", true},
                     {"坏模板", "<坏模板> 加载失败", false}};
        for (const auto& s : steps) {
            show(QString::fromUtf8(s.name));
            QCOMPARE(title(), QString::fromUtf8(s.title));
            for (const char* id : {"print", "exportPdf", "exportPng", "zoomIn"})
                QVERIFY2(child<QAction>(id)->isEnabled() == s.printable, id);
            QVERIFY(child<QAction>("printSetup")->isEnabled());
        }
    }
};

TESSMARK_APP_TEST_MAIN(TestRealComponent)
#include "test_real_component.moc"
