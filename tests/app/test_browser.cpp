// The main window's template browser, driven as a user would, against the sandbox database.
#include "../common/icon_ink.h"
#include "app_fixture.h"
#include "fake_report.h"
#include "main_window.h"
#include "pack_label_designer.h"
#include "report_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

using namespace tessmark;
using namespace fixture;

namespace {

// Collects the text of every row from top to bottom, so a whole list can be checked with one
// QCOMPARE; an empty list gives an empty QStringList.
QStringList itemTexts(const QListWidget* list) {
    QStringList r;
    for (int i = 0; i < list->count(); ++i)
        r << list->item(i)->text();
    return r;
}

// Collects the combo box entries in index order, in the same way as itemTexts, so the group list
// can be compared as a whole.
QStringList comboTexts(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

} // namespace

// Each slot starts from an empty template table, which init() clears, and opens a fresh main
// window with open(). cleanup() destroys the window and deletes the saved window state, so no test
// opens on the group or size another test left behind. The report component is replaced by a
// FakeComponent for the whole run, and its counters show how often a layout was previewed and how
// many engines were made.
class TestBrowser : public QObject {
    Q_OBJECT

    FakeComponent component;
    // The window under test. The helpers below dereference it, so they may only be used after
    // open(). cleanup() resets it, and remembersGroupAndPlace resets and reopens it within one
    // test.
    std::unique_ptr<TfmMain> w;

    // Looks up a control of the current window by its object name, using the fixture's control<T>.
    template <typename T> T* child(const char* name) { return control<T>(w.get(), name); }
    // The label that names the template shown, which is also where a load failure such as "<b>
    // 加载失败" appears.
    QString title() { return child<QLabel>("lbPTName")->text(); }
    QListWidget* list() { return child<QListWidget>("lbxTemplateList"); }
    QComboBox* groups() { return child<QComboBox>("cbxTemplateGroup"); }
    // The fake program path comes first in the argument list, followed by any options such as
    // --admin. Any earlier window is released when w is replaced.
    void open(const QStringList& extra = {}) {
        w = openMainWindow(QStringList{fakeProgramPath()} + extra);
    }
    // A click in the list, as the user makes it.
    void clickItem(const QString& text) {
        // Exact matching keeps a name such as "a" from also finding "a副本".
        const auto found = list()->findItems(text, Qt::MatchExactly);
        // A failed QVERIFY2 returns from this helper only. The failure is recorded, but the
        // calling test goes on running.
        QVERIFY2(!found.isEmpty(), qPrintable(text));
        // The click goes to the centre of the row's rectangle on the viewport, so the list handles
        // a real press and release, with its own selection rules, instead of a setCurrentItem
        // call.
        const QRect r = list()->visualItemRect(found.first());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Sets the index and then emits activated by hand, because setCurrentIndex alone emits
    // currentIndexChanged but never activated, which is the signal a user's choice sends.
    void pickGroup(const QString& group) {
        const int i = groups()->findText(group);
        // A group that is not in the combo fails here, instead of going on with index -1.
        QVERIFY(i >= 0);
        groups()->setCurrentIndex(i);
        emit groups()->activated(i);
    }

private slots:
    // Installs the fake report component before any window exists, and removes it after the last
    // test.
    void initTestCase() { report_source::setOverride(&component); }
    void cleanupTestCase() { report_source::setOverride(nullptr); }
    // With the table emptied, open() finds no templates. As
    // firstStartStoresAndShowsTheBaseTemplate checks, the window then stores and shows the base
    // template.
    void init() { clearTemplates(); }
    // The window is destroyed before the state file is removed, so the next test does not open on
    // this test's group and size.
    void cleanup() {
        w.reset();
        forgetWindowState();
    }
    // Deletes the window-state file under the generic config location. remembersGroupAndPlace
    // reads the same file back.
    static void forgetWindowState() {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/Brevant/Tessmark-window.conf"));
    }
    // Renames the stored row behind the window's back, as another instance would.
    static void renameStored(qint32 id, const QString& name) {
        // Uses a database connection of its own, so the change does not come from the window's
        // code.
        TSmartDB db;
        auto q = db.NewQuery();
        // The integer id is put into the text directly, while the name is bound as a parameter, so
        // quotes or Chinese characters in it need no escaping.
        q->setText(
            QStringLiteral("UPDATE print_template SET pt_name = :name WHERE pt_id = %1").arg(id));
        q->bind(QStringLiteral("name"), name);
        // The result of exec is not checked. A later QCOMPARE on the list shows whether the rename
        // happened.
        q->exec();
    }

    // The second column says whether the edit and delete buttons must be enabled. Only the exact
    // option "--admin" allows editing the fixed base template; "-Admin" differs in dashes and
    // letter case and must not.
    void firstStartStoresAndShowsTheBaseTemplate_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("editable");
        QTest::newRow("user") << QStringList{} << false;
        QTest::newRow("--admin") << QStringList{QStringLiteral("--admin")} << true;
        QTest::newRow("-Admin is not admin") << QStringList{QStringLiteral("-Admin")} << false;
    }
    void firstStartStoresAndShowsTheBaseTemplate() {
        QFETCH(QStringList, options);
        QFETCH(bool, editable);
        // Records the text of every message box shown. The check below proves that a first start
        // shows none.
        MessageBoxes boxes;
        open(options);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));

