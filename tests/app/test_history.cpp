// The template history window with the real report component, driven as a user does: the
// template list's context menu, the list of versions, the preview, the change summary, and
// restoring a version or a deleted template. Also a database that has no history yet.
#include "app_fixture.h"
#include "history_window.h"
#include "layout_edits.h"
#include "main_window.h"
#include "pack_label_designer.h"
#include "report_source.h"
#include "template_changes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTreeWidget>

using namespace tessmark;
using namespace fixture;

namespace {

// Deletes every recorded version as administrator. init calls it after clearTemplates, so the
// history rows written when those templates were removed are gone too.
void clearHistory() {
    asAdmin(QStringLiteral("DELETE FROM print_template_history"));
}

// Stores edited over the template as this program does.
void storeVersion(qint32 id, const std::function<void(PrintTemplate&)>& edit) {
    // Reads the stored row, applies edit to a copy, and writes the copy with the read row as the
    // expected current state. Any result other than Updated ends the whole run, because later
    // steps depend on that version existing.
    TSmartDB db;
    // Dereferences the result of GetTemplate, so id must name an existing template.
    const PrintTemplate loaded = *db.GetTemplate(id);
    PrintTemplate edited = loaded;
    edit(edited);
    if (db.UpdateTemplateIfUnchanged(loaded, edited) != UpdateResult::Updated)
        qFatal("version not stored");
}

// Collects the text of every column of one top-level row, in column order, so a check can compare
// a slice with mid(). The row must exist, because topLevelItem gives null when the row is out of
// range.
QStringList rowTexts(QTreeWidget* tv, int row) {
    QStringList texts;
    for (int c = 0; c < tv->columnCount(); ++c)
        texts << tv->topLevelItem(row)->text(c);
    return texts;
}

// Clicks the centre of the row's rectangle in viewport coordinates, so the selection changes
// through the window's own mouse handling as it does for a user.
void clickRow(QTreeWidget* tv, int row) {
    const QRect r = tv->visualItemRect(tv->topLevelItem(row));
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r.center());
}

// The main window's template list: right button on the selected template, then a command of
// the menu that opens.
void openFromContextMenu(TfmMain& w, const char* action) {
    auto* list = control<QListWidget>(&w, "lbxTemplateList");
    // Uses the list's current item, so a template must already be selected.
    const QPoint at = list->visualItemRect(list->currentItem()).center();
    // The event carries both the viewport position and the screen position. sendEvent delivers it
    // synchronously, so the list's handler must return while its menu stays open; otherwise this
    // call would not return until the menu closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    auto* menu = control<QMenu>(&w, "templateMenu");
    // qWaitFor keeps processing events until the menu is visible or its timeout passes; if it
    // times out, the run stops.
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }))
        qFatal("the template list's menu did not open");
    // The action is found by object name among the main window's children, not the menu's. A
    // disabled action stops the run here, so a test never silently clicks a dead command.
    QAction* a = control<QAction>(&w, action);
    if (!a->isEnabled())
        qFatal("%s is disabled", action);
    // Clicking the action's own geometry triggers it. A command that opens a modal window blocks
    // here, so any whenModal callback must be registered before this call.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
}

} // namespace

// Each slot opens its own main window into w. cleanup destroys it, so no window or open dialog
// carries over into the next slot.
class TestHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<TfmMain> w;
    // Returns the name the main window shows for its current template.
    QString title() { return control<QLabel>(w.get(), "lbPTName")->text(); }

