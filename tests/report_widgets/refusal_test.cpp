// Templates that cannot print exactly: the viewer shows the reason instead of a label and
// writes nothing; the designer opens them, outlines each such object with its reason in the
// property panel, and its preview says why. Nothing aborts.
#include "core/render.h"
#include "engine/report_engine_impl.h"
#include "label_designer.h"
#include "property_panel.h"
#include "rig.h"
#include "viewer/page_view.h"
#include "viewer/print_viewer.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace tessreport;

namespace {

ReportObject object(const QString& name, double x, double y, double w, double h, ObjectData d) {
    ReportObject o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.data = std::move(d);
    return o;
}

// One object of each kind of problem, and two that print.
Template unprintable() {
    Template t;
    t.parameters = {
        {QStringLiteral("箱号"), ParameterType::Text, {}, QStringLiteral("K2309-A1"), {}}};
    BarcodeData ean;
    ean.symbology = Symbology::Ean13;
    ean.data = QStringLiteral("ABC");
    TextData longText;
    longText.fontSize = 12;
    longText.text = QStringLiteral("K2309A1-000123-EXTRA-LONG-CARTON");
    BarcodeData code;
    code.data = QStringLiteral("[#{箱号}#]");
    t.objects = {object(QStringLiteral("坏条码"), 5, 5, 40, 20, ean),
                 object(QStringLiteral("长文字"), 5, 30, 20, 8, longText),
                 object(QStringLiteral("坏图片"), 50, 30, 20, 20,
                        ImageData{ImageFormat::Png, QByteArray("not a picture"), true}),
                 object(QStringLiteral("好条码"), 50, 5, 45, 20, code),
                 object(QStringLiteral("框"), 1, 1, 98, 68, RectangleData{})};
    return t;
}

Template printable() {
    Template t = unprintable();
    t.objects.erase(t.objects.begin(), t.objects.begin() + 3);
    return t;
}

} // namespace

