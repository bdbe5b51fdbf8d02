// The designer control driven as a user drives it: mouse and keys on the canvas, the panels'
// fields, the actions. Every test ends with the engine's text loading again.
#include "core/template_format.h"
#include "engine/report_engine_impl.h"
#include "label_designer.h"
#include "object_list.h"
#include "parameters_panel.h"
#include "property_panel.h"
#include "rig.h"
#include "viewer/page_view.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <memory>

using namespace tessreport;
using namespace tessreport::test;

namespace {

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

        // A field: add a parameter on the parameters page, pick it from the field tool's menu
        // and click where it goes.
        QTest::mouseClick(r->d->parameters()->findChild<QWidget*>(QStringLiteral("parameters.add")),
                          Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QMenu* menu = r->d->action(QStringLiteral("toolField"))->menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().front()->trigger();
        QVERIFY(r->d->isToolArmed());
        r->click(QPointF(60, 60));
        QCOMPARE(edits::box(r->last()).topLeft(), QPointF(60, 60));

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

    // A tool, then a click (default size, top left at the click) or a drag (that box) on the
    // canvas, snapped as moves are; the keyboard and a double-clicked tool put the object in
    // view, each beside the last and never on top of another.
    void placesWhereClickedOrDragged() {
        Rig* r = make(Template());
        const auto count = [&] { return r->templ().objects.size(); };
        QTest::mouseClick(r->button("toolText"), Qt::LeftButton);
        QVERIFY(r->d->isToolArmed());
        r->click(QPointF(20.3, 30.2));
        QVERIFY(!r->d->isToolArmed());
        QCOMPARE(r->last().kind(), ObjectKind::Text);
        QCOMPARE(edits::box(r->last()), QRectF(20, 30, 30, 6));
        QCOMPARE(r->d->document()->selectedIndexes(), std::vector<int>{0});

        QTest::mouseClick(r->button("toolRectangle"), Qt::LeftButton);
        r->drag(QPointF(10, 40), QPointF(40.2, 55.1));
        QCOMPARE(r->last().kind(), ObjectKind::Rectangle);
        QCOMPARE(edits::box(r->last()), QRectF(10, 40, 30, 15));
        // Dragged up and left: the same box.
        QTest::mouseClick(r->button("toolEllipse"), Qt::LeftButton);
        r->drag(QPointF(90, 60), QPointF(80, 45));
        QCOMPARE(edits::box(r->last()), QRectF(80, 45, 10, 15));
        // A line follows the longer side of the drag.
        QTest::mouseClick(r->button("toolLine"), Qt::LeftButton);
        r->drag(QPointF(62, 10), QPointF(92, 11.3));
        QCOMPARE(edits::box(r->last()), QRectF(62, 10, 30, 0));
        QTest::mouseClick(r->button("toolLine"), Qt::LeftButton);
        r->drag(QPointF(96, 10), QPointF(97, 40));
        QCOMPARE(edits::box(r->last()), QRectF(96, 10, 0, 30));
        QCOMPARE(count(), 5u);

        // Esc puts the tool away: the next click selects, it adds nothing.
        QTest::mouseClick(r->button("toolBarcode"), Qt::LeftButton);
        QTest::keyClick(r->d->canvas(), Qt::Key_Escape);
        QVERIFY(!r->d->isToolArmed());
        QVERIFY(r->d->action(QStringLiteral("toolSelect"))->isChecked());
        r->click(QPointF(5, 5));
        QCOMPARE(count(), 5u);

        // In view, beside the last new object, never exactly on another.
        const QRectF view = r->d->canvas()->visibleLabelArea();
        std::vector<QPointF> placed;
        QTest::mouseDClick(r->button("toolBarcode"), Qt::LeftButton);
        QVERIFY(!r->d->isToolArmed());
        placed.push_back(edits::box(r->last()).topLeft());
        QTest::mouseDClick(r->button("toolBarcode"), Qt::LeftButton);
        placed.push_back(edits::box(r->last()).topLeft());
        r->d->canvas()->setFocus();
        QTest::keyClick(r->d->canvas(), Qt::Key_T);
        placed.push_back(edits::box(r->last()).topLeft());
        QCOMPARE(count(), 8u);
        QCOMPARE(r->last().kind(), ObjectKind::Text);
        QCOMPARE(placed[1], placed[0] + QPointF(5, 5));
        QCOMPARE(placed[2], placed[1] + QPointF(5, 5));
        for (const QPointF& p : placed)
            QVERIFY(view.contains(p));
        // With the last new object gone, the next starts in the middle again and steps past
        // the objects already there.
        r->d->action(QStringLiteral("delete"))->trigger();
        r->d->action(QStringLiteral("addBarcode"))->trigger();
        QCOMPARE(edits::box(r->last()).topLeft(), placed[1] + QPointF(5, 5));
        for (size_t i = 0; i + 1 < r->templ().objects.size(); ++i)
            QVERIFY(edits::box(r->templ().objects[i]).topLeft() != edits::box(r->last()).topLeft());
    }

    // A tool dragged off the toolbox and dropped on the canvas: the object's corner lands
    // where it was dropped (on the grid), and it is selected.
    void placesWhereAToolIsDropped() {
        Rig* r = make(Template());
        const auto drop = [&](ObjectKind kind, QPointF mm) {
            QMimeData mime;
            mime.setData(QLatin1String(kToolMimeType), QByteArray::number(int(kind)));
            const QPoint p = r->at(mm);
            QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(r->vp(), &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(r->vp(), &move);
            QVERIFY(move.isAccepted());
            QDropEvent dropped(p, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(r->vp(), &dropped);
            QVERIFY(dropped.isAccepted());
        };
        drop(ObjectKind::Text, QPointF(20.2, 30.1));
        QCOMPARE(r->templ().objects.size(), 1u);
        QCOMPARE(r->last().kind(), ObjectKind::Text);
        QCOMPARE(edits::box(r->last()).topLeft(), QPointF(20, 30));
        drop(ObjectKind::Barcode, QPointF(55, 12));
        QCOMPARE(r->last().kind(), ObjectKind::Barcode);
        QCOMPARE(edits::box(r->last()).topLeft(), QPointF(55, 12));
        QCOMPARE(r->d->document()->selectedIndexes(), std::vector<int>{1});
        QVERIFY(!r->d->isToolArmed());

        // Anything else dragged over the canvas is refused.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent enter(r->at(QPointF(40, 40)), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(r->vp(), &enter);
        QVERIFY(!enter.isAccepted());
        QCOMPARE(r->templ().objects.size(), 2u);
    }

    // A click where an unfilled frame has nothing drawn takes what lies under it; on its
    // outline, or where nothing else is, it takes the frame; a filled frame takes its clicks.
    void unfilledFrameLetsClicksThrough() {
        Template t;
        ReportObject text = edits::newObject(ObjectKind::Text, QPointF(20, 20));
        text.name = QStringLiteral("文字");
        ReportObject frame = box(5, 5, 80, 50, QStringLiteral("空框"));
        ReportObject ring = edits::newObject(ObjectKind::Ellipse, QPointF(60, 30));
        ring.width = 30;
        ring.height = 30;
        ring.name = QStringLiteral("空圆");
        t.objects = {text, frame, ring};
        Rig* r = make(t);
        const auto picked = [&](QPointF mm) {
            r->click(mm);
            const auto sel = r->d->document()->selectedIndexes();
            return sel.size() == 1 ? r->templ().objects[size_t(sel.front())].name : QString();
        };
        const struct {
            QPointF at;
            const char* name;
        } clicks[] = {
            {{25, 22}, "文字"},     // inside the frame, over the text
            {{40, 45}, "空框"},     // inside the frame, nothing under it
            {{5, 30}, "空框"},      // on the frame's left edge
            {{75, 60}, "空圆"},     // on the ring's outline (bottom)
            {{75, 45}, "空圆"},     // inside the ring: the topmost hollow shape under it
            {{61.5, 31.5}, "空框"}, // the ring's box corner, outside its outline
        };
        for (const auto& c : clicks)
            QCOMPARE(picked(c.at), QString::fromUtf8(c.name));

        // Filled, the frame is drawn everywhere inside: it takes the click.
        Template filled = r->templ();
        std::get<RectangleData>(filled.objects[1].data).fill = Qt::yellow;
        r->engine.setTemplate(filled);
        r->d->ReloadDesigner();
        QCOMPARE(picked(QPointF(25, 22)), QStringLiteral("空框"));
    }

    // Several objects selected: only what they share is shown, never one object's name or
    // section beside another's.
    void severalSelectedShowOnlyWhatTheyShare() {
        Template t = twoBoxes();
        ReportObject text = edits::newObject(ObjectKind::Text, QPointF(60, 10));
        text.name = QStringLiteral("T");
        t.objects.push_back(text);
        Rig* r = make(t);
        PropertyPanel* props = r->d->properties();
        const auto shown = [&](const char* key) { return props->editor(key)->isVisible(); };
        const auto select = [&](std::vector<int> indexes) {
            std::vector<ObjectId> ids;
            for (int i : indexes)
                ids.push_back(r->d->document()->ids()[size_t(i)]);
            r->d->document()->setSelection(ids);
            QApplication::processEvents();
        };
        const struct {
            std::vector<int> selected;
            bool name, rect, text;
        } cases[] = {
            {{2}, true, false, true},        // one text
            {{0}, true, true, false},        // one box
            {{0, 1}, false, true, false},    // two boxes: the box section, no name
            {{2, 0}, false, false, false},   // a text and a box: position and size only
            {{0, 1, 2}, false, false, false} // all
        };
        for (const auto& c : cases) {
            select(c.selected);
            QVERIFY(shown("x"));
            QCOMPARE(shown("name"), c.name);
            QCOMPARE(shown("rect.strokeWidth"), c.rect);
            QCOMPARE(shown("text.size"), c.text);
        }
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

    // A value applies as it is typed and the canvas follows; the field's edit is one undo
    // step until Enter or leaving the field; Esc takes the whole edit back.
    void propertyEditsApplyAsTyped() {
        Rig* r = make(twoBoxes());
        QUndoStack* stack = r->d->document()->undoStack();
        r->click(QPointF(15, 15));
        const ObjectId a = r->d->document()->selection().front();
        auto* x = qobject_cast<QDoubleSpinBox*>(r->d->properties()->editor(QStringLiteral("x")));
        QVERIFY(x && x->isVisible());
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("12"));
        QCOMPARE(r->obj("A").x, 12.0);
        QCOMPARE(r->d->canvas()->item(a)->pos().x(), 12.0);
        QTest::keyClicks(x, QStringLiteral("."));
        QCOMPARE(x->text(), QStringLiteral("12.")); // not rewritten while typed
        QTest::keyClicks(x, QStringLiteral("5"));
        QCOMPARE(r->obj("A").x, 12.5);
        QVERIFY(r->d->HasPendingEdit());
        QCOMPARE(stack->count(), 1);
        QTest::keyClick(x, Qt::Key_Return);
        QVERIFY(!r->d->HasPendingEdit());
        QCOMPARE(stack->count(), 1);
        // The next edit of the field is a step of its own; undo goes back edit by edit.
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("33"));
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(r->obj("A").x, 33.0);
        QCOMPARE(stack->count(), 2);
        stack->undo();
        QCOMPARE(r->obj("A").x, 12.5);
        QCOMPARE(x->value(), 12.5);
        stack->undo();
        QCOMPARE(r->obj("A").x, 10.0);
        // Esc: the object is back where it was and no step is left.
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("40"));
        QCOMPARE(r->obj("A").x, 40.0);
        QTest::keyClick(x, Qt::Key_Escape);
        QCOMPARE(r->obj("A").x, 10.0);
        QCOMPARE(x->value(), 10.0);
        QVERIFY(!r->d->HasPendingEdit());
        QCOMPARE(stack->count(), 0);

        // A name and a label size: the same, each keystroke shown, one step.
        auto* name = qobject_cast<QLineEdit*>(r->d->properties()->editor(QStringLiteral("name")));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Box"));
        QCOMPARE(r->obj("Box").x, 10.0);
        auto* width = r->d->findChild<QDoubleSpinBox*>(QStringLiteral("label.width"));
        width->setFocus(); // leaving the name ends its edit
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("120"));
        QCOMPARE(r->templ().label.width, 120.0);
        QVERIFY(r->d->HasPendingEdit());
        r->d->ApplyPendingEdit();
        QCOMPARE(stack->count(), 2);
        stack->undo();
        QCOMPARE(r->templ().label.width, 100.0);
        QCOMPARE(width->value(), 100.0);

        // Several objects: a kind's property goes to each object of that kind.
        r->d->action(QStringLiteral("selectAll"))->trigger();
        auto* stroke =
            qobject_cast<QDoubleSpinBox*>(r->d->properties()->editor("rect.strokeWidth"));
        stroke->setValue(1.2);
        QCOMPARE(r->obj("Box").as<RectangleData>()->strokeWidth, 1.2);
        QCOMPARE(r->obj("B").as<RectangleData>()->strokeWidth, 1.2);
        QCOMPARE(stack->count(), 2);
    }

