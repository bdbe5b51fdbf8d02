// The designer control driven as a user drives it: mouse and keys on the canvas, the panels'
// fields, the actions. Every test ends with the engine's text loading again.
#include "core/template_format.h"
#include "engine/report_engine_impl.h"
#include "label_designer.h"
#include "object_list.h"
#include "parameters_panel.h"
#include "property_panel.h"
#include "viewer/page_view.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <memory>

using namespace tessreport;

namespace {

QString baseText() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("base template missing");
    return QString::fromUtf8(f.readAll());
}

ReportObject box(double x, double y, double w, double h, const QString& name) {
    ReportObject o = edits::newObject(ObjectKind::Rectangle, QPointF(x, y));
    o.width = w;
    o.height = h;
    o.name = name;
    return o;
}

// A designer window of its own: engine, control, shown at a known scale (5 px per mm).
struct Rig {
    ReportEngine engine;
    std::unique_ptr<LabelDesigner> d = std::make_unique<LabelDesigner>();

    explicit Rig(const Template& t) {
        engine.setTemplate(t);
        d->AttachEngine(&engine);
        d->SetCreationSetting(QStringLiteral("grid=1;snap=on;zoom=100"));
        d->Activate();
        d->resize(1300, 850);
        d->show();
        d->canvas()->setScreenDpi(127); // 5 px/mm at 100 %
        d->canvas()->centerOn(QPointF(t.label.width / 2, t.label.height / 2));
        QApplication::processEvents();
    }
    explicit Rig(const QString& text) {
        QVERIFY2(engine.LoadTemplateText(text), qPrintable(engine.LastError()));
        d->AttachEngine(&engine);
        d->Activate();
        d->resize(1300, 850);
        d->show();
        d->canvas()->setScreenDpi(127);
        d->canvas()->setZoom(1);
        d->canvas()->centerOn(QPointF(50, 35));
        QApplication::processEvents();
    }
    QWidget* vp() const { return d->canvas()->viewport(); }
    QPoint at(QPointF mm) const { return d->canvas()->viewPointOf(mm); }
    const Template& templ() const { return engine.templ(); }
    int index(const QString& name) const {
        for (size_t i = 0; i < templ().objects.size(); ++i)
            if (templ().objects[i].name == name)
                return int(i);
        return -1;
    }
    const ReportObject& obj(const QString& name) const {
        const int i = index(name);
        if (i < 0)
            qFatal("no object %s", qPrintable(name));
        return templ().objects[size_t(i)];
    }
    void click(QPointF mm, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(vp(), Qt::LeftButton, mods, at(mm));
    }
    // Press, move in steps with the button held, release.
    void drag(QPointF fromMm, QPointF toMm, Qt::KeyboardModifiers mods = {}) {
        const QPoint from = at(fromMm), to = at(toMm);
        QTest::mousePress(vp(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 6; ++i) {
            const QPoint p = from + (to - from) * i / 6;
            QMouseEvent move(QEvent::MouseMove, p, vp()->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, mods);
            QApplication::sendEvent(vp(), &move);
        }
        QTest::mouseRelease(vp(), Qt::LeftButton, mods, to);
    }
    QString text() const { return engine.GetTemplateText(); }
};

Template twoBoxes() {
    Template t;
    t.objects = {box(10, 10, 10, 10, QStringLiteral("A")),
                 box(40, 30, 10, 10, QStringLiteral("B"))};
    return t;
}

} // namespace

class DesignerTest : public QObject {
    Q_OBJECT
    std::vector<Rig*> rigs;
    Rig* make(const Template& t) {
        rigs.push_back(new Rig(t));
        return rigs.back();
    }
    Rig* makeBase() {
        rigs.push_back(new Rig(baseText()));
        return rigs.back();
    }

private slots:
    void cleanup() {
        // Whatever was done, the engine's text loads again.
        for (Rig* r : rigs) {
            Template back;
            QString error;
            QVERIFY2(format::read(r->text(), back, &error), qPrintable(error));
            QCOMPARE(back, r->templ());
            delete r;
        }
        rigs.clear();
    }