private slots:
    void initTestCase() {
        // Set once before any slot runs, so every engine created later comes from the library
        // built in this tree.
        qputenv("TESSMARK_REPORT_COMPONENT", TESSMARK_BINARY_DIR "/bin/libtessreport.so");
    }
    void init() {
        // Templates first, then history: see clearHistory.
        clearTemplates();
        clearHistory();
    }
    void cleanup() { w.reset(); }

    // The stored columns are compared here, the layout by the report component; one line per
    // kind of change.
    void changeSummaryOfStoredColumns() {
        // The expected lines for visibility and the fixed flag go from 否 to 是, so a default
        // PrintTemplate has both flags false.
        PrintTemplate base;
        base.pt_group = QStringLiteral("成品包装外标签");
        base.pt_name = QStringLiteral("内销标准模板");
        base.pt_content = baseLayout();
        // Two items, so that additions, removals, reordering and clearing can each be shown.
        base.apply_to = QStringLiteral("23A015@S,23B007@Z");
        // Skips the first three bytes of the layout and rewrites the rest as compact JSON. The
        // bytes differ but the label is the same, and the last case expects a summary that says
        // exactly that.
        const auto compact = [](const QByteArray& layout) {
            return QJsonDocument::fromJson(layout.mid(3)).toJson(QJsonDocument::Compact);
        };
        // Each case applies its edit to a copy of base and lists the expected summary lines in
        // order. For example, "apply-to many added" adds six items a to f, and the single line
        // names the first five and then the total, 6.
        const struct {
            const char* what;
            std::function<void(PrintTemplate&)> edit;
            QStringList expected;
        } edits[] = {
            {"nothing", [](PrintTemplate&) {}, {}},
            {"group",
             [](PrintTemplate& t) { t.pt_group = QStringLiteral("样品标签"); },
             {QStringLiteral("分组：“成品包装外标签” → “样品标签”")}},
            {"name",
             [](PrintTemplate& t) { t.pt_name = QStringLiteral("内销模板"); },
             {QStringLiteral("名称：“内销标准模板” → “内销模板”")}},
            {"visibility",
             [](PrintTemplate& t) { t.is_visible = true; },
             {QStringLiteral("生产可见：否 → 是")}},
            {"fixed flag (a SQL client's change)",
             [](PrintTemplate& t) { t.is_fixed = true; },
             {QStringLiteral("固定模板：否 → 是")}},
            {"apply-to items added and removed",
             [](PrintTemplate& t) { t.apply_to = QStringLiteral("23B007@Z,24C021@无"); },
             {QStringLiteral("应用批号新增 1 项：24C021@无"),
              QStringLiteral("应用批号移除 1 项：23A015@S")}},
            {"apply-to many added",
             [](PrintTemplate& t) { t.apply_to += QStringLiteral(",a@S,b@S,c@S,d@S,e@S,f@S"); },
             {QStringLiteral("应用批号新增 6 项：a@S、b@S、c@S、d@S、e@S 等 6 项")}},
            {"apply-to to any batch",
             [](PrintTemplate& t) { t.apply_to.clear(); },
             {QStringLiteral("应用批号：2 项 → 任意批号")}},
            {"apply-to reordered",
             [](PrintTemplate& t) { t.apply_to = QStringLiteral("23B007@Z,23A015@S"); },
             {QStringLiteral("应用批号的顺序已改变")}},
            {"layout, through the report component",
             [](PrintTemplate& t) {
                 // Sets the label height to 80; the expected line goes from 70, so baseLayout's
                 // label is 100 × 70 mm.
                 t.pt_content =
                     withValue(t.pt_content, QStringLiteral("label"), QStringLiteral("height"), 80);
             },
             {QStringLiteral("标签尺寸：100 × 70 毫米 → 100 × 80 毫米")}},
            {"layout written otherwise, the same label",
             [&](PrintTemplate& t) { t.pt_content = compact(t.pt_content); },
             {QStringLiteral("模板文本的写法不同，标签本身没有变化")}},
        };
        // One engine from the component serves every case; describeTemplateChanges reads both
        // layouts through it.
        const auto scratch = report_source::component().createEngine();
        for (const auto& e : edits) {
            PrintTemplate after = base;
            e.edit(after);
            // Called with the earlier version first and the later one second.
            const QStringList lines = describeTemplateChanges(*scratch, base, after);
            // On failure, the message names the case and shows the actual lines joined with " | ".
            QVERIFY2(lines == e.expected,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(e.what),
                                                             lines.join(QStringLiteral(" | ")))));
        }
        // A layout the component cannot read, or bytes that are not text at all.
        const struct {
            // The first case is not JSON and expects an empty reason, so only the common prefix is
            // checked. The second case holds byte 0xFF, which is never valid UTF-8.
            QByteArray content;
            QString reason;
        } broken[] = {{"{not json", QString()},
                      {"{\"a\": \"\xFF\"}", QStringLiteral("不是 UTF-8 文本")}};
        for (const auto& b : broken) {
            PrintTemplate after = base;
            after.pt_content = b.content;
            const QStringList lines = describeTemplateChanges(*scratch, base, after);
            // Exactly one line, whatever made the content unreadable.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(
                         QStringLiteral("模板内容已修改（这个版本的内容无法读取：") + b.reason),
                     qPrintable(lines.first()));
        }
    }

    void versionsPreviewSummaryAndRestore() {
        const QByteArray v1 = baseLayout();
        // Creating the template records the first version, the earliest row.
        const qint32 id = addTemplateWithContent(QStringLiteral("成品包装外标签"),
                                                 QStringLiteral("内销标准模板"), v1);
        QVERIFY(id > 0);
        // Version #2 moves the barcode's y from 45 to 47, as the later summary lines show.
        storeVersion(id, [&](PrintTemplate& t) {
            t.pt_content = withValue(v1, QStringLiteral("箱号条码"), QStringLiteral("y"), 47);
        });
        // Read back from the database, so version #3 is built on the exact stored bytes.
        const QByteArray v2 = stored(id)->pt_content;
        // The current version changes three things at once: the title text, the name and apply_to.
        // Each gets its own summary line.
        storeVersion(id, [&](PrintTemplate& t) {
            t.pt_content = withValue(v2, QStringLiteral("标题"), QStringLiteral("text"),
                                     QStringLiteral("内销包装标签"));
            t.pt_name = QStringLiteral("内销模板");
            t.apply_to = QStringLiteral("23A015@S,23B007@Z");
        });

        // Stands in for message boxes: it gives the queued answers in order and records each
        // request and text.
        MessageBoxes boxes;
        w = openMainWindow({fakeProgramPath()});
        QCOMPARE(title(), QStringLiteral("内销模板"));
        bool checked = false;
        // Registers a callback that runs while the HistoryWindow is modal. It runs only once
        // openFromContextMenu at the end of this slot opens the window; checked proves that it
        // ran.
        whenModal<HistoryWindow>([&](HistoryWindow& h) {
            // QCOMPARE and QVERIFY return from the lambda when they fail. The guard then still
            // rejects the window, so its exec returns and the test does not hang.
            const auto close = qScopeGuard([&] { h.reject(); });
            auto* tv = control<QTreeWidget>(&h, "versionList");
            auto* changes = control<QPlainTextEdit>(&h, "changesText");
            auto* restore = control<QPushButton>(&h, "restoreButton");
            // Newest first: the current version, #2, then the earliest record.
            QCOMPARE(tv->topLevelItemCount(), 3);
            // Who: the database account the server let in; the computer user the program claims
            // is only a tooltip.
            const QString me = settings::load().dbUser + QStringLiteral("@127.0.0.1");
            QVERIFY(tv->headerItem()->toolTip(2).contains(QStringLiteral("自己的数据库账号")));
            QVERIFY(tv->topLevelItem(0)->toolTip(2).contains(TSmartDB::historyUser()));
            QVERIFY(tv->topLevelItem(0)->toolTip(2).contains(QStringLiteral("未经验证")));
            // Version, time, who, change, and the name, group and visibility of that version.
            QCOMPARE(rowTexts(tv, 0).mid(2),
                     (QStringList{me, QStringLiteral("修改"), QStringLiteral("内销模板"),
                                  QStringLiteral("成品包装外标签"), QStringLiteral("是")}));
            // The current row shows a label instead of a number such as #3.
            QCOMPARE(rowTexts(tv, 0).first(), QStringLiteral("当前版本"));
            // Column 1 holds the time, which varies, so the expected value is copied from the item
            // itself.
            QCOMPARE(rowTexts(tv, 1).mid(0, 5),
                     (QStringList{QStringLiteral("#2"), tv->topLevelItem(1)->text(1), me,
                                  QStringLiteral("修改"), QStringLiteral("内销标准模板")}));
            // The earliest record has no time or user, and it carries a note instead of a change
            // kind.
            QCOMPARE(rowTexts(tv, 2).mid(1, 4),
                     (QStringList{QStringLiteral("—"), QStringLiteral("—"),
                                  QStringLiteral("最早的记录"), QStringLiteral("内销标准模板")}));

            // The current version is shown first, with what its change did.
            QCOMPARE(h.shownRow(), 0);
            // On opening, the current row is shown with its preview. Restore stays disabled there,
            // because that version is already the stored one.
            QVERIFY(h.previewLoaded());
            QVERIFY(!restore->isEnabled());
            const QString latest = changes->toPlainText();
            QVERIFY2(latest.startsWith(QStringLiteral("与上一版本（#2）相比：")),
                     qPrintable(latest));
            for (const QString& line :
                 {QStringLiteral("· 名称：“内销标准模板” → “内销模板”"),
                  QStringLiteral("· 应用批号：任意批号 → 只限 2 项：23A015@S、23B007@Z"),
                  QStringLiteral("· 对象“标题”：文本 “成品包装标签” → “内销包装标签”")})
                QVERIFY2(latest.contains(line), qPrintable(latest));
            // Captured now so the next check can tell that the preview redrew for another version.
            auto* viewer = control<QWidget>(&h, "viewerPanel");
            const QImage current = viewer->grab().toImage();

            // Selecting #2 changes the shown row, the preview, the summary against #1, and enables
            // restore.
            clickRow(tv, 1);
            QCOMPARE(h.shownRow(), 1);
            QVERIFY(h.previewLoaded());
            QCOMPARE(changes->toPlainText(),
                     QStringLiteral("与上一版本（#1）相比：\n"
                                    "· 对象“箱号条码”移动：(4, 45) → (4, 47) 毫米"));
            QVERIFY(viewer->grab().toImage() != current);
            QVERIFY(restore->isEnabled());

            // Restore the oldest: a Yes/No question saying what it changes, then the exact
            // bytes stored, and the replaced version kept as a restore.
            clickRow(tv, 2);
            // The earliest version has nothing to compare with, so the summary says so instead.
            QVERIFY(changes->toPlainText().contains(QStringLiteral("最早的版本")));
            // Cleared so that requests and texts hold only this restore's messages.
            boxes.clear();
            boxes.answers << message_box::Answer::Yes;
            QTest::mouseClick(restore, Qt::LeftButton);
            QCOMPARE(boxes.requests.size(), 1);
            QCOMPARE(boxes.requests.first().buttons, message_box::Buttons::YesNo);
            const QString question = boxes.texts.first();
            QVERIFY2(
                question.startsWith(QStringLiteral("确定要把模板“内销模板”恢复到版本 #1 吗？")),
                qPrintable(question));
            // The question describes the change from the current version back to #1, so the move
            // runs from 47 back to 45.
            QVERIFY2(
                question.contains(QStringLiteral("· 对象“箱号条码”移动：(4, 47) → (4, 45) 毫米")),
                qPrintable(question));
            // The stored content matches v1 byte for byte, and the name is #1's name again.
            QCOMPARE(stored(id)->pt_content, v1);
            QCOMPARE(stored(id)->pt_name, QStringLiteral("内销标准模板"));
            // The restore is recorded as a new current version, and the replaced version moves
            // down into the list.
            QCOMPARE(tv->topLevelItemCount(), 4);
            QCOMPARE(rowTexts(tv, 0).at(3), QStringLiteral("恢复"));
            QCOMPARE(h.shownRow(), 0);
            QVERIFY(control<QLabel>(&h, "statusLabel")->text().contains(QStringLiteral("#1")));

            // Answering No stores nothing.
            clickRow(tv, 1);
            boxes.answers << message_box::Answer::No;
            QTest::mouseClick(restore, Qt::LeftButton);
            // Same content and same row count as before the No.
            QCOMPARE(stored(id)->pt_content, v1);
            QCOMPARE(tv->topLevelItemCount(), 4);
            checked = true;
        });
        // Opens the window; the callback above runs inside this call.
        openFromContextMenu(*w, "historyAction");
        QVERIFY(checked);
        // The browser shows the restored template under its restored name.
        QCOMPARE(title(), QStringLiteral("内销标准模板"));
        QCOMPARE(w->currentTemplateId(), id);
    }

    // The database's upgrade stopped halfway meanwhile (triggers there, history table not): the
    // restore names the upgrade script, stores nothing, and the window stays open.
    void aHalfUpgradedDatabaseNamesTheUpgradeScript() {
        const QByteArray v1 = baseLayout();
        const qint32 id = addTemplateWithContent(QStringLiteral("g"), QStringLiteral("半升级"), v1);
        // A second version, so that row 1 exists to restore; the template is now hidden.
        storeVersion(id, [&](PrintTemplate& t) { t.is_visible = false; });

        MessageBoxes boxes;
        w = openMainWindow({fakeProgramPath()});
        bool checked = false;
        whenModal<HistoryWindow>([&](HistoryWindow& h) {
            const auto close = qScopeGuard([&] { h.reject(); });
            // Hides the history table while its triggers stay in place.
            asAdmin(QStringLiteral("RENAME TABLE print_template_history TO print_template_away"));
            // Declared after close, so on leaving this guard runs first and puts the table back
            // even when a check fails.
            const auto back = qScopeGuard([] {
                asAdmin(QStringLiteral("RENAME TABLE print_template_away TO "
                                       "print_template_history"));
            });
            clickRow(control<QTreeWidget>(&h, "versionList"), 1);
            boxes.answers << message_box::Answer::Yes;
            QTest::mouseClick(control<QPushButton>(&h, "restoreButton"), Qt::LeftButton);
            // Two texts: the question, then the error.
            QCOMPARE(boxes.texts.size(), 2);
            // The reason of its own, not "check the port".
            QVERIFY2(boxes.texts.at(1).startsWith(
                         QStringLiteral("这个数据库还没有保存模板历史版本的表")),
                     qPrintable(boxes.texts.at(1)));
            QVERIFY(boxes.texts.at(1).contains(QStringLiteral("db/smart_production_upgrade.sql")));
            QVERIFY(h.isVisible());
            // The earliest version is visible, so a flag that is still false shows the update did
            // not land.
            QVERIFY(!stored(id)->is_visible);
            checked = true;
        });
        openFromContextMenu(*w, "historyAction");
        QVERIFY(checked);
    }

    // Someone changes the template while the history window is open: the restore asks as the
    // designer window's save does.
    void restoreNoticesAChangeMadeMeanwhile() {
        const QByteArray v1 = baseLayout();
        const qint32 id =
            addTemplateWithContent(QStringLiteral("g"), QStringLiteral("出口简版"), v1);
        storeVersion(id, [&](PrintTemplate& t) { t.is_visible = false; });

        MessageBoxes boxes;
        w = openMainWindow({fakeProgramPath()});
        whenModal<HistoryWindow>([&](HistoryWindow& h) {
            const auto close = qScopeGuard([&] { h.reject(); });
            // Written over a separate connection while the window is open, so the version the
            // window read is no longer current.
            storeVersion(id, [](PrintTemplate& t) { t.apply_to = QStringLiteral("9Z001@S"); });
            clickRow(control<QTreeWidget>(&h, "versionList"), 1);
            // Yes to the restore question, then Choice3 to the conflict question.
            boxes.answers << message_box::Answer::Yes << message_box::Answer::Choice3;
            QTest::mouseClick(control<QPushButton>(&h, "restoreButton"), Qt::LeftButton);
            QCOMPARE(boxes.texts.size(), 2);
            QVERIFY(boxes.texts.at(1).startsWith(QStringLiteral("模板已被其他人修改")));
            QCOMPARE(stored(id)->apply_to, QStringLiteral("9Z001@S")); // 返回: nothing stored
            QVERIFY(!stored(id)->is_visible);

            // Choice1 writes the restored version over the other change: visibility comes back,
            // and the apply_to set meanwhile is replaced by #1's empty value.
            boxes.answers << message_box::Answer::Yes << message_box::Answer::Choice1;
            QTest::mouseClick(control<QPushButton>(&h, "restoreButton"), Qt::LeftButton);
            QVERIFY(stored(id)->is_visible); // 覆盖
            QCOMPARE(stored(id)->apply_to, QString());
        });
        openFromContextMenu(*w, "historyAction");
    }

    // A fixed template is restored only where it may be edited: with the administrator option.
    void fixedTemplatesNeedAdmin() {
        // Without the option restore must be disabled; with --admin it must be enabled.
        const struct {
            const char* arg;
            bool enabled;
        } cases[] = {{nullptr, false}, {"--admin", true}};
        for (const auto& c : cases) {
            // Each case starts empty, because each one creates its own template.
            clearTemplates();
            clearHistory();
            TSmartDB db;
            // Created hidden (the next version makes it visible) and with the last flag set, which
            // makes restore depend on the administrator option.
            const qint32 id =
                db.AddTemplate(QStringLiteral("成品包装外标签"), QStringLiteral("外单基础模板"),
                               baseLayout(), QString(), false, true);
            storeVersion(id, [](PrintTemplate& t) { t.is_visible = true; });
            QStringList args{fakeProgramPath()};
            if (c.arg)
                args << QString::fromLatin1(c.arg);
            w = openMainWindow(args);
            bool seen = false;
            whenModal<HistoryWindow>([&](HistoryWindow& h) {
                clickRow(control<QTreeWidget>(&h, "versionList"), 1);
                // Recorded here and checked after the window closes, so a failure message names
                // the case.
                seen = control<QPushButton>(&h, "restoreButton")->isEnabled() == c.enabled;
                h.reject();
            });
            openFromContextMenu(*w, "historyAction");
            QVERIFY2(seen, c.arg ? c.arg : "no admin");
            // A fresh main window for the next case, started with that case's arguments.
            w.reset();
        }
    }

    void deletedTemplateComesBackUnderAFreeName() {
        // The height differs from baseLayout, so the content check below proves the deleted
        // version's bytes came back.
        const QByteArray layout =
            withValue(baseLayout(), QStringLiteral("label"), QStringLiteral("height"), 80);
        const qint32 id = addTemplateWithContent(QStringLiteral("样品标签"),
                                                 QStringLiteral("样品小标签"), layout);
        // A second template, so the list still has a current item for the context menu after the
        // deletion.
        addTemplate(QStringLiteral("样品标签"), QStringLiteral("其他"));
        MessageBoxes boxes;
        w = openMainWindow({fakeProgramPath()});
        auto* list = control<QListWidget>(w.get(), "lbxTemplateList");
        list->setCurrentRow(0);
        QCOMPARE(title(), QStringLiteral("样品小标签"));
        boxes.answers << message_box::Answer::Yes;
        // The queued Yes confirms the deletion; the row is then gone from the database.
        control<QToolButton>(w.get(), "sbtDelPT")->click();
        QVERIFY(!stored(id));

        // Twice: the name is free the first time, taken by the restored one the second.
        const QString names[] = {QStringLiteral("样品小标签"),
                                 QStringLiteral("样品小标签（恢复）")};
        // Zero on the first pass. On the second pass it holds the first restore's new id, which
        // the row and the question must mention.
        qint32 restoredId = 0;
        for (const QString& name : names) {
            boxes.clear();
            whenModal<HistoryWindow>([&](HistoryWindow& h) {
                // A successful restore may already have closed the window, so reject only when it
                // is still shown.
                const auto close = qScopeGuard([&] {
                    if (h.isVisible())
                        h.reject();
                });
                auto* tv = control<QTreeWidget>(&h, "versionList");
                // One deleted template still gives one row, because each restore creates a new
                // template instead of reviving the old one.
                QCOMPARE(tv->topLevelItemCount(), 1);
                // The second time it is marked as restored, and restoring again asks.
                QCOMPARE(rowTexts(tv, 0).mid(1),
                         (QStringList{settings::load().dbUser + QStringLiteral("@127.0.0.1"),
                                      QStringLiteral("样品小标签"), QStringLiteral("样品标签"),
                                      QStringLiteral("是"),
                                      restoredId
                                          ? QStringLiteral("已恢复（新模板 ID %1）").arg(restoredId)
                                          : QString()}));
                QVERIFY(h.previewLoaded());
                // The summary names the deleted template's original id.
                QVERIFY(control<QPlainTextEdit>(&h, "changesText")
                            ->toPlainText()
                            .contains(QStringLiteral("原 ID：%1").arg(id)));
                boxes.answers << message_box::Answer::Yes;
                QTest::mouseClick(control<QPushButton>(&h, "restoreButton"), Qt::LeftButton);
            });
            openFromContextMenu(*w, "deletedTemplatesAction");
            // First pass: the original name is free. Second pass: it is taken by the first copy,
            // so the name gets the suffix.
            const auto restored = storedByName(name);
            QVERIFY(restored);
            // The restored copy gets a new id, never the deleted one's.
            QVERIFY(restored->pt_id != id);
            QCOMPARE(restored->pt_content, layout);
            QCOMPARE(title(), name);
            QCOMPARE(w->currentTemplateId(), restored->pt_id);
            // The first text is the question, and only the second pass warns that the template was
            // already restored.
            QCOMPARE(boxes.texts.first().contains(QStringLiteral("已经恢复过")), restoredId != 0);
            restoredId = restored->pt_id;
        }
        QVERIFY(boxes.texts.last().contains(QStringLiteral("样品小标签（恢复）")));

        // The restored template's history goes on into the deleted one's versions.
        bool linked = false;
        // The current template is now the second restored copy, and its history reaches back into
        // the deleted template's version.
        whenModal<HistoryWindow>([&](HistoryWindow& h) {
            auto* tv = control<QTreeWidget>(&h, "versionList");
            // The current version, made by the restore, then the deleted template as it was.
            linked = tv->topLevelItemCount() == 2 &&
                     rowTexts(tv, 0).at(3) == QStringLiteral("从已删除的模板恢复") &&
                     rowTexts(tv, 1).at(4) == QStringLiteral("样品小标签");
            h.reject();
        });
        openFromContextMenu(*w, "historyAction");
        QVERIFY(linked);
    }

    // An installation whose database was not upgraded: everything else works, and the history
    // says why it is not there.
    void withoutHistoryTable() {
        // Removes the three triggers and the history table, leaving the database as it was before
        // the upgrade.
        for (const char* sql :
             {"DROP TRIGGER print_template_history_update",
              "DROP TRIGGER print_template_history_delete",
              "DROP TRIGGER print_template_history_insert", "DROP TABLE print_template_history"})
            asAdmin(QString::fromLatin1(sql));
        // On leaving, the guard reruns the sandbox start, giving it two minutes. Failure stops the
        // whole run, because later tests need the table.
        const auto upgrade = qScopeGuard([] {
            // The sandbox's start runs the upgrade script again.
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("bash"),
                    {QStringLiteral(TESSMARK_SOURCE_DIR "/scripts/sandbox-db"),
                     QStringLiteral("start")});
            if (!p.waitForFinished(120000) || p.exitCode() != 0)
                qFatal("the sandbox's schema could not be put back");
        });
        // Two templates, so that after a is deleted the browser can move on to b.
        const qint32 id =
            addTemplateWithContent(QStringLiteral("g"), QStringLiteral("a"), baseLayout());
        addTemplateWithContent(QStringLiteral("g"), QStringLiteral("b"), baseLayout());
        MessageBoxes boxes;
        w = openMainWindow({fakeProgramPath()});
        QCOMPARE(title(), QStringLiteral("a"));

        // Edit and save in the designer window.
        whenDesignerReady([](TfmPackLabelDesigner& d) {
            control<QLineEdit>(&d, "edPTName")->setText(QStringLiteral("a2"));
            control<QPushButton>(&d, "bbtOK")->click();
        });
        control<QToolButton>(w.get(), "sbtEditPT")->click();
        // Saving works without the history table.
        QCOMPARE(stored(id)->pt_name, QStringLiteral("a2"));

        // Each history command shows one message naming the upgrade script and opens no window.
        for (const char* action : {"historyAction", "deletedTemplatesAction"}) {
            boxes.clear();
            openFromContextMenu(*w, action);
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().contains(QStringLiteral("smart_production_upgrade.sql")),
                     qPrintable(boxes.texts.first()));
            QVERIFY(!QApplication::activeModalWidget());
        }

        // Delete from the browser.
        boxes.answers << message_box::Answer::Yes;
        // Deleting still works, and the browser moves on to the remaining template.
        control<QToolButton>(w.get(), "sbtDelPT")->click();
        QVERIFY(!stored(id));
        QCOMPARE(title(), QStringLiteral("b"));
    }
};

// Expands to the test program's main for this class; the moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
TESSMARK_APP_TEST_MAIN(TestHistory)
#include "test_history.moc"
