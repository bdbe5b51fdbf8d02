// What the designer control tells its user without being asked: objects that would be cut off
// at the label's edge, whether there is anything to paste, cell edits in the parameters table
// that end cleanly.
#include "../common/icon_ink.h"
#include "core/render.h"
#include "parameters_panel.h"
#include "property_panel.h"
#include "rig.h"
#include "viewer/page_view.h"
#include "viewer/print_viewer.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidgetAction>

using namespace tessreport;
using namespace tessreport::test;

namespace {

// A barcode that reaches 20 mm past the right edge of the 100 × 70 mm label, and a frame
// that lies on it.
Template oneOutside() {
    Template t;
    BarcodeData code;
    code.data = QStringLiteral("K2309");
    ReportObject bar = box(80, 10, 40, 20, QStringLiteral("箱号条码"));
    bar.data = code;
    t.objects = {bar, box(5, 40, 20, 20, QStringLiteral("框"))};
    return t;
}

// Whether the warning outline's orange is drawn within 3 px of `at`.
bool orangeNear(const QImage& shot, QPoint at) {
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = shot.pixelColor(at + QPoint(dx, dy));
            if (c.red() > 200 && c.green() > 80 && c.green() < 160 && c.blue() < 60)
                return true;
        }
    return false;
}

} // namespace