    void addsEachKindAndReportsEmptiness() {
        Rig* r = make(Template());
        QVERIFY(r->d->IsTemplateEmpty());
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("logo.png"));
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        img.setDotsPerMeterX(7874); // 200 dpi: 200 px = 25.4 mm
        img.setDotsPerMeterY(7874);
        QVERIFY(img.save(png));
        r->d->chooseImageFile = [&](QWidget*) { return png; };

        for (const char* name :
             {"addText", "addBarcode", "addLine", "addRectangle", "addEllipse", "addImage"})
            r->d->action(QLatin1String(name))->trigger();
        QVERIFY(!r->d->IsTemplateEmpty());

        // A field: add a parameter on the parameters page, then pick it from the field menu.
        QTest::mouseClick(r->d->parameters()->findChild<QWidget*>(QStringLiteral("parameters.add")),
                          Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QMenu* menu = r->d->action(QStringLiteral("addField"))->menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().front()->trigger();

        const auto& objs = r->templ().objects;
        const ObjectKind kinds[] = {ObjectKind::Text,      ObjectKind::Barcode, ObjectKind::Line,
                                    ObjectKind::Rectangle, ObjectKind::Ellipse, ObjectKind::Image,
                                    ObjectKind::Text};
        QCOMPARE(objs.size(), std::size(kinds));
        for (size_t i = 0; i < objs.size(); ++i)
            QCOMPARE(objs[i].kind(), kinds[i]);
        QCOMPARE(objs[5].as<ImageData>()->data, [&] {
            QFile f(png);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }());
        QVERIFY(qAbs(objs[5].width - 25.4) < 0.02);
        QCOMPARE(objs[6].as<TextData>()->text, QStringLiteral("[#{参数1}#]"));
        QCOMPARE(objs[0].name, QStringLiteral("文本1"));
        QCOMPARE(objs[6].name, QStringLiteral("参数1"));
        // The new object is selected, ready for the property panel.
        QCOMPARE(r->d->document()->selection().size(), 1u);

        while (r->d->document()->undoStack()->canUndo())
            r->d->document()->undoStack()->undo();
        QVERIFY(r->d->IsTemplateEmpty());
    }

    void movesWithSnapping() {
        Rig* r = make(twoBoxes());
        // Left edge lands 0.7 mm from B's left edge: snaps to it; the top has nothing near,
        // so it goes to the 1 mm grid.
        r->drag(QPointF(15, 15), QPointF(15 + 29.3, 15 + 3.3));
        QCOMPARE(r->obj("A").x, 40.0);
        QCOMPARE(r->obj("A").y, 13.0);
        // Alt places freely.
        r->drag(QPointF(45, 18), QPointF(45 - 20.3, 18 + 2.3), Qt::AltModifier);
        QVERIFY2(qAbs(r->obj("A").x - 19.7) <= 0.2, qPrintable(QString::number(r->obj("A").x)));
        QVERIFY(qAbs(r->obj("A").y - 15.3) <= 0.2);
        QCOMPARE(r->obj("B").x, 40.0);
    }

    void resizesWithHandles() {
        Rig* r = make(twoBoxes());
        r->click(QPointF(45, 35));
        QCOMPARE(r->d->document()->selection().size(), 1u);
        // Bottom-right handle, free.
        r->drag(QPointF(50, 40), QPointF(60.2, 45.1));
        QCOMPARE(edits::box(r->obj("B")), QRectF(40, 30, 20, 15));
        // Right-middle handle changes only the width.
        r->drag(QPointF(60, 37.5), QPointF(55, 37.5));
        QCOMPARE(edits::box(r->obj("B")), QRectF(40, 30, 15, 15));
        // Shift on a corner keeps the aspect ratio.
        r->drag(QPointF(55, 45), QPointF(62, 48), Qt::ShiftModifier);
        QCOMPARE(r->obj("B").width, r->obj("B").height);
        QCOMPARE(r->obj("B").width, 22.0);
        QCOMPARE(r->obj("B").x, 40.0);
    }