        // The base template is looked up by name, because its id is given by the store.
        const auto base = storedByName(QStringLiteral("外单基础模板"));
        QVERIFY(base);
        QCOMPARE(base->pt_group, QStringLiteral("成品包装外标签"));
        QVERIFY(base->is_fixed);
        QVERIFY(!base->is_visible);
        QVERIFY(base->apply_to.isEmpty());
        // apply_to reads as empty both for an empty text and for NULL, so applyToIsNull asks the
        // column itself to tell them apart.
        QVERIFY(!applyToIsNull(base->pt_id));
        QFile resource(QStringLiteral(":/app/pack_label.json"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        // The stored layout must equal the bundled resource pack_label.json byte for byte.
        QCOMPARE(base->pt_content, resource.readAll());

        // The window shows exactly that one group and that one template, with its id and with no
        // apply-to rows.
        QCOMPARE(comboTexts(groups()), QStringList{QStringLiteral("成品包装外标签")});
        QCOMPARE(itemTexts(list()), QStringList{QStringLiteral("外单基础模板")});
        QCOMPARE(title(), QStringLiteral("外单基础模板"));
        QCOMPARE(w->currentTemplateId(), base->pt_id);
        QCOMPARE(child<QListWidget>("lbxApplyTo")->count(), 0);

        auto* visibility = child<QLabel>("lbPTVisibility");
        // An invisible template starts with a red background and yellow text.
        QCOMPARE(visibility->text(), QStringLiteral("生产 *不* 可见"));
        QCOMPARE(visibility->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(visibility->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        // Each QTRY waits up to 1500 ms. The colours must swap to yellow on red and then back, so
        // one flash step has to take less than 1.5 s.
        QTRY_COMPARE_WITH_TIMEOUT(visibility->palette().color(QPalette::Window),
                                  QColor(255, 255, 0), 1500);
        QCOMPARE(visibility->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(visibility->palette().color(QPalette::Window), QColor(255, 0, 0),
                                  1500);

        // The base template is fixed, so edit and delete depend on --admin, while copy is enabled
        // in every row.
        QCOMPARE(child<QToolButton>("sbtEditPT")->isEnabled(), editable);
        QCOMPARE(child<QToolButton>("sbtDelPT")->isEnabled(), editable);
        QVERIFY(child<QToolButton>("sbtCopyPT")->isEnabled());
        // Only the start of the title is compared, because what follows is the build time. The
        // prefix runs through the space after the build-time label: 8 letters, a space, "[", 7 for
        // LINUX64, 版, the full-width comma and 4 more characters make 24.
        QCOMPARE(w->windowTitle().left(24), QStringLiteral("Tessmark [LINUX64版，构建时间 "));
    }

    void visibleTemplateShowsSteadyGreenLabel() {
        // The last argument makes the template visible to production. The apply-to text is split
        // at the comma into two items.
        addTemplate(QStringLiteral("G"), QStringLiteral("可见模板"),
                    QStringLiteral("23A001-40S@S,\"23 B@Z\""), true);
        open();
        auto* visibility = child<QLabel>("lbPTVisibility");
        QCOMPARE(visibility->text(), QStringLiteral("生产可见"));
        // A visible template gets a steady green background with black text.
        QCOMPARE(visibility->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(visibility->palette().color(QPalette::WindowText), QColor(Qt::black));
        // Only the flash timer changes the colours, and it does not run.
        QVERIFY(!child<QTimer>("tmFlash")->isActive());
        // A quoted item keeps its blank.
        QCOMPARE(itemTexts(child<QListWidget>("lbxApplyTo")),
                 (QStringList{QStringLiteral("23A001-40S@S"), QStringLiteral("23 B@Z")}));
        // A visible template that is not fixed can be edited without --admin.
        QVERIFY(child<QToolButton>("sbtEditPT")->isEnabled());
    }

    // Three spellings of one group name fall into one group when compared without letter case, and
    // "Beta" stays separate.
    void groupsDifferingInLetterCaseAreOne() {
        addTemplate(QStringLiteral("Alpha"), QStringLiteral("a1"));
        addTemplate(QStringLiteral("Beta"), QStringLiteral("b1"));
        addTemplate(QStringLiteral("ALPHA"), QStringLiteral("a2"));
        addTemplate(QStringLiteral("Alpha"), QStringLiteral("a3"));
        open();
        // The combo holds one entry for each case-insensitive group, spelled "Alpha" and not
        // "ALPHA".
        QCOMPARE(comboTexts(groups()), (QStringList{"Alpha", "Beta"}));
        // The list holds the group's templates whatever their letter case.
        QCOMPARE(itemTexts(list()), (QStringList{"a1", "a2", "a3"}));
        // At start, the first template of the first group is shown.
        QCOMPARE(title(), QStringLiteral("a1"));
        // Choosing another group shows its first template.
        pickGroup(QStringLiteral("Beta"));
        QCOMPARE(itemTexts(list()), QStringList{"b1"});
        QCOMPARE(title(), QStringLiteral("b1"));
    }

    // previews counts how often the fake viewer showed a layout. Each user action must add exactly
    // one, so filling the list and selecting a row from code must not show the same template a
    // second time.
    void programmaticSelectionShowsATemplateOnce() {
        addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        addTemplate(QStringLiteral("G"), QStringLiteral("t2"));
        open();
        // The fake viewer exists once the window has opened, and previews is read from it.
        QVERIFY(component.viewer);
        const int before = component.viewer->previews;
        // Picking the group that is already shown still shows a layout once, not zero or two
        // times.
        pickGroup(QStringLiteral("G"));
        QCOMPARE(component.viewer->previews, before + 1);
        clickItem(QStringLiteral("t2"));
        QCOMPARE(title(), QStringLiteral("t2"));
        QCOMPARE(component.viewer->previews, before + 2);
        // Picking the group again shows the current template again.
        pickGroup(QStringLiteral("G"));
        // The current template stays t2 and does not fall back to t1, the first template of the
        // group.
        QCOMPARE(title(), QStringLiteral("t2"));
    }

    // Both rows are clicks that would deselect the current row in a list left to its defaults: a
    // click on empty viewport space, or a Ctrl+click that toggles the selected row.
    void clicksThatWouldClearTheSelectionKeepIt_data() {
        QTest::addColumn<bool>("belowTheList");
        QTest::newRow("empty area below the last template") << true;
        QTest::newRow("Ctrl+click on the selected template") << false;
    }
    void clicksThatWouldClearTheSelectionKeepIt() {
        QFETCH(bool, belowTheList);
        addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        addTemplate(QStringLiteral("G"), QStringLiteral("t2"));
        open();
        clickItem(QStringLiteral("t2"));
        const qint32 shown = w->currentTemplateId();
        const int previews = component.viewer->previews;
        // Row 1 is t2, the last of the two templates.
        const QRect last = list()->visualItemRect(list()->item(1));
        if (belowTheList) {
            // A point three row heights below the last row. The next two checks make the test fail
            // if the viewport is too short for it or if a row lies there.
            const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
            QVERIFY(list()->viewport()->rect().contains(below));
            QVERIFY(!list()->itemAt(below));
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, below);
        } else {
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              last.center());
        }
        // After either click, the selection, title, id, buttons and preview count are unchanged.
        QVERIFY(list()->item(1)->isSelected());
        QCOMPARE(title(), QStringLiteral("t2"));
        QCOMPARE(w->currentTemplateId(), shown);
        QVERIFY(child<QToolButton>("sbtEditPT")->isEnabled());
        QVERIFY(child<QToolButton>("sbtDelPT")->isEnabled());
        QCOMPARE(component.viewer->previews, previews); // not even shown again
        // The list still works as before.
        clickItem(QStringLiteral("t1"));
        QCOMPARE(title(), QStringLiteral("t1"));
    }

    // Group and name are typed with blanks, a tab and a newline around them, and the stored and
    // shown values must come out trimmed.
    void newTemplateIsStoredAndSelected() {
        addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        open();
        MessageBoxes boxes;
        // Registered before the click below, because the designer runs while that click is being
        // handled. The callback fills the designer in and presses OK.
        whenDesignerReady([](TfmPackLabelDesigner& d) {
            d.findChild<QComboBox*>("cbxPTGroup")->setCurrentText(QStringLiteral(" 新组 "));
            d.findChild<QLineEdit*>("edPTName")->setText(QStringLiteral("\t新模板\n"));
            // The fake designer's design is a plain-text field, and its text is stored as
            // pt_content byte for byte.
            d.findChild<QPlainTextEdit*>("fakeDesigner")->setPlainText(QStringLiteral("{\"n\":1}"));
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtNewPT")->click();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        const auto t = storedByName(QStringLiteral("新模板"));
        QVERIFY(t);
        QCOMPARE(t->pt_group, QStringLiteral("新组"));
        QCOMPARE(t->pt_content, QByteArray("{\"n\":1}"));
        // A new template is not fixed, even though the base template is.
        QVERIFY(!t->is_fixed);
        // No apply-to item: the empty text ("any batch"), not NULL.
        QVERIFY(!applyToIsNull(t->pt_id));
        // After saving, the window switches to the new group and shows the new template.
        QCOMPARE(groups()->currentText(), QStringLiteral("新组"));
        QCOMPARE(title(), QStringLiteral("新模板"));
        QCOMPARE(w->currentTemplateId(), t->pt_id);
    }

    // Copying the fixed base template proposes the name with "副本" added. The copy keeps group and
    // visibility but is not fixed, so it can be edited without --admin.
    void copyOfTheBaseTemplateIsNotFixed() {
        open();
        const auto base = storedByName(QStringLiteral("外单基础模板"));
        QVERIFY(base);
        QString shownName;
        whenDesignerReady([&](TfmPackLabelDesigner& d) {
            // The proposed name is read before OK is pressed, and OK keeps it unchanged.
            shownName = d.findChild<QLineEdit*>("edPTName")->text();
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtCopyPT")->click();
        QCOMPARE(shownName, QStringLiteral("外单基础模板副本"));
        const auto copy = storedByName(QStringLiteral("外单基础模板副本"));
        QVERIFY(copy);
        QVERIFY(!copy->is_fixed);
        QCOMPARE(copy->pt_group, base->pt_group);
        QCOMPARE(copy->is_visible, base->is_visible);
        QCOMPARE(title(), QStringLiteral("外单基础模板副本"));
        QVERIFY(child<QToolButton>("sbtEditPT")->isEnabled());
        // Reading the base row again shows that copying left the original layout as it was.
        QCOMPARE(stored(base->pt_id)->pt_content, base->pt_content);
    }

    // The first OK uses "TAKEN", which the store holds to be the same as "taken", and is refused
    // with a message. The dialog stays open with the input kept. A second OK under the name "free"
    // then saves.
    void duplicateNameKeepsTheWindowAndItsInput() {
        const qint32 taken = addTemplate(QStringLiteral("G"), QStringLiteral("taken"));
        open();
        MessageBoxes boxes;
        QStringList afterRefusal;
        whenDesignerReady([&](TfmPackLabelDesigner& d) {
            auto* name = d.findChild<QLineEdit*>("edPTName");
            auto* design = d.findChild<QPlainTextEdit*>("fakeDesigner");
            d.findChild<QComboBox*>("cbxPTGroup")->setCurrentText(QStringLiteral("G"));
            name->setText(QStringLiteral("TAKEN"));
            design->setPlainText(QStringLiteral("{\"mine\":1}"));
            d.findChild<QPushButton*>("bbtOK")->click();
            // Read right after the refused OK, while the designer is still running, to prove it
            // neither closed nor lost its input.
            afterRefusal << (d.isVisible() ? "open" : "closed") << name->text()
                         << design->toPlainText();
            name->setText(QStringLiteral("free"));
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtNewPT")->click();
        // The store's collation takes "TAKEN" for "taken": the message says which it met.
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("保存新模板失败，通常是因为模板名称重复了。\r\n"
                                            "可以给模板改个名字，再尝试保存\r\n"
                                            "重名的模板：分组“G”中的“taken”（ID=%1）")
                                 .arg(taken)});
        // The order is: the dialog's state, then the name, then the design text.
        QCOMPARE(afterRefusal, (QStringList{"open", "TAKEN", "{\"mine\":1}"}));
        QVERIFY(storedByName(QStringLiteral("free")));
        QCOMPARE(title(), QStringLiteral("free"));
    }

    // OK without a change is a save like any other: no message, the list is reloaded.
    void editWithUnchangedValuesClosesAsSaved() {
        // The id is kept so that the same row can be checked after the edit.
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        open();
        // Someone adds a template meanwhile: the reload after the edit shows it.
        addTemplate(QStringLiteral("G"), QStringLiteral("t2"));
        MessageBoxes boxes;
        // The stored row before the edit, whose layout must come back unchanged.
        const auto before = stored(id);
        whenDesignerReady(
            [](TfmPackLabelDesigner& d) { d.findChild<QPushButton*>("bbtOK")->click(); });
        child<QToolButton>("sbtEditPT")->click();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        // t2 was added after open(), so it appears only because the list is read again after OK,
        // and the edited template stays current.
        QCOMPARE(itemTexts(list()), (QStringList{"t1", "t2"}));
        QCOMPARE(w->currentTemplateId(), id);
        QCOMPARE(stored(id)->pt_content, before->pt_content);
    }

    // The row is deleted after the designer has loaded it and before OK. Saving then fails as an
    // update, and the one question that follows is answered with the first choice, which stores
    // the work as a new template.
    void editOfATemplateDeletedWhileTheWindowIsOpen() {
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        addTemplate(QStringLiteral("G"), QStringLiteral("t2"));
        open();
        MessageBoxes boxes;
        // Queued answers go to the question boxes in the order they appear.
        boxes.answers << message_box::Answer::Choice1; // 另存为新模板
        whenDesignerReady([id](TfmPackLabelDesigner& d) {
            deleteTemplate(id);
            d.findChild<QLineEdit*>("edPTName")->setText(QStringLiteral("t1 改"));
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtEditPT")->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith(
            QStringLiteral("更新模板失败，似乎模板已经被其他人删除")));
        // The work is stored as a new template, and shown.
        QCOMPARE(itemTexts(list()), (QStringList{"t2", "t1 改"}));
        QCOMPARE(title(), QStringLiteral("t1 改"));
        QCOMPARE(templateCount(), 2);
    }

    // One edit changes the name, the layout and the production visibility. All three must be
    // stored in the same row and shown.
    void editStoresTheChanges() {
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        open();
        MessageBoxes boxes;
        whenDesignerReady([](TfmPackLabelDesigner& d) {
            d.findChild<QLineEdit*>("edPTName")->setText(QStringLiteral("t1 改"));
            d.findChild<QPlainTextEdit*>("fakeDesigner")->setPlainText(QStringLiteral("{\"v\":2}"));
            // Unchecking this clears is_visible, and the window then shows the not-visible text.
            d.findChild<QCheckBox*>("chbProdVisible")->setChecked(false);
            d.findChild<QPushButton*>("bbtOK")->click();
        });
        child<QToolButton>("sbtEditPT")->click();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        const auto t = stored(id);
        QCOMPARE(t->pt_name, QStringLiteral("t1 改"));
        QCOMPARE(t->pt_content, QByteArray("{\"v\":2}"));
        QVERIFY(!t->is_visible);
        QCOMPARE(title(), QStringLiteral("t1 改"));
        QCOMPARE(child<QLabel>("lbPTVisibility")->text(), QStringLiteral("生产 *不* 可见"));
    }

    // Starting from a1, a2 and a3 in A and b1 in B: with no answer queued, the question gets its
    // default No. Then deleting a2 shows a3, deleting a3 (now last) shows a1, deleting b1 removes
    // group B and shows a1, and deleting a1 leaves the store empty, so the base template is stored
    // again.
    void deleteShowsTheNeighbour() {
        addTemplate(QStringLiteral("A"), QStringLiteral("a1"));
        addTemplate(QStringLiteral("A"), QStringLiteral("a2"));
        addTemplate(QStringLiteral("A"), QStringLiteral("a3"));
        addTemplate(QStringLiteral("B"), QStringLiteral("b1"));
        open();
        MessageBoxes boxes;

        // No (also the default) deletes nothing.
        clickItem(QStringLiteral("a2"));
        child<QToolButton>("sbtDelPT")->click();
        // The question names the template as group/name.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("确定要删除模板 A/a2 吗？")});
        QCOMPARE(boxes.requests.first().buttons, message_box::Buttons::YesNo);
        QCOMPARE(boxes.requests.first().defaultAnswer, message_box::Answer::No);
        QCOMPARE(templateCount(), 4);

        // A middle item: the one after it.
        boxes.answers << message_box::Answer::Yes;
        child<QToolButton>("sbtDelPT")->click();
        QCOMPARE(itemTexts(list()), (QStringList{"a1", "a3"}));
        QCOMPARE(title(), QStringLiteral("a3"));

        // The last item: the one before it.
        boxes.answers << message_box::Answer::Yes;
        child<QToolButton>("sbtDelPT")->click();
        QCOMPARE(itemTexts(list()), QStringList{"a1"});
        QCOMPARE(title(), QStringLiteral("a1"));

        // The only item of a group: the first group and its first template.
        pickGroup(QStringLiteral("B"));
        boxes.answers << message_box::Answer::Yes;
        child<QToolButton>("sbtDelPT")->click();
        QCOMPARE(comboTexts(groups()), QStringList{"A"});
        QCOMPARE(title(), QStringLiteral("a1"));

        // The only template of the store: the base template comes back.
        boxes.answers << message_box::Answer::Yes;
        child<QToolButton>("sbtDelPT")->click();
        QCOMPARE(itemTexts(list()), QStringList{QStringLiteral("外单基础模板")});
        QCOMPARE(templateCount(), 1);
    }

    // b is deleted after open(), so the window still lists it. a is deleted later, while it is
    // shown.
    void templateDeletedMeanwhile() {
        const qint32 a = addTemplate(QStringLiteral("G"), QStringLiteral("a"));
        const qint32 b = addTemplate(QStringLiteral("G"), QStringLiteral("b"));
        open();
        deleteTemplate(b);
        MessageBoxes boxes;

        // Showing it: its layout is gone, so it does not load.
        clickItem(QStringLiteral("b"));
        // A template that fails to load gets the failure title and id 0, both buttons are
        // disabled, and the visibility label is empty.
        QCOMPARE(title(), QStringLiteral("<b> 加载失败"));
        QCOMPARE(w->currentTemplateId(), 0);
        QVERIFY(!child<QToolButton>("sbtEditPT")->isEnabled());
        QVERIFY(!child<QToolButton>("sbtDelPT")->isEnabled());
        QCOMPARE(child<QLabel>("lbPTVisibility")->text(), QString());
        // Copy and Edit open nothing without a template shown.
        child<QToolButton>("sbtCopyPT")->click();
        QVERIFY(boxes.texts.isEmpty());

        // Editing a template that goes away while the browser still shows it.
        clickItem(QStringLiteral("a"));
        QCOMPARE(w->currentTemplateId(), a);
        deleteTemplate(a);
        child<QToolButton>("sbtEditPT")->click();
        // Editing a row that is gone shows two messages in this order: first the failed load with
        // its id, then the failed start of the designer.
        QCOMPARE(
            boxes.texts,
            (QStringList{QStringLiteral("没能加载指定的模板(ID=%1)，可能被其他人删除了 :(").arg(a),
                         QStringLiteral("初始化模板失败")}));
        // Nothing was saved. Back in the window, the list follows the store: both are gone, so
        // the base template is stored again.
        QEvent activate(QEvent::WindowActivate);
        // The activation event is sent directly, without going through the window system.
        // QTRY_COMPARE waits because the list may be read again later than the event.
        QApplication::sendEvent(w.get(), &activate);
        QTRY_COMPARE(itemTexts(list()), QStringList{QStringLiteral("外单基础模板")});
        // Both test rows are gone, so exactly one row, the base template stored again, is left.
        QCOMPARE(templateCount(), 1);
    }

    // A reload that fails keeps what the list shows usable: its templates still preview with
    // their apply-to lists and can be deleted.
    void failedReloadKeepsTheListUsable() {
        // a gets an apply-to text of two comma-separated items, which must still show after the
        // failed reload.
        addTemplate(QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("x@S,y@Z"));
        addTemplate(QStringLiteral("G"), QStringLiteral("b"));
        open();
        MessageBoxes boxes;
        // The statement runs through asAdmin, because the program's own account cannot rename
        // tables.
        const auto rename = [](const char* from, const char* to) {
            // The program's account may not rename tables.
            asAdmin(QStringLiteral("RENAME TABLE %1 TO %2")
                        .arg(QLatin1String(from), QLatin1String(to)));
        };
        whenDesignerReady([&](TfmPackLabelDesigner& d) {
            d.findChild<QComboBox*>("cbxPTGroup")->setCurrentText(QStringLiteral("G"));
            d.findChild<QLineEdit*>("edPTName")->setText(QStringLiteral("c"));
            d.findChild<QPlainTextEdit*>("fakeDesigner")->setPlainText(QStringLiteral("{\"c\":1}"));
            d.findChild<QPushButton*>("bbtOK")->click();
            // Stored; the table goes away before the browser reloads its list.
            rename("print_template", "print_template_away");
        });
        child<QToolButton>("sbtNewPT")->click();
        // The table is restored before any check, so the preview and delete below reach the store
        // again.
        rename("print_template_away", "print_template");
        // The one message is the failed reload. The save itself showed none.
        QCOMPARE(boxes.texts.size(), 1); // the failed reload, from the general error report
        // The list keeps its old contents, a and b, and c is not in it, because the reload failed.
        QCOMPARE(itemTexts(list()), (QStringList{"a", "b"}));

        clickItem(QStringLiteral("a"));
        QCOMPARE(title(), QStringLiteral("a"));
        // The comma-separated apply-to text shows as two rows.
        QCOMPARE(itemTexts(child<QListWidget>("lbxApplyTo")), (QStringList{"x@S", "y@Z"}));
        boxes.answers << message_box::Answer::Yes;
        child<QToolButton>("sbtDelPT")->click();
        QVERIFY(!storedByName(QStringLiteral("a")));
        // This delete's reload succeeds, so the list now includes c, which was stored earlier.
        QCOMPARE(itemTexts(list()), (QStringList{"b", "c"}));
    }

    void layoutThatDoesNotLoad_data() {
        QTest::addColumn<QByteArray>("content");
        // The first row is text that is not a layout at all.
        QTest::newRow("not a layout") << QByteArray("not a layout");
        // Read leniently, the bytes would load as a layout holding U+FFFD instead.
        QTest::newRow("not UTF-8") << QByteArray("{\"v\":\"\xff\xfe\"}");
    }
    // The broken template is added first, so it is the one shown at start. The good one must still
    // load after a click.
    void layoutThatDoesNotLoad() {
        QFETCH(QByteArray, content);
        addTemplateWithContent(QStringLiteral("G"), QStringLiteral("broken"), content);
        addTemplate(QStringLiteral("G"), QStringLiteral("fine"));
        open();
        // The failure title puts the name in angle brackets, and no template id is held.
        QCOMPARE(title(), QStringLiteral("<broken> 加载失败"));
        QCOMPARE(w->currentTemplateId(), 0);
        QVERIFY(!child<QToolButton>("sbtEditPT")->isEnabled());
        QVERIFY(!child<QToolButton>("sbtDelPT")->isEnabled());
        // A template that did not load starts no flashing, even though its visibility is unknown.
        QVERIFY(!child<QTimer>("tmFlash")->isActive());
        clickItem(QStringLiteral("fine"));
        QCOMPARE(title(), QStringLiteral("fine"));
        QVERIFY(child<QToolButton>("sbtDelPT")->isEnabled());
    }

    // The template commands and the settings button show the program's icons at the size
    // the report component uses.
    void commandButtonsShowTheirIcons() {
        // One template exists, so the edit, copy and delete buttons belong to a shown template.
        addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        open();
        for (const char* name : {"sbtNewPT", "sbtEditPT", "sbtCopyPT", "sbtDelPT", "sbtSettings"}) {
            auto* b = child<QToolButton>(name);
            // Every button uses 22×22 icons.
            QCOMPARE(b->iconSize(), QSize(22, 22));
            // More than 10 inked pixels means the icon drew something and is not blank.
            QVERIFY2(inkedPixels(drawnIcon(b->icon(), b->iconSize())) > 10, name);
        }
    }

    // Edit on a stored text the component cannot read: the window says so and does not open,
    // so OK can never store an empty design over the stored bytes.
    void editOfALayoutThatDoesNotLoadKeepsTheStoredBytes() {
        // The same bytes as the not-UTF-8 row of layoutThatDoesNotLoad. They must still be stored
        // unchanged at the end.
        const QByteArray content("{\"v\":\"\xff\xfe\"}");
        const qint32 id =
            addTemplateWithContent(QStringLiteral("G"), QStringLiteral("broken"), content);
        // Opened with --admin so that editing is allowed and only the unreadable layout can stop
        // it.
        open({QStringLiteral("--admin")});
        MessageBoxes boxes;
        // Were the window to open, OK would be pressed at once; the timer dies with the test.
        bool opened = false;
        // Polls every 10 ms for a prepared designer. If one ever runs, it records that and presses
        // OK, which would try to store over the bytes. The timer is local, so it stops when the
        // test returns.
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&opened] {
            auto* d = qobject_cast<TfmPackLabelDesigner*>(QApplication::activeModalWidget());
            if (d && d->isPrepared()) {
                opened = true;
                d->findChild<QPushButton*>("bbtOK")->click();
            }
        });
        watch.start();
        // A designer made directly, without the main window's buttons. EditTemplate returns false
        // when it does not open.
        TfmPackLabelDesigner designer(nullptr);
        QVERIFY(!designer.EditTemplate(id));
        QVERIFY(!opened);
        // Some message must have said that the layout cannot be read.
        QVERIFY2(!boxes.texts.isEmpty() && boxes.texts.first().contains(QStringLiteral("无法读取")),
                 qPrintable(boxes.texts.join('|')));
        QCOMPARE(stored(id)->pt_content, content);
    }

    // A later activation prepares nothing again (no second engine); it only reads the list
    // again, keeping the template shown.
    void laterActivationsOnlyRefreshTheList() {
        addTemplate(QStringLiteral("G"), QStringLiteral("t1"));
        open();
        // The engine count after the first start. A later activation must not add to it.
        const int engines = component.engines;
        addTemplate(QStringLiteral("G"), QStringLiteral("t2"));
        // Hiding and showing again, then activating, repeats what happens when the user comes back
        // to the window.
        w->hide();
        w->show();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w.get(), &activate);
        QTRY_COMPARE(itemTexts(list()), (QStringList{"t1", "t2"}));
        QCOMPARE(component.engines, engines);
        // t1 stays shown while the list is read again.
        QCOMPARE(title(), QStringLiteral("t1"));
    }

    // Copies and renames made elsewhere show on F5 and when the window is activated; the
    // template shown stays selected.
    void listFollowsChangesMadeElsewhere() {
        addTemplate(QStringLiteral("G"), QStringLiteral("a"));
        const qint32 b = addTemplate(QStringLiteral("G"), QStringLiteral("b"));
        open();
        // Waits until the window is really active, so the F5 key below is handled as in an active
        // window.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        clickItem(QStringLiteral("b"));
        // The rename and the new copy are made in the store only, behind the window's back.
        renameStored(b, QStringLiteral("b 改"));
        addTemplate(QStringLiteral("G"), QStringLiteral("a副本"));
        QTest::keyClick(w.get(), Qt::Key_F5);
        // After F5 the renamed row keeps its place and the new copy is added.
        QCOMPARE(itemTexts(list()), (QStringList{"a", "b 改", "a副本"}));
        QCOMPARE(title(), QStringLiteral("b 改"));
        // The template shown stays selected by its id, even though its name has changed.
        QCOMPARE(w->currentTemplateId(), b);
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("b 改"));

        // A template in a new group shows as a new combo entry after the next activation.
        addTemplate(QStringLiteral("H"), QStringLiteral("c"));
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w.get(), &activate);
        QTRY_COMPARE(comboTexts(groups()), (QStringList{"G", "H"}));
        QCOMPARE(title(), QStringLiteral("b 改"));
    }

    // The delete question names the template as the store holds it now.
    void deleteAsksWithTheCurrentName() {
        // a is the first template, so it is the one shown at start. No click is needed before
        // Delete.
        const qint32 a = addTemplate(QStringLiteral("G"), QStringLiteral("a"));
        addTemplate(QStringLiteral("G"), QStringLiteral("b"));
        open();
        MessageBoxes boxes;
        // The rename happens after open(), so the list still says "a", but the question must use
        // the stored name.
        renameStored(a, QStringLiteral("a 新"));
        child<QToolButton>("sbtDelPT")->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("确定要删除模板 G/a 新 吗？")});
        // The question got its default No, so both rows remain.
        QCOMPARE(templateCount(), 2);
        // Gone meanwhile: said, and the list follows.
        boxes.clear();
        deleteTemplate(a);
        child<QToolButton>("sbtDelPT")->click();
        // The template is gone when Delete is pressed. The window says so and reads the list
        // again, leaving b.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("模板已被其他人删除")});
        QCOMPARE(itemTexts(list()), QStringList{"b"});
    }