class FeedbackTest : public QObject {
    Q_OBJECT
private slots:
    void objectsOutsideTheLabelAreMarkedAndRefused() {
        Rig r(oneOutside());
        const auto ids = r.d->document()->ids();
        ObjectItem* bar = r.d->canvas()->item(ids[0]);
        ObjectItem* frame = r.d->canvas()->item(ids[1]);
        QVERIFY(bar->isOutsideLabel());
        QVERIFY(!frame->isOutsideLabel());
        QVERIFY2(r.d->outsideText().contains(QStringLiteral("1 个对象超出标签")) &&
                     r.d->outsideText().contains(QStringLiteral("箱号条码")),
                 qPrintable(r.d->outsideText()));

        // Outlined in orange on the canvas; the frame on the label is not.
        const QImage shot = r.vp()->grab().toImage();
        QVERIFY(orangeNear(shot, r.at(QPointF(80, 20))));
        QVERIFY(!orangeNear(shot, r.at(QPointF(5, 50))));

        // The property panel names the reason.
        r.d->document()->setSelection({ids[0]});
        QLabel* why = r.d->properties()->problemText();
        QVERIFY(why->isVisibleTo(r.d.get()));
        QVERIFY2(why->text().contains(QStringLiteral("20.00 mm past its right edge")),
                 qPrintable(why->text()));

        // The preview says why it would not print.
        r.d->pages()->setCurrentIndex(1);
        QVERIFY(!r.d->preview()->hasPage());
        QVERIFY2(r.d->preview()->message().contains(QStringLiteral("reaches outside")),
                 qPrintable(r.d->preview()->message()));
        r.d->pages()->setCurrentIndex(0);

        // Dragged onto the label, the mark goes while the mouse is still down.
        const QPoint from = r.at(QPointF(100, 20)), to = r.at(QPointF(70, 20));
        QTest::mousePress(r.vp(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 6; ++i) {
            const QPoint p = from + (to - from) * i / 6;
            QMouseEvent move(QEvent::MouseMove, p, r.vp()->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(r.vp(), &move);
        }
        QVERIFY(!bar->isOutsideLabel());
        QTest::mouseRelease(r.vp(), Qt::LeftButton, {}, to);
        QVERIFY(r.templ().objects[0].x + r.templ().objects[0].width <= 100);
        QCOMPARE(r.d->outsideText(), QString());
        QVERIFY(bar->problems().empty());

        // Undo brings it back outside, and the marks with it.
        r.d->action(QStringLiteral("undo"))->trigger();
        QVERIFY(bar->isOutsideLabel());
        QVERIFY(!r.d->outsideText().isEmpty());

        // The viewer shows the reason instead of a label, and writes nothing.
        PrintViewer viewer;
        viewer.resize(800, 600);
        viewer.AttachEngine(&r.engine);
        viewer.Activate();
        viewer.show();
        viewer.ShowPreview();
        QVERIFY(!viewer.pageView()->hasPage());
        QVERIFY2(viewer.pageView()->message().contains(QStringLiteral("barcode \"箱号条码\": "
                                                                      "reaches outside")),
                 qPrintable(viewer.pageView()->message()));
        QTemporaryDir dir;
        QString error;
        QVERIFY(!viewer.exportPdf(dir.filePath(QStringLiteral("label.pdf")), &error));
        QVERIFY2(error.contains(QStringLiteral("past its right edge")), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void pasteIsOfferedOnlyWhileTheClipboardHoldsObjects() {
        QClipboard* clip = QApplication::clipboard();
        clip->clear();
        Rig one(oneOutside());
        QAction* paste = one.d->action(QStringLiteral("paste"));
        QVERIFY(!paste->isEnabled());

        struct Case {
            const char* what;
            std::function<void()> fill;
            bool offered;
        };
        const Case cases[] = {
            {"plain text", [&] { clip->setText(QStringLiteral("K2309A1-000123")); }, false},
            {"objects copied in a designer",
             [&] {
                 one.d->document()->setSelection({one.d->document()->ids()[1]});
                 one.d->action(QStringLiteral("copy"))->trigger();
             },
             true},
            {"an image", [&] { clip->setImage(QImage(4, 4, QImage::Format_RGB32)); }, false},
            {"objects put there by hand",
             [&] {
                 auto* data = new QMimeData;
                 data->setData(QStringLiteral("application/x-tessmark-report-objects"),
                               one.text().toUtf8());
                 clip->setMimeData(data);
             },
             true},
            {"nothing", [&] { clip->clear(); }, false},
        };
        for (const Case& c : cases) {
            c.fill();
            QVERIFY2(paste->isEnabled() == c.offered, c.what);
            // A designer opened now agrees with the one that watched the change.
            Rig later(Template{});
            QVERIFY2(later.d->action(QStringLiteral("paste"))->isEnabled() == c.offered, c.what);
        }
    }

    // Every button of the toolbar and the toolbox shows an icon of the one bundled set, at
    // the one size, and no two show the same picture.
    void everyCommandShowsItsIcon() {
        Rig r(oneOutside());
        QHash<QByteArray, QString> seen;
        int buttons = 0;
        for (QToolBar* bar : r.d->findChildren<QToolBar*>()) {
            QCOMPARE(bar->iconSize(), QSize(22, 22));
            for (QToolButton* b : bar->findChildren<QToolButton*>()) {
                if (!b->isVisible() || b->objectName() == u"qt_toolbar_ext_button")
                    continue;
                const QString what =
                    b->defaultAction() ? b->defaultAction()->objectName() : b->text();
                QCOMPARE(b->iconSize(), QSize(22, 22));
                const QImage drawn = drawnIcon(b->icon(), b->iconSize());
                QVERIFY2(inkedPixels(drawn) > 10, qPrintable(what));
                const QByteArray key(reinterpret_cast<const char*>(drawn.constBits()),
                                     drawn.sizeInBytes());
                QVERIFY2(!seen.contains(key), qPrintable(what + u' ' + seen.value(key)));
                seen.insert(key, what);
                ++buttons;
            }
        }
        QVERIFY(buttons > 20);
    }

    void parameterCellEditsEndCleanly() {
        // The warning Qt prints when an editor is closed twice: the edit's end must not
        // disturb the view's editors.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
        Rig r(baseText());
        r.d->sidePanels()->setCurrentWidget(r.d->parameters());
        QTableWidget* table = r.d->parameters()->table();
        QVERIFY(table->rowCount() > 1);
        const int row = 1;
        const struct {
            int column;
            const char* typed;
            bool byEnter; // else committed by the host's ApplyPendingEdit
        } edits[] = {
            {ParametersPanel::SampleColumn, "K2309", true},
            {ParametersPanel::FormatColumn, "0", true},
            {ParametersPanel::NameColumn, "carton", true},
            {ParametersPanel::SampleColumn, "K2310", false},
            {ParametersPanel::FormatColumn, "00", false},
        };
        for (const auto& e : edits) {
            table->setFocus();
            table->setCurrentCell(row, e.column);
            table->editItem(table->item(row, e.column));
            QLineEdit* editor = nullptr;
            for (QLineEdit* w : table->viewport()->findChildren<QLineEdit*>())
                if (w->isVisible())
                    editor = w;
            QVERIFY2(editor, e.typed);
            editor->selectAll();
            QTest::keyClicks(editor, QLatin1String(e.typed));
            if (e.byEnter) {
                QTest::keyClick(editor, Qt::Key_Return);
                QTRY_VERIFY(!r.d->HasPendingEdit());
            } else {
                QVERIFY(r.d->HasPendingEdit());
                r.d->ApplyPendingEdit();
                QVERIFY(!r.d->HasPendingEdit());
            }
            QApplication::processEvents(); // the editor's deferred deletion
            QCOMPARE(table->item(row, e.column)->text(), QLatin1String(e.typed));
            QCOMPARE(table->currentColumn(), e.column);
        }
        const Parameter& p = r.templ().parameters[row];
        QCOMPARE(p.name, QStringLiteral("carton"));
        QCOMPARE(p.format, QStringLiteral("00"));
        QCOMPARE(p.sample, QStringLiteral("K2310"));
    }
};

int main(int argc, char** argv) {
    return runInScratchHome<FeedbackTest>(argc, argv);
}

#include "feedback_test.moc"