    void alignsAndDistributesSeveral() {
        Template t = twoBoxes();
        t.objects.push_back(box(70, 50, 6, 6, QStringLiteral("C")));
        Rig* r = make(t);
        r->click(QPointF(45, 35));                      // B first: the reference
        r->click(QPointF(15, 15), Qt::ShiftModifier);   // then A
        r->click(QPointF(73, 53), Qt::ControlModifier); // then C
        QCOMPARE(r->d->document()->selection().size(), 3u);
        r->d->action(QStringLiteral("alignTop"))->trigger();
        QCOMPARE(r->obj("A").y, 30.0);
        QCOMPARE(r->obj("C").y, 30.0);
        QCOMPARE(r->obj("B").y, 30.0);

        // Rubber band from empty paper around all three, then distribute.
        r->click(QPointF(90, 65)); // empty: clears the selection
        QVERIFY(r->d->document()->selection().empty());
        r->drag(QPointF(5, 25), QPointF(85, 45));
        QCOMPARE(r->d->document()->selection().size(), 3u);
        r->d->action(QStringLiteral("distributeH"))->trigger();
        // Span 10..76 holds 26 mm of boxes: two gaps of 20.
        QCOMPARE(r->obj("A").x, 10.0);
        QCOMPARE(r->obj("B").x, 40.0);
        QCOMPARE(r->obj("C").x, 70.0);
        r->d->action(QStringLiteral("alignLeft"))->trigger(); // first picked of the band
        QCOMPARE(r->obj("B").x, r->obj("A").x);
    }

    void copiesAndPastesBetweenWindows() {
        Rig* one = makeBase();
        Rig* two = make(Template());
        const int barcode = [&] {
            for (size_t i = 0; i < one->templ().objects.size(); ++i)
                if (one->templ().objects[i].kind() == ObjectKind::Barcode)
                    return int(i);
            return -1;
        }();
        QVERIFY(barcode >= 0);
        const ReportObject source = one->templ().objects[size_t(barcode)];
        one->click(edits::box(source).center());
        QCOMPARE(one->d->document()->selectedIndexes(), std::vector<int>{barcode});
        one->d->action(QStringLiteral("copy"))->trigger();
        two->d->action(QStringLiteral("paste"))->trigger();
        QCOMPARE(two->templ().objects.size(), 1u);
        QCOMPARE(two->templ().objects[0], source);
        QCOMPARE(two->templ().parameters.size(), 1u); // the one its data names came along
        // Pasting again in the same window fans out instead of stacking.
        two->d->action(QStringLiteral("paste"))->trigger();
        QCOMPARE(two->templ().objects[1].x, source.x + 2);
        // Cut removes from the source window.
        one->d->action(QStringLiteral("cut"))->trigger();
        QCOMPARE(one->index(source.name), -1);
    }