class RefusalTest : public QObject {
    Q_OBJECT
private slots:
    void viewerShowsTheReasonAndWritesNothing() {
        ReportEngine engine;
        engine.setTemplate(unprintable());
        PrintViewer viewer;
        viewer.resize(800, 600);
        viewer.AttachEngine(&engine);
        viewer.Activate();
        viewer.SetupViewerCommands();
        viewer.show();
        viewer.ShowPreview();
        QVERIFY(!viewer.pageView()->hasPage());
        QVERIFY2(viewer.pageView()->message().contains(QStringLiteral("barcode \"坏条码\"")),
                 qPrintable(viewer.pageView()->message()));
        if (const QString shots = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR"); !shots.isEmpty())
            viewer.grab().save(shots + QStringLiteral("/viewer_refused.png"));
        else
            QVERIFY(!viewer.grab().isNull());

        QTemporaryDir dir;
        QString error;
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        QVERIFY(!viewer.exportPdf(pdf, &error));
        QVERIFY2(error.contains(QStringLiteral("坏条码")), qPrintable(error));
        const QString png = dir.filePath(QStringLiteral("label.png"));
        QVERIFY(!viewer.exportPng(png, 300, &error));
        QVERIFY2(error.contains(QStringLiteral("坏条码")), qPrintable(error));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        QVERIFY(!viewer.print(printer, &error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        engine.setTemplate(printable());
        viewer.ShowPreview();
        QVERIFY(viewer.pageView()->hasPage());
        QVERIFY2(viewer.exportPdf(pdf, &error), qPrintable(error));
        QVERIFY2(viewer.exportPng(png, 300, &error), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"label.pdf", "label.png"}));
    }

    // The reason wraps inside the view, however narrow: the view never grows wider than the
    // space it has, and grows downwards (scrolling) instead of cutting lines off.
    void viewerReasonWrapsInsideTheView() {
        ReportEngine engine;
        engine.setTemplate(unprintable());
        PrintViewer viewer;
        viewer.AttachEngine(&engine);
        viewer.Activate();
        viewer.SetupViewerCommands();
        viewer.show();
        viewer.ShowPreview();
        auto* area = viewer.findChild<QScrollArea*>();
        QVERIFY(area);
        int previousHeight = 0;
        for (int width : {900, 420, 240}) {
            viewer.resize(width, 400);
            QTRY_COMPARE(viewer.width(), width);
            QApplication::processEvents();
            PageView* view = viewer.pageView();
            QVERIFY(!view->hasPage());
            QVERIFY2(
                view->width() <= area->viewport()->width(),
                qPrintable(
                    QStringLiteral("%1 > %2").arg(view->width()).arg(area->viewport()->width())));
            // Every line of the reason fits the view's height.
            const QFontMetrics fm(view->font());
            int lines = 0;
            for (const QString& line : view->message().split(u'\n'))
                lines += std::max(
                    1, int(std::ceil(fm.horizontalAdvance(line) / double(view->width() - 16))));
            QVERIFY2(
                view->height() >= lines * fm.lineSpacing(),
                qPrintable(QStringLiteral("%1 lines in %2 px").arg(lines).arg(view->height())));
            QVERIFY(view->height() >= previousHeight);
            previousHeight = view->height();
        }
        if (const QString shots = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR"); !shots.isEmpty())
            viewer.grab().save(shots + QStringLiteral("/viewer_refused_narrow.png"));
    }

    // Export says where the file went; a refused template never reaches the file dialog's file.
    void viewerExportSaysWhereTheFileWent() {
        ReportEngine engine;
        engine.setTemplate(printable());
        PrintViewer viewer;
        viewer.AttachEngine(&engine);
        viewer.Activate();
        viewer.SetupViewerCommands();
        viewer.show();
        viewer.ShowPreview();
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("标签"));
        viewer.chooseSaveFile = [&](QWidget*, const QString&, const QString&) { return chosen; };
        const struct {
            const char* action;
            const char* suffix;
        } cases[] = {{"exportPdf", ".pdf"}, {"exportPng", ".png"}};
        for (const auto& c : cases) {
            QAction* a = viewer.findChild<QAction*>(QLatin1String(c.action));
            QVERIFY(a && a->isEnabled());
            a->trigger();
            const QString file = chosen + QLatin1String(c.suffix);
            QVERIFY(QFileInfo::exists(file));
            QCOMPARE(viewer.statusText(), QStringLiteral("已导出到 %1").arg(file));
        }
        // Another template shown: the line about the last one goes.
        viewer.StopPreview();
        QCOMPARE(viewer.statusText(), QString());
    }

    void designerMarksEachObjectAndSaysWhy() {
        ReportEngine engine;
        engine.setTemplate(unprintable());
        LabelDesigner d;
        d.AttachEngine(&engine);
        d.Activate();
        d.resize(1300, 850);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const auto& ids = d.document()->ids();
        const auto problemsOf = [&](size_t i) { return d.canvas()->item(ids[i])->problems(); };
        const ProblemKind expected[] = {ProblemKind::BarcodeData, ProblemKind::TextFit,
                                        ProblemKind::Image};
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(problemsOf(i).size(), size_t(1));
            QCOMPARE(problemsOf(i).front().kind, expected[i]);
        }
        QVERIFY(problemsOf(3).empty());
        QVERIFY(problemsOf(4).empty());
        QVERIFY(!d.grab().isNull());

        QLabel* why = d.properties()->problemText();
        d.document()->setSelection({ids[0]});
        QVERIFY(why->isVisibleTo(&d));
        QVERIFY2(why->text().contains(QStringLiteral("EAN-13 holds digits only")),
                 qPrintable(why->text()));
        // For a look by hand: TESSMARK_SCREENSHOT_DIR=... xvfb-run report_controls_refuse
        const QString shots = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            d.canvas()->zoomFit();
            QTest::qWait(50);
            d.grab().save(shots + QStringLiteral("/designer_refused.png"));
        }
        d.document()->setSelection({ids[4]});
        QVERIFY(!why->isVisibleTo(&d));

        d.pages()->setCurrentIndex(1);
        QVERIFY(!d.preview()->hasPage());
        QVERIFY2(d.preview()->message().contains(QStringLiteral("坏条码")),
                 qPrintable(d.preview()->message()));
        d.pages()->setCurrentIndex(0);

        // Typing digits into the data field mends it: the mark and the reason go.
        d.document()->setSelection({ids[0]});
        auto* data =
            qobject_cast<QPlainTextEdit*>(d.properties()->editor(QStringLiteral("barcode.data")));
        QVERIFY(data);
        data->setPlainText(QStringLiteral("590123412345"));
        d.ApplyPendingEdit();
        QVERIFY(problemsOf(0).empty());
        QVERIFY(!why->isVisibleTo(&d));
    }
};

int main(int argc, char** argv) {
    return tessreport::test::runInScratchHome<RefusalTest>(argc, argv);
}

#include "refusal_test.moc"