    // Double-click or Enter on a template opens 修改, only where editing is allowed.
    void doubleClickOrEnterEdits() {
        // The empty apply-to list, true and true make "fixed" a visible template that is fixed,
        // which this window (without --admin) must not edit.
        addTemplate(QStringLiteral("G"), QStringLiteral("fixed"), {}, true, true);
        addTemplate(QStringLiteral("G"), QStringLiteral("own"));
        open();
        int opened = 0;
        QTimer watch;
        watch.setInterval(10);
        // Counts each time a prepared, visible designer becomes the active modal widget, and
        // rejects it at once so that nothing is saved.
        connect(&watch, &QTimer::timeout, [&opened] {
            auto* d = qobject_cast<TfmPackLabelDesigner*>(QApplication::activeModalWidget());
            if (d && d->isPrepared() && d->isVisible()) {
                ++opened;
                d->done(QDialog::Rejected);
            }
        });
        watch.start();
        const auto doubleClick = [&](const QString& name) {
            const auto found = list()->findItems(name, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                               list()->visualItemRect(found.first()).center());
        };
        // own is made the current row first, so the double-click and Return act on it.
        clickItem(QStringLiteral("own"));
        doubleClick(QStringLiteral("own"));
        QCOMPARE(opened, 1);
        // Return goes to the list itself and acts on its current row.
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(opened, 2);
        // A fixed template without --admin: nothing opens.
        clickItem(QStringLiteral("fixed"));
        doubleClick(QStringLiteral("fixed"));
        QTest::keyClick(list(), Qt::Key_Return);
        // Neither the double-click nor Return on the fixed template opened a designer, so the
        // count stays 2.
        QCOMPARE(opened, 2);
    }

    // The window opens where it was closed, on the group last shown.
    void remembersGroupAndPlace() {
        addTemplate(QStringLiteral("A"), QStringLiteral("a"));
        addTemplate(QStringLiteral("B"), QStringLiteral("b"));
        open();
        pickGroup(QStringLiteral("B"));
        // QTRY_COMPARE waits because the window system may apply a resize later.
        w->resize(1040, 610);
        QTRY_COMPARE(w->size(), QSize(1040, 610));
        // close() goes through the window's close handling before it is destroyed, and that is
        // where the group and size are kept for the next start.
        w->close();
        w.reset();
        open();
        // The reopened window starts on group B and its first template, at the size from before.
        QCOMPARE(groups()->currentText(), QStringLiteral("B"));
        QCOMPARE(title(), QStringLiteral("b"));
        QCOMPARE(w->size(), QSize(1040, 610));
        forgetWindowState();
    }
};

TESSMARK_APP_TEST_MAIN(TestBrowser)
#include "test_browser.moc"
