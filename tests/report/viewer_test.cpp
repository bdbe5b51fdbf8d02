// The viewer and designer controls through the program's interface, as the main window and
// the designer window host them.
#include "report_loader.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

namespace {

QString packLabel() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Pixels darker than mid-grey inside the widget: text and bars of a shown label.
int darkPixels(QWidget* w) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.constScanLine(y)[x] < 60;
    return n;
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qputenv("TESSMARK_REPORT_COMPONENT", TESSMARK_BINARY_DIR "/bin/libtessreport.so");
        engine = report_loader::createEngine();
        QVERIFY(engine->LoadTemplateText(packLabel()));
    }
    void cleanupTestCase() { engine.reset(); }

    void viewerHasTheEightCommandsAndShowsWhatTheEngineHolds() {
        QWidget panel;
        panel.resize(800, 600);
        IPrintViewer* viewer = report_loader::createViewer(&panel);
        QVERIFY(viewer);
        QCOMPARE(viewer->widget()->parent(), &panel);
        viewer->widget()->resize(800, 600);
        viewer->SetCreationSetting(QStringLiteral("fit"));
        viewer->AttachEngine(engine.get());
        viewer->Activate();
        viewer->SetupViewerCommands();
        auto* bar = viewer->widget()->findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList ids;
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                ids << a->objectName();
        QCOMPARE(ids, QStringList({"print", "printSetup", "exportPdf", "exportPng", "zoomIn",
                                   "zoomOut", "fit", "actualSize"}));
        // Set up twice: still one set of eight.
        viewer->SetupViewerCommands();
        QCoreApplication::processEvents();
        int count = 0;
        for (QAction* a : bar->actions())
            count += a->isSeparator() ? 0 : 1;
        QCOMPARE(count, 8);

        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(darkPixels(viewer->widget()), 0 + darkPixels(bar));
        viewer->ShowPreview();
        // For a look by hand: TESSMARK_SCREENSHOT_DIR=... xvfb-run report_viewer_test
        if (const QString dir = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR"); !dir.isEmpty())
            viewer->widget()->grab().save(dir + QStringLiteral("/viewer.png"));
        const int shown = darkPixels(viewer->widget());
        QVERIFY2(shown > 5000, qPrintable(QString::number(shown)));

        auto* scroll = viewer->widget()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->widget());
        const int fitWidth = scroll->widget()->width();
        const auto trigger = [bar](const QString& id) {
            for (QAction* a : bar->actions())
                if (a->objectName() == id)
                    a->trigger();
        };
        trigger(QStringLiteral("zoomIn"));
        QVERIFY(scroll->widget()->width() > fitWidth);
        trigger(QStringLiteral("fit"));
        QVERIFY(qAbs(scroll->widget()->width() - fitWidth) <= 2);

        viewer->StopPreview();
        QCOMPARE(darkPixels(viewer->widget()), darkPixels(bar));
        // A new template shows after the next ShowPreview.
        viewer->ShowPreview();
        QVERIFY(darkPixels(viewer->widget()) > 5000);
    }

    void aBadCreationSettingIsAnError() {
        QWidget panel;
        IPrintViewer* viewer = report_loader::createViewer(&panel);
        QVERIFY_THROWS_EXCEPTION(std::exception, viewer->SetCreationSetting(QStringLiteral("big")));
        viewer->SetCreationSetting(QStringLiteral("150"));
    }

    void designerReportsEmptinessAndPendingEdits() {
        QWidget panel;
        IDesigner* designer = report_loader::createDesigner(&panel);
        QVERIFY(designer);
        auto own = report_loader::createEngine();
        designer->AttachEngine(own.get());
        designer->SetCreationSetting(QString());
        designer->Activate();
        QCOMPARE(designer->GetEditedEngine(), own.get());
        QVERIFY(designer->IsTemplateEmpty());
        QVERIFY(!designer->HasPendingEdit());
        QVERIFY(own->LoadTemplateText(packLabel()));
        designer->ReloadDesigner();
        QVERIFY(!designer->IsTemplateEmpty());
        QVERIFY(!designer->HasPendingEdit());
        own->ClearTemplate();
        designer->ReloadDesigner();
        QVERIFY(designer->IsTemplateEmpty());
    }

private:
    std::unique_ptr<IReportEngine> engine;
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication app(argc, argv);
    ViewerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "viewer_test.moc"
