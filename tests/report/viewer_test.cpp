// The viewer and designer controls through the program's interface, as the main window and
// the designer window host them.
#include "../common/icon_ink.h"
#include "report_loader.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

using namespace tessmark;

namespace {

QString packLabel() {
    // The open result is not checked: a missing file gives an empty string.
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

// QTest runs the private slots in the order they are declared. initTestCase loads the shared
// engine once for the cases that use it; the others create their own engines or viewers.
class ViewerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Points TESSMARK_REPORT_COMPONENT at this build's plugin before any engine is created.
        qputenv("TESSMARK_REPORT_COMPONENT", TESSMARK_BINARY_DIR "/bin/libtessreport.so");
        engine = report_loader::createEngine();
        QVERIFY(engine->LoadTemplateText(packLabel()));
    }
    // Releases the shared engine at the end of the run, while the QApplication in main still
    // exists.
    void cleanupTestCase() { engine.reset(); }

    // The windows speak Chinese: once loaded, the component says its reasons through its own
    // catalog, whatever the desktop's language.
    void theComponentsReasonsAreChinese() {
        // A separate engine, so the refused load leaves the shared engine's template in place.
        auto own = report_loader::createEngine();
        // A JSON array is valid JSON but not an object, so the load must fail with the object
        // message.
        QVERIFY(!own->LoadTemplateText(QStringLiteral("[1]")));
        QVERIFY2(own->LastError().contains(QStringLiteral("文档不是 JSON 对象")),
                 qPrintable(own->LastError()));
    }

    void viewerHasTheEightCommandsAndShowsWhatTheEngineHolds() {
        QWidget panel;
        panel.resize(800, 600);
        IPrintViewer* viewer = report_loader::createViewer(&panel);
        QVERIFY(viewer);
        // The widget must be parented to the host panel passed in.
        QCOMPARE(viewer->widget()->parent(), &panel);
        viewer->widget()->resize(800, 600);
        viewer->SetCreationSetting(QStringLiteral("fit"));
        // The host's order of calls: attach the engine, activate, then set up the commands.
        viewer->AttachEngine(engine.get());
        viewer->Activate();
        viewer->SetupViewerCommands();
        auto* bar = viewer->widget()->findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList ids;
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                ids << a->objectName();
        // Separators are skipped; the ids must appear in exactly this order.
        QCOMPARE(ids, QStringList({"print", "printSetup", "exportPdf", "exportPng", "zoomIn",
                                   "zoomOut", "fit", "actualSize"}));
        // Set up twice: still one set of eight.
        viewer->SetupViewerCommands();
        // Lets any deferred update apply before counting the actions again.
        QCoreApplication::processEvents();
        int count = 0;
        for (QAction* a : bar->actions())
            count += a->isSeparator() ? 0 : 1;
        QCOMPARE(count, 8);
        // Each with its own icon from the component's bundled set, at the one size.
        QCOMPARE(bar->iconSize(), QSize(22, 22));
        QSet<QByteArray> icons;
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) {
                const QImage drawn = drawnIcon(a->icon(), bar->iconSize());
                const int inked = inkedPixels(drawn);
                QVERIFY2(inked > 10, qPrintable(a->objectName()));
                // Each icon's pixel bytes are a set key, so identical icons collapse and a count
                // of 8 means all differ.
                icons << QByteArray(reinterpret_cast<const char*>(drawn.constBits()),
                                    drawn.sizeInBytes());
            }
        QCOMPARE(icons.size(), 8);

        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Before ShowPreview, the only dark pixels in the viewer are the toolbar's.
        QCOMPARE(darkPixels(viewer->widget()), 0 + darkPixels(bar));
        viewer->ShowPreview();
        // For a look by hand: TESSMARK_SCREENSHOT_DIR=... xvfb-run report_viewer_test
        if (const QString dir = qEnvironmentVariable("TESSMARK_SCREENSHOT_DIR"); !dir.isEmpty())
            viewer->widget()->grab().save(dir + QStringLiteral("/viewer.png"));
        const int shown = darkPixels(viewer->widget());
        // More than 5000 dark pixels means the label's text and bars are drawn.
        QVERIFY2(shown > 5000, qPrintable(QString::number(shown)));

