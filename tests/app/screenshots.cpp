// Takes the README's screenshots: the main window with the base template, the designer window
// on a copy, the settings menu open with admin, the connection settings, the history window
// of a template edited three times, the print journal, and the designer on a template that cannot
// print. Run under xvfb-run with the real report component: screenshots OUTPUT_DIR. It empties the
// template table, so it runs only against a sandbox that scripts/sandbox-db started
// (sandbox_only.h).
#include "app_fixture.h"
#include "connection_dialog.h"
#include "history_window.h"
#include "layout_edits.h"
#include "main_window.h"
#include "pack_label_designer.h"
#include "print_job.h"
#include "print_journal_window.h"
#include "sandbox_only.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace tessmark;
using namespace fixture;

namespace {

void save(QWidget* w, const QString& file) {
    const QPixmap shot = w->grab();
    if (!shot.save(file))
        qFatal("cannot write %s", qPrintable(file));
    qInfo("%s: %dx%d", qPrintable(file), shot.width(), shot.height());
}

} // namespace

int main(int argc, char** argv) {
    isolateHome();
    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));
    TessmarkApplication app(argc, argv);
    const QString out = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(out);
    MessageBoxes boxes;

    sandbox::requireSandbox("app_screenshots");
    clearTemplates();
    {
        // The base template first, as the program stores it into an empty store.
        QFile base(QStringLiteral(":/app/pack_label.json"));
        base.open(QIODevice::ReadOnly);
        TSmartDB db;
        db.AddTemplate(QStringLiteral("成品包装外标签"), QStringLiteral("外单基础模板"),
                       base.readAll(), QString(), false, true);
    }
    const qint32 edited = [] {
        // Three versions of one template, as three saves leave them.
        TSmartDB db;
        const QByteArray v1 = baseLayout();
        const qint32 id =
            db.AddTemplate(QStringLiteral("成品包装外标签"), QStringLiteral("内销标准模板"), v1,
                           QStringLiteral("23B007-32S@S,23B014-60S@Z"), true, false);
        PrintTemplate loaded = *db.GetTemplate(id);
        const auto save = [&](const std::function<void(PrintTemplate&)>& edit) {
            PrintTemplate t = loaded;
            edit(t);
            db.UpdateTemplateIfUnchanged(loaded, t);
            loaded = *db.GetTemplate(id);
        };
        save([&](PrintTemplate& t) {
            t.pt_content = withValue(v1, QStringLiteral("箱号条码"), QStringLiteral("y"), 47);
        });
        save([&](PrintTemplate& t) {
            t.pt_content = withValue(t.pt_content, QStringLiteral("标题"), QStringLiteral("text"),
                                     QStringLiteral("内销包装标签"));
            t.apply_to = QStringLiteral("23B007-32S@S,23B014-60S@Z,24C021-21S@无");
        });
        return id;
    }();
    // Its carton barcode moved 2.5 mm past the label's bottom edge: the designer says why it
    // cannot print, in Chinese.
    const qint32 outside = [] {
        TSmartDB db;
        return db.AddTemplate(
            QStringLiteral("成品包装外标签"), QStringLiteral("条码越界示例"),
            withValue(baseLayout(), QStringLiteral("箱号条码"), QStringLiteral("y"), 50), QString(),
            false, false);
    }();
    addTemplate(QStringLiteral("成品包装外标签"), QStringLiteral("出口简版"), QString(), true);
    addTemplate(QStringLiteral("样品标签"), QStringLiteral("样品小标签"), QString(), false);
    // The installer beside the program, so the admin menu is complete.
    QDir().mkpath(QFileInfo(fakeProgramPath()).path());
    QFile setup(QFileInfo(fakeProgramPath()).path() + QStringLiteral("/tessreport6.8-release.run"));
    setup.open(QIODevice::WriteOnly);
    setup.close();
    auto w = openMainWindow({fakeProgramPath(), QStringLiteral("--admin")});
    w->resize(1150, 631);
    QTest::qWait(300);
    save(w.get(), out + QStringLiteral("/main_window.png"));

    // The settings menu, opened from its button, painted over the window.
    auto* settings = w->findChild<QToolButton*>(QStringLiteral("sbtSettings"));
    auto* menu = w->findChild<QMenu*>(QStringLiteral("pmSys"));
    settings->click();
    QTest::qWait(300);
    QPixmap composite = w->grab();
    {
        QPainter p(&composite);
        p.drawPixmap(w->mapFromGlobal(menu->pos()), menu->grab());
    }
    composite.save(out + QStringLiteral("/settings_menu.png"));
    qInfo("%s", qPrintable(out + QStringLiteral("/settings_menu.png")));
    menu->close();

    // The connection settings, as the settings menu opens them for a user whose settings are in
    // the settings file (of the private home), not in the environment.
    settings::save(settings::load());
    for (const char* v :
         {"TESSMARK_DB_HOST", "TESSMARK_DB_PORT", "TESSMARK_DB_USER", "TESSMARK_DB_PASSWORD",
          "TESSMARK_FS_PORT", "TESSMARK_FS_USER", "TESSMARK_FS_PASSWORD"})
        qunsetenv(v);
    whenModal<ConnectionDialog>([&](ConnectionDialog& d) {
        QTest::qWait(300);
        save(&d, out + QStringLiteral("/connection_settings.png"));
        d.reject();
    });
    w->findChild<QAction*>(QStringLiteral("connectionSettingsAction"))->trigger();

    whenDesignerReady([&](TfmPackLabelDesigner& d) {
        d.resize(1280, 760);
        QTest::qWait(400);
        save(&d, out + QStringLiteral("/designer_copy.png"));
        d.reject();
    });
    w->findChild<QToolButton*>(QStringLiteral("sbtCopyPT"))->click();

    // The history of the edited template, its second version selected.
    auto* list = w->findChild<QListWidget*>(QStringLiteral("lbxTemplateList"));
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == edited)
            list->setCurrentRow(i);
    whenModal<HistoryWindow>([&](HistoryWindow& h) {
        h.resize(1280, 720);
        auto* tv = h.findChild<QTreeWidget*>(QStringLiteral("versionList"));
        tv->setCurrentItem(tv->topLevelItem(1));
        QTest::qWait(400);
        save(&h, out + QStringLiteral("/history_window.png"));
        h.reject();
    });
    w->findChild<QAction*>(QStringLiteral("historyAction"))->trigger();

    // The print journal: a job of three cartons of the edited template, one label reprinted.
    {
        TSmartDB db;
        JobRecord h;
        h.templateId = edited;
        h.templateName = QStringLiteral("内销标准模板");
        h.templateMd5 = templateMd5(db.GetContent(edited));
        h.batch = QStringLiteral("23B007-32S@S");
        h.profile = QStringLiteral("包装线1");
        h.address = QStringLiteral("10.0.8.21:9100");
        std::vector<PlannedLabel> labels;
        for (int i = 0; i < 3; ++i)
            labels.push_back({{{QStringLiteral("净重"), QStringLiteral("23.5")}}, 1, std::nullopt});
        const NumbersHook numbers = [](TMySQL56ConnEx&, qint64 n) {
            std::vector<QHash<QString, QString>> out;
            for (qint64 i = 0; i < n; ++i)
                out.push_back({{QStringLiteral("箱号"),
                                QStringLiteral("C%1").arg(120 + i, 6, 10, QLatin1Char('0'))}});
            return out;
        };
        PrintJob job = PrintJob::begin(db, h, labels, numbers);
        job.sent(2, 3, QStringLiteral("paper out"));
        job.confirmed(0, 1);
        h.reprintOf = job.id();
        h.profile = QStringLiteral("包装线2");
        PrintJob again =
            PrintJob::begin(db, h, {{job.labels()[2].values, 1, LabelRef{job.id(), 2}}});
        again.sent(1);
    }
    whenModal<PrintJournalWindow>([&](PrintJournalWindow& j) {
        j.resize(1280, 520);
        QTest::qWait(300);
        save(&j, out + QStringLiteral("/print_journal.png"));
        j.reject();
    });
    w->findChild<QAction*>(QStringLiteral("printJournalAction"))->trigger();

    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == outside)
            list->setCurrentRow(i);
    whenDesignerReady([&](TfmPackLabelDesigner& d) {
        d.resize(1280, 760);
        // Its preview, which says why the label cannot print.
        for (auto* tabs : d.findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("预览"))
                    tabs->setCurrentIndex(i);
        QTest::qWait(400);
        save(&d, out + QStringLiteral("/designer_refusal.png"));
        d.reject();
    });
    w->findChild<QToolButton*>(QStringLiteral("sbtCopyPT"))->click();
    if (!boxes.texts.isEmpty())
        qWarning("messages: %s", qPrintable(boxes.texts.join(QStringLiteral(" | "))));
    return 0;
}