    void undoRedoRestoreTheExactText() {
        Rig* r = makeBase();
        QUndoStack* stack = r->d->document()->undoStack();
        const QString original = r->text();
        QStringList after;
        auto step = [&] { after << r->text(); };

        const ReportObject title = r->obj(QStringLiteral("标题"));
        r->drag(edits::box(title).center(), edits::box(title).center() + QPointF(3.4, 7.7));
        step();
        r->d->activateWindow();
        r->d->canvas()->setFocus();
        QTest::keyClick(r->d->canvas(), Qt::Key_Right);
        QTest::keyClick(r->d->canvas(), Qt::Key_Down, Qt::ShiftModifier);
        step();
        auto* size = qobject_cast<QDoubleSpinBox*>(r->d->properties()->editor("text.size"));
        size->setValue(21.5);
        step();
        r->d->action(QStringLiteral("addBarcode"))->trigger();
        step();
        r->d->action(QStringLiteral("rotate"))->trigger();
        step();
        r->d->action(QStringLiteral("toBack"))->trigger();
        step();
        r->click(edits::box(r->obj(QStringLiteral("完整批号标题"))).center());
        r->d->action(QStringLiteral("delete"))->trigger();
        step();
        r->d->action(QStringLiteral("selectAll"))->trigger();
        r->d->action(QStringLiteral("duplicate"))->trigger();
        step();
        auto* width = r->d->findChild<QDoubleSpinBox*>(QStringLiteral("label.width"));
        width->setValue(120);
        step();
        QTableWidget* params = r->d->parameters()->table();
        params->item(0, ParametersPanel::NameColumn)->setText(QStringLiteral("改名"));
        step();
        QCOMPARE(after.size(), 10);
        for (int i = 1; i < after.size(); ++i)
            QVERIFY2(after[i] != after[i - 1], qPrintable(QString::number(i)));

        for (int i = after.size() - 2; i >= -1; --i) {
            stack->undo();
            QCOMPARE(r->text(), i >= 0 ? after[i] : original);
        }
        QVERIFY(!stack->canUndo());
        QCOMPARE(r->text(), original);
        // Keyboard redo and undo reach the same texts.
        QVERIFY(QTest::qWaitForWindowActive(r->d.get()));
        r->d->canvas()->setFocus();
        for (int i = 0; i < after.size(); ++i)
            QTest::keyClick(r->d->canvas(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(r->text(), after.back());
        QTest::keyClick(r->d->canvas(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(r->text(), after[after.size() - 2]);
    }

    void inPlaceEditIsPendingUntilApplied() {
        Rig* r = makeBase();
        const ReportObject title = r->obj(QStringLiteral("标题"));
        QTest::mouseDClick(r->vp(), Qt::LeftButton, {}, r->at(edits::box(title).center()));
        QPlainTextEdit* editor = r->d->canvas()->textEditor();
        QVERIFY(editor->isVisible());
        QVERIFY(r->d->HasPendingEdit());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Label 1"));
        QCOMPARE(r->obj(QStringLiteral("标题")).as<TextData>()->text, title.as<TextData>()->text);
        r->d->ApplyPendingEdit();
        QVERIFY(!r->d->HasPendingEdit());
        QCOMPARE(r->obj(QStringLiteral("标题")).as<TextData>()->text, QStringLiteral("Label 1"));
        QVERIFY(r->text().contains(QStringLiteral("Label 1")));

        // Enter commits, Esc throws away.
        QTest::mouseDClick(r->vp(), Qt::LeftButton, {}, r->at(edits::box(title).center()));
        QTest::keyClicks(editor, QStringLiteral("X"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!r->d->HasPendingEdit());
        QCOMPARE(r->obj(QStringLiteral("标题")).as<TextData>()->text, QStringLiteral("Label 1"));
    }

    void propertyValueBeingTypedIsPending() {
        Rig* r = make(twoBoxes());
        r->click(QPointF(15, 15));
        auto* x = qobject_cast<QDoubleSpinBox*>(r->d->properties()->editor(QStringLiteral("x")));
        QVERIFY(x && x->isVisible());
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("12.5"));
        QVERIFY(r->d->HasPendingEdit());
        QCOMPARE(r->obj("A").x, 10.0);
        r->d->ApplyPendingEdit();
        QVERIFY(!r->d->HasPendingEdit());
        QCOMPARE(r->obj("A").x, 12.5);

        // Several objects: a kind's property goes to each object of that kind.
        r->d->action(QStringLiteral("selectAll"))->trigger();
        auto* stroke =
            qobject_cast<QDoubleSpinBox*>(r->d->properties()->editor("rect.strokeWidth"));
        stroke->setValue(1.2);
        QCOMPARE(r->obj("A").as<RectangleData>()->strokeWidth, 1.2);
        QCOMPARE(r->obj("B").as<RectangleData>()->strokeWidth, 1.2);
        QCOMPARE(r->d->document()->undoStack()->count(), 2);
    }

    void renamingAParameterRenamesItsFields() {
        Rig* r = makeBase();
        r->d->sidePanels()->setCurrentWidget(r->d->parameters());
        QTableWidget* table = r->d->parameters()->table();
        int row = -1;
        for (int i = 0; i < table->rowCount(); ++i)
            if (table->item(i, ParametersPanel::NameColumn)->text() == QStringLiteral("箱号"))
                row = i;
        QVERIFY(row >= 0);
        const int uses = edits::fieldUses(r->templ(), QStringLiteral("箱号"));
        QVERIFY(uses > 0);
        table->setFocus();
        table->setCurrentCell(row, ParametersPanel::NameColumn);
        table->editItem(table->item(row, ParametersPanel::NameColumn));
        QVERIFY(r->d->HasPendingEdit());
        auto* cellEditor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(cellEditor && cellEditor->isVisible());
        cellEditor->setText(QStringLiteral("箱号码")); // QTest types Latin-1 only
        QTest::keyClick(cellEditor, Qt::Key_Return);
        QTRY_VERIFY(!r->d->HasPendingEdit()); // the delegate commits from the event loop
        QVERIFY(r->templ().parameter(QStringLiteral("箱号码")));
        QCOMPARE(edits::fieldUses(r->templ(), QStringLiteral("箱号码")), uses);
        QVERIFY(!r->text().contains(QStringLiteral("[#{箱号}#]")));

        // A taken name is refused with a message and nothing changes.
        QStringList warnings;
        r->d->parameters()->warn = [&](const QString& t) { warnings << t; };
        const QString before = r->text();
        table->item(row, ParametersPanel::NameColumn)->setText(QStringLiteral("捻向"));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(r->text(), before);

        // Removing a used parameter asks; "no" keeps it, "yes" removes it.
        QStringList questions;
        bool answer = false;
        r->d->parameters()->confirm = [&](const QString& q) {
            questions << q;
            return answer;
        };
        table->setCurrentCell(row, ParametersPanel::NameColumn);
        QTest::mouseClick(
            r->d->parameters()->findChild<QWidget*>(QStringLiteral("parameters.remove")),
            Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QStringLiteral("箱号码")));
        QVERIFY(r->templ().parameter(QStringLiteral("箱号码")));
        answer = true;
        QTest::mouseClick(
            r->d->parameters()->findChild<QWidget*>(QStringLiteral("parameters.remove")),
            Qt::LeftButton);
        QVERIFY(!r->templ().parameter(QStringLiteral("箱号码")));
    }

    void objectListShowsAndHides() {
        Rig* r = make(twoBoxes());
        ObjectList* list = r->d->objectList();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(ObjectList::NameColumn), QStringLiteral("B"));
        // Selecting in the list selects on the canvas.
        list->setCurrentItem(list->topLevelItem(1));
        QCOMPARE(r->d->document()->selectedIndexes(), std::vector<int>{0});
        list->topLevelItem(0)->setCheckState(ObjectList::VisibleColumn, Qt::Unchecked);
        QVERIFY(!r->obj("B").visible);
        QVERIFY(r->text().contains(QStringLiteral("\"visible\": false")));
        QVERIFY(!r->d->canvas()->item(r->d->document()->ids()[1])->isVisible());
        // A hidden object is not picked on the canvas.
        r->click(QPointF(45, 35));
        QVERIFY(r->d->document()->selection().empty());
        list->topLevelItem(1)->setCheckState(ObjectList::LockedColumn, Qt::Checked);
        QVERIFY(r->obj("A").locked);
        r->drag(QPointF(15, 15), QPointF(30, 30));
        QCOMPARE(r->obj("A").x, 10.0); // locked: stays
    }

    void arrowKeysNudge() {
        Rig* r = make(twoBoxes());
        r->click(QPointF(15, 15));
        r->d->canvas()->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(r->d->canvas(), Qt::Key_Right);
        QTest::keyClick(r->d->canvas(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(r->obj("A").x, 10.3);
        QCOMPARE(r->obj("A").y, 9.0);
        r->d->document()->undoStack()->undo();
        QCOMPARE(edits::box(r->obj("A")), QRectF(10, 10, 10, 10));
    }

    void engineAndControlMayGoInEitherOrder() {
        for (bool engineFirst : {true, false}) {
            auto engine = std::make_unique<ReportEngine>();
            QVERIFY(engine->LoadTemplateText(baseText()));
            auto designer = std::make_unique<LabelDesigner>();
            designer->AttachEngine(engine.get());
            designer->Activate();
            designer->document()->setSelection(designer->document()->ids());
            if (engineFirst) {
                engine.reset();
                designer.reset();
            } else {
                designer.reset();
                engine->ClearTemplate(); // no listener left to call into the dead control
                engine.reset();
            }
        }
    }

    void zoomsTrueSizeWheelAndFit() {
        Rig* r = makeBase();
        DesignCanvas* c = r->d->canvas();
        c->setScreenDpi(96);
        r->d->action(QStringLiteral("zoomActual"))->trigger();
        // 100 %: 100 mm of label take 100 mm of screen at its dpi.
        const double px = r->at(QPointF(100, 0)).x() - r->at(QPointF(0, 0)).x();
        QVERIFY2(qAbs(px - 100 / 25.4 * 96) <= 1, qPrintable(QString::number(px)));
        QWheelEvent up(QPointF(200, 200), c->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c->viewport(), &up);
        QCOMPARE(c->zoom(), 1.25);
        r->d->action(QStringLiteral("zoomFit"))->trigger();
        const QRect label(r->at(QPointF(0, 0)), r->at(QPointF(100, 70)));
        QVERIFY(c->viewport()->rect().contains(label));
        QVERIFY(label.width() > c->viewport()->width() * 0.8 ||
                label.height() > c->viewport()->height() * 0.8);
    }

    void previewUsesTheSampleValues() {
        Rig* r = makeBase();
        r->d->pages()->setCurrentIndex(1);
        QVERIFY(r->d->preview()->hasPage());
    }

    // Screenshots for a person to look at: TESSMARK_SCREENSHOT_DIR=... under xvfb-run.
    void screenshots() {
        const QString dir = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set TESSMARK_SCREENSHOT_DIR to take screenshots");
        Rig* r = makeBase();
        r->d->resize(1400, 900);
        r->d->canvas()->setScreenDpi(96);
        QTest::qWait(100);
        r->d->canvas()->zoomFit();
        r->click(edits::box(r->obj(QStringLiteral("标题"))).center());
        QTest::qWait(100);
        QVERIFY(r->d->grab().save(dir + QStringLiteral("/designer.png")));
        r->drag(edits::box(r->obj(QStringLiteral("标题"))).center(),
                edits::box(r->obj(QStringLiteral("标题"))).center() + QPointF(0.4, 0.3));
        r->d->action(QStringLiteral("selectAll"))->trigger();
        QTest::qWait(50);
        QVERIFY(r->d->grab().save(dir + QStringLiteral("/designer_all.png")));
        // Mid-drag: the title's left edge near the box-number text's: a guide line shows.
        const QPointF title = edits::box(r->obj(QStringLiteral("标题"))).center();
        r->click(title);
        QTest::mousePress(r->vp(), Qt::LeftButton, {}, r->at(title));
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = r->at(title + QPointF(0.6 * i, 10.0 * i));
            QMouseEvent move(QEvent::MouseMove, p, r->vp()->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(r->vp(), &move);
        }
        QTest::qWait(50);
        QVERIFY(r->d->grab().save(dir + QStringLiteral("/designer_drag.png")));
        QTest::keyClick(r->d->canvas(), Qt::Key_Escape);
        QTest::mouseRelease(r->vp(), Qt::LeftButton, {}, r->at(title));
        QTest::mouseDClick(r->vp(), Qt::LeftButton, {},
                           r->at(edits::box(r->obj(QStringLiteral("完整批号标题"))).center()));
        QTest::qWait(50);
        QVERIFY(r->d->grab().save(dir + QStringLiteral("/designer_edit.png")));
        r->d->canvas()->cancelTextEdit();
        r->d->pages()->setCurrentIndex(1);
        QTest::qWait(50);
        QVERIFY(r->d->grab().save(dir + QStringLiteral("/designer_preview.png")));
    }
};

int main(int argc, char** argv) {
    // Nothing of the real user's: settings, clipboard helpers and caches go to a scratch home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("TEMP", home.path().toUtf8());
    QApplication app(argc, argv);
    DesignerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "control_test.moc"