    // "插入字段" beside a barcode's data and a text's text binds them to a parameter; the
    // preview prints the parameter's sample there.
    void bindsTextAndBarcodeToAParameter() {
        Template t;
        t.parameters = {
            {QStringLiteral("箱号"), ParameterType::Text, {}, QStringLiteral("K2309A1-000123"), {}},
            {QStringLiteral("净重"),
             ParameterType::Float,
             QStringLiteral("#,##0.00"),
             QStringLiteral("1234.5"),
             {}}};
        ReportObject code = edits::newObject(ObjectKind::Barcode, QPointF(10, 10));
        code.width = 70;
        code.height = 20;
        code.name = QStringLiteral("条码1");
        ReportObject label = edits::newObject(ObjectKind::Text, QPointF(10, 40));
        label.as<TextData>()->text = QStringLiteral("净重：");
        label.name = QStringLiteral("文本1");
        t.objects = {code, label};
        Rig* r = make(t);
        QUndoStack* stack = r->d->document()->undoStack();
        const auto pick = [&](const char* button, const QString& parameter) {
            auto* b = r->d->findChild<QToolButton*>(QLatin1String(button));
            QVERIFY(b && b->isVisible());
            emit b->menu()->aboutToShow();
            QStringList names;
            for (QAction* a : b->menu()->actions())
                names << a->text();
            QCOMPARE(names, (QStringList{QStringLiteral("箱号"), QStringLiteral("净重")}));
            b->menu()->actions().at(int(names.indexOf(parameter)))->trigger();
        };
        // A barcode just picked: the field replaces its data.
        r->click(QPointF(30, 20));
        pick("barcode.data.field", QStringLiteral("箱号"));
        QCOMPARE(r->obj(QStringLiteral("条码1")).as<BarcodeData>()->data,
                 QStringLiteral("[#{箱号}#]"));
        QCOMPARE(stack->count(), 1);
        QVERIFY(!r->d->HasPendingEdit());
        // A text: the field goes where the cursor is.
        r->click(QPointF(20, 43));
        auto* text =
            qobject_cast<QPlainTextEdit*>(r->d->properties()->editor(QStringLiteral("text.text")));
        text->moveCursor(QTextCursor::End);
        pick("text.text.field", QStringLiteral("净重"));
        QCOMPARE(r->obj(QStringLiteral("文本1")).as<TextData>()->text,
                 QStringLiteral("净重：[#{净重}#]"));
        QCOMPARE(stack->count(), 2);

        r->d->pages()->setCurrentIndex(1);
        const Page* page = r->d->preview()->shownPage();
        QVERIFY(page);
        QStringList printed;
        for (const auto& drawing : page->drawings)
            for (const Primitive& part : drawing->parts) {
                if (auto* bars = std::get_if<PrimBars>(&part))
                    for (const BarcodeText& t : bars->shape.texts)
                        printed << t.text;
                if (auto* words = std::get_if<PrimText>(&part))
                    for (const TextLine& line : words->lines)
                        printed << line.text;
            }
        QVERIFY2(printed.contains(QStringLiteral("K2309A1-000123")), qPrintable(printed.join('|')));
        QVERIFY2(printed.contains(QStringLiteral("净重：1,234.50")), qPrintable(printed.join('|')));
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
    return runInScratchHome<DesignerTest>(argc, argv);
}

#include "control_test.moc"
