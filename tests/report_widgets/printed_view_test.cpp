// The label as the printer prints it, beside the preview in the viewer and the designer: the
// dots shown are the ones a label printer of that resolution gets.
#include "core/raster.h"
#include "edit_ops.h"
#include "rig.h"
#include "viewer/page_view.h"
#include "viewer/print_viewer.h"
#include "viewer/printed_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <cmath>

using namespace tessreport;
using namespace tessreport::test;

namespace {

// A small label with what 1 bit changes: a thin line, small text and a barcode.
Template smallLabel(const QColor& textColour = Qt::black) {
    Template t;
    t.label.width = 40;
    t.label.height = 20;
    ReportObject line = edits::newObject(ObjectKind::Line, QPointF(2, 2));
    line.name = QStringLiteral("细线");
    line.width = 36;
    line.height = 0;
    line.as<LineData>()->strokeWidth = 0.1;
    t.objects.push_back(line);
    ReportObject text = edits::newObject(ObjectKind::Text, QPointF(2, 4));
    text.name = QStringLiteral("批号");
    text.width = 36;
    text.height = 5;
    text.as<TextData>()->text = QStringLiteral("批号 K2309-A1");
    text.as<TextData>()->fontSize = 6;
    text.as<TextData>()->color = textColour;
    t.objects.push_back(text);
    ReportObject code = edits::newObject(ObjectKind::Barcode, QPointF(2, 10));
    code.name = QStringLiteral("条码");
    code.width = 36;
    code.height = 9;
    code.as<BarcodeData>()->data = QStringLiteral("K2309A1");
    code.as<BarcodeData>()->showText = false;
    t.objects.push_back(code);
    return t;
}

// What a raw label printer of `dpi` gets.
QImage printerDots(const Template& t, int dpi) {
    const Layout layout(t, LayoutOptions{double(dpi), OneBit::All});
    return rasterizeMono(layout.page(sampleValues(t)), dpi).image();
}

void choose(PrintedView* v, int dpi) {
    QComboBox* box = v->resolutions();
    const int i = box->findText(QStringLiteral("%1 dpi").arg(dpi));
    QVERIFY(i >= 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
}

} // namespace

class PrintedViewTest : public QObject {
    Q_OBJECT
private slots:
    void dotsAreThePrintersDots_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("203") << 203;
        QTest::newRow("300") << 300;
        QTest::newRow("600") << 600;
    }
    void dotsAreThePrintersDots() {
        QFETCH(int, dpi);
        const Template t = smallLabel();
        PrintedView v;
        v.showLabel(t, sampleValues(t));
        choose(&v, dpi);
        QCOMPARE(v.dpi(), dpi);
        QVERIFY2(v.message().isEmpty(), qPrintable(v.message()));
        QCOMPARE(v.dots().size(),
                 QSize(int(std::lround(40 * dpi / 25.4)), int(std::lround(20 * dpi / 25.4))));
        QVERIFY(v.dots() == printerDots(t, dpi));
        // Shown at the preview's size: 5 pixels a millimetre.
        v.setZoom(5);
        const QPixmap shown = v.findChild<QLabel*>(QStringLiteral("printedDots"))->pixmap();
        QCOMPARE(shown.size(), QSize(200, 100));
    }

    // A colour the printer's dots lose is the reason shown, never an empty label.
    void lightTextShowsTheReason() {
        const Template t = smallLabel(QColor(0xe0, 0xe0, 0xe0));
        PrintedView v;
        v.showLabel(t, sampleValues(t));
        choose(&v, 203);
        QVERIFY(v.dots().isNull());
        QVERIFY2(v.message().startsWith(QStringLiteral("无法按 203 dpi 打印：")),
                 qPrintable(v.message()));
        QVERIFY2(v.message().contains(QStringLiteral("批号")), qPrintable(v.message()));
    }

    // The viewer's 并排显示打印效果 shows the dots beside the preview, at its zoom.
    void viewerShowsThemBesideThePreview() {
        ReportEngine engine;
        engine.setTemplate(smallLabel());
        PrintViewer viewer;
        viewer.AttachEngine(&engine);
        viewer.SetupViewerCommands();
        viewer.resize(900, 500);
        viewer.show();
        viewer.ShowPreview();
        QApplication::processEvents();
        PrintedView* printed = viewer.printedView();
        QVERIFY(!printed->isVisible());
        auto* toggle = viewer.findChild<QCheckBox*>(QStringLiteral("showPrinted"));
        QVERIFY(toggle && toggle->isVisible());
        toggle->click();
        QVERIFY(printed->isVisible());
        // In the same splitter as the preview, after it.
        auto* split = qobject_cast<QSplitter*>(printed->parentWidget());
        QVERIFY(split);
        QCOMPARE(split->indexOf(printed), 1);
        QVERIFY(split->widget(0)->isAncestorOf(viewer.pageView()));
        QVERIFY(printed->dots() == printerDots(engine.templ(), printed->dpi()));
        const QLabel* dots = printed->findChild<QLabel*>(QStringLiteral("printedDots"));
        // The dots' width is whole dots, so the two sizes may differ by a pixel.
        QTRY_VERIFY(std::abs(dots->pixmap().width() - 40 * viewer.pageView()->zoom()) <= 1);
        // A template changed meanwhile is shown as it now prints.
        Template wider = smallLabel();
        wider.label.width = 60;
        engine.setTemplate(wider);
        viewer.ShowPreview();
        QVERIFY(printed->dots() == printerDots(wider, printed->dpi()));
        toggle->click();
        QVERIFY(!printed->isVisible());
    }

    // The designer's preview page has it too, and it follows the edits.
    void designerShowsThemOnThePreviewPage() {
        Rig r(smallLabel());
        r.d->pages()->setCurrentIndex(1);
        auto* show = r.d->findChild<QCheckBox*>(QStringLiteral("showPrinted"));
        QVERIFY(show);
        show->click();
        PrintedView* printed = r.d->printedPreview();
        QVERIFY(printed->isVisible());
        QVERIFY(printed->dots() == printerDots(r.templ(), printed->dpi()));
        Template taller = r.templ();
        taller.label.height = 30;
        QVERIFY(r.d->document()->commitTemplate(taller, QStringLiteral("标签高度")));
        QVERIFY(printed->dots() == printerDots(taller, printed->dpi()));
        show->click();
        QVERIFY(!printed->isVisible());
    }
};

QTEST_MAIN(PrintedViewTest)
#include "printed_view_test.moc"