        auto* scroll = viewer->widget()->findChild<QScrollArea*>();
        QVERIFY(scroll && scroll->widget());
        const int fitWidth = scroll->widget()->width();
        // Triggers the toolbar action whose object name matches.
        const auto trigger = [bar](const QString& id) {
            for (QAction* a : bar->actions())
                if (a->objectName() == id)
                    a->trigger();
        };
        trigger(QStringLiteral("zoomIn"));
        QVERIFY(scroll->widget()->width() > fitWidth);
        trigger(QStringLiteral("fit"));
        // Fit restores the fitted width within 2 px of rounding.
        QVERIFY(qAbs(scroll->widget()->width() - fitWidth) <= 2);

        viewer->StopPreview();
        // Stopping the preview leaves only the toolbar's ink.
        QCOMPARE(darkPixels(viewer->widget()), darkPixels(bar));
        // A new template shows after the next ShowPreview.
        viewer->ShowPreview();
        QVERIFY(darkPixels(viewer->widget()) > 5000);
    }

    // Print, export and zoom are offered only while a label is shown; zooming stops at the
    // view's limits, so every click offered changes what is seen.
    void commandsOfferOnlyWhatHasAnEffect() {
        QWidget panel;
        panel.resize(800, 600);
        IPrintViewer* viewer = report_loader::createViewer(&panel);
        viewer->widget()->resize(800, 600);
        viewer->SetCreationSetting(QStringLiteral("fit"));
        auto own = report_loader::createEngine();
        viewer->AttachEngine(own.get());
        viewer->Activate();
        viewer->SetupViewerCommands();
        panel.show();
        auto* bar = viewer->widget()->findChild<QToolBar*>();
        const auto offered = [bar] {
            QStringList ids;
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && a->isEnabled())
                    ids << a->objectName();
            return ids.join(u' ');
        };
        const QString all = QStringLiteral("print printSetup exportPdf exportPng zoomIn zoomOut "
                                           "fit actualSize");
        const QString setupOnly = QStringLiteral("printSetup");
        QString outside = packLabel();
        // Replaces the first "x": 1 with 95; this is the template the state list calls one that
        // cannot print.
        outside.replace(QStringLiteral("\"x\": 1,"), QStringLiteral("\"x\": 95,"));
        // Guards against the replace finding no match and leaving the text unchanged.
        QVERIFY(outside != packLabel());
        // The states run in order, each starting from the one before it, and each names the exact
        // enabled set.
        const struct {
            const char* state;
            std::function<void()> reach;
            QString offered;
        } states[] = {
            {"nothing asked for yet", [] {}, setupOnly},
            {"a label shown",
             [&] {
                 QVERIFY(own->LoadTemplateText(packLabel()));
                 viewer->ShowPreview();
             },
             all},
            {"preview stopped, the engine cleared (a template that did not load)",
             [&] {
                 viewer->StopPreview();
                 own->ClearTemplate();
             },
             setupOnly},
            {"a template that cannot print",
             [&] {
                 QVERIFY(own->LoadTemplateText(outside));
                 viewer->ShowPreview();
             },
             setupOnly},
            {"a label shown again",
             [&] {
                 QVERIFY(own->LoadTemplateText(packLabel()));
                 viewer->ShowPreview();
             },
             all},
        };
        for (const auto& s : states) {
            s.reach();
            QCOMPARE(offered(), s.offered);
        }

        auto* zoomIn = viewer->widget()->findChild<QAction*>(QStringLiteral("zoomIn"));
        auto* zoomOut = viewer->widget()->findChild<QAction*>(QStringLiteral("zoomOut"));
        QVERIFY(zoomIn && zoomOut);
        auto* page = viewer->widget()->findChild<QScrollArea*>()->widget();
        // Clicks each zoom until it disables itself; every click must change the page size, and
        // afterwards the opposite zoom must be enabled.
        for (QAction* zoom : {zoomIn, zoomOut}) {
            int clicks = 0;
            while (zoom->isEnabled()) {
                const QSize before = page->size();
                zoom->trigger();
                QVERIFY2(page->size() != before, qPrintable(zoom->objectName()));
                // Stops an endless loop if a zoom action never reaches its limit.
                QVERIFY(++clicks < 100);
            }
            QVERIFY((zoom == zoomIn ? zoomOut : zoomIn)->isEnabled());
        }
    }

    // However the host sizes the viewer, every command stays on show: with its text when
    // there is room, as an icon when not, never behind the extension arrow. The host sets
    // the commands up before its layout gives the viewer its size.
    void everyCommandStaysOnShowAtAnyWidth() {
        // The widths the bar needs, measured on a viewer of its own.
        int withText = 0, iconsOnly = 0;
        {
            // The widths are measured on a separate viewer, so the hosts below start fresh.
            QWidget panel;
            IPrintViewer* viewer = report_loader::createViewer(&panel);
            viewer->SetupViewerCommands();
            auto* bar = viewer->widget()->findChild<QToolBar*>();
            for (const auto& [style, width] : {std::pair{Qt::ToolButtonTextBesideIcon, &withText},
                                               std::pair{Qt::ToolButtonIconOnly, &iconsOnly}}) {
                bar->setToolButtonStyle(style);
                // Invalidating the layout makes sizeHint reflect the new button style.
                bar->layout()->invalidate();
                *width = bar->sizeHint().width();
            }
        }
        QVERIFY(iconsOnly < withText);
        // Halfway between the two widths leaves room only for icons; 20 px more than the width
        // with text leaves room for text.
        const struct {
            int width;
            Qt::ToolButtonStyle style;
        } hosts[] = {{(iconsOnly + withText) / 2, Qt::ToolButtonIconOnly},
                     {withText + 20, Qt::ToolButtonTextBesideIcon}};
        for (const auto& host : hosts) {
            QWidget panel;
            auto* box = new QVBoxLayout(&panel);
            box->setContentsMargins(0, 0, 0, 0);
            IPrintViewer* viewer = report_loader::createViewer(&panel);
            viewer->SetupViewerCommands();
            // The commands are set up before the layout sizes the viewer, as the hosts do it.
            box->addWidget(viewer->widget());
            panel.resize(host.width, 400);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            auto* bar = viewer->widget()->findChild<QToolBar*>();
            QCOMPARE(bar->toolButtonStyle(), host.style);
            // Every command's button must be visible, not moved into the extension menu.
            for (QAction* a : bar->actions())
                if (!a->isSeparator())
                    QVERIFY2(
                        bar->widgetForAction(a)->isVisible(),
                        qPrintable(
                            QStringLiteral("%1 at %2 px").arg(a->objectName()).arg(host.width)));
        }
    }

    void aBadCreationSettingIsAnError() {
        QWidget panel;
        IPrintViewer* viewer = report_loader::createViewer(&panel);
        // "big" must throw, while a number such as "150" is accepted.
        QVERIFY_THROWS_EXCEPTION(std::exception, viewer->SetCreationSetting(QStringLiteral("big")));
        viewer->SetCreationSetting(QStringLiteral("150"));
    }

    void designerReportsEmptinessAndPendingEdits() {
        QWidget panel;
        IDesigner* designer = report_loader::createDesigner(&panel);
        QVERIFY(designer);
        auto own = report_loader::createEngine();
        designer->AttachEngine(own.get());
        // An empty creation setting is accepted for the designer.
        designer->SetCreationSetting(QString());
        designer->Activate();
        QCOMPARE(designer->GetEditedEngine(), own.get());
        QVERIFY(designer->IsTemplateEmpty());
        QVERIFY(!designer->HasPendingEdit());
        QVERIFY(own->LoadTemplateText(packLabel()));
        // ReloadDesigner is called after the engine's template changes, before emptiness is asked
        // again.
        designer->ReloadDesigner();
        QVERIFY(!designer->IsTemplateEmpty());
        QVERIFY(!designer->HasPendingEdit());
        own->ClearTemplate();
        designer->ReloadDesigner();
        QVERIFY(designer->IsTemplateEmpty());
    }

private:
    // Shared engine holding the base template, set in initTestCase.
    std::unique_ptr<IReportEngine> engine;
};

int main(int argc, char** argv) {
    // A temporary home with XDG directories inside it keeps the test away from the user's own
    // settings and data; the directory is removed when main returns.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    // The environment is set before QApplication is created, so Qt starts with these directories.
    QApplication app(argc, argv);
    ViewerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "viewer_test.moc"
