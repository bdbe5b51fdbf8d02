// The designer window on its own: validation, the two check-list boxes, the filter, and what
// happens when the database fails while it prepares or saves.
#include "app_fixture.h"
#include "check_lists.h"
#include "erp_db.h"
#include "fake_report.h"
#include "pack_label_designer.h"
#include "report_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace tessmark;
using namespace fixture;

namespace {

// Returns a check list's item texts in list order through check_lists::texts, so whole lists can
// be compared with QCOMPARE, order included.
QStringList texts(const QListWidget* l) {
    return check_lists::texts(l);
}

// Matching is exact, so letter case counts: "A1@S" and "a1@s" are different items. Only the first
// match is changed, and the state is set directly on the item. The check-all boxes and change
// tracking must react to that state change, just as they would to a user's click.
void check(QListWidget* l, const QString& text, bool on = true) {
    const auto found = l->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked); // as an item click does
}

// Types text into a widget one character (code point) at a time, as a keyboard or an input
// method would.
void type(QWidget* w, const QString& text) {
    // toUcs4 splits the text into code points, so a character outside the BMP is sent as one event
    // carrying both UTF-16 units. A length limit then sees one character where a per-unit split
    // would give it two half-characters.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // Key_unknown with a text makes the widget insert that text, as an input method would.
        // Each press is followed by its release, so widgets that act on either event see a
        // complete keystroke.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(w, &release);
    }
}

// A port where nothing answers.
class DatabaseDown {
public:
    // The current value is kept before TESSMARK_DB_PORT is pointed at port 1, so the scope end
    // puts back whatever port the run was using. Any connection opened while this object lives
    // meets the dead port.
    DatabaseDown()
        : saved_(qgetenv("TESSMARK_DB_PORT")) {
        qputenv("TESSMARK_DB_PORT", "1");
    }
    ~DatabaseDown() { restore(); }
    // restored_ makes this idempotent. A test can call restore() early to bring the database back
    // before its checks, and the destructor then writes nothing a second time.
    void restore() {
        if (!restored_)
            qputenv("TESSMARK_DB_PORT", saved_);
        restored_ = true;
    }

private:
    QByteArray saved_;
    bool restored_ = false;
};

// The ERP database as the file-server user, who may do anything on the sandbox.
class ErpAdmin {
public:
    // The connection is built once, from params(), when the object is made. Every exec() goes
    // through that one session, which matters for LOCK TABLES, because the lock belongs to the
    // session.
    ErpAdmin()
        : conn_(params()) {}
    void exec(const QString& sql) { conn_.ExecuteDirect(sql); }

private:
    // The values come from the file-server entries of the settings (fsPort, fsUser, fsPassword)
    // rather than the program's own user. The target schema is newcrm, the one ErpNotReadable
    // revokes and grants on.
    static TMySQL56ConnParams params() {
        const AppSettings s = settings::load();
        return {s.dbHost, s.fsPort, QStringLiteral("newcrm"), s.fsUser, s.fsPassword};
    }
    TMySQL56ConnEx conn_;
};

// Holds a write lock on the ERP table: the batch query waits until release().
class ErpTableLocked {
public:
    // The write lock is held by admin_'s session, so any other session reading ct_technology waits
    // until UNLOCK TABLES is sent on that same session. For that reason admin_ must live exactly
    // as long as the lock.
    ErpTableLocked() { admin_.exec(QStringLiteral("LOCK TABLES ct_technology WRITE")); }
    ~ErpTableLocked() { release(); }
    // std::exchange returns the old flag and clears it in one step. The first call, whether made
    // mid-test or from the destructor, sends UNLOCK TABLES, and every later call does nothing.
    void release() {
        if (std::exchange(locked_, false))
            admin_.exec(QStringLiteral("UNLOCK TABLES"));
    }

private:
    ErpAdmin admin_;
    // Starts true because the constructor has already taken the lock.
    bool locked_ = true;
};

// The program's user may not read the ERP database while it lives.
class ErpNotReadable {
public:
    // REVOKE is sent in the constructor and GRANT in the destructor. A QVERIFY that returns early
    // from the test still restores read access for the cases that follow.
    ErpNotReadable() { admin_.exec(QStringLiteral("REVOKE SELECT ON newcrm.* FROM ") + user()); }
    ~ErpNotReadable() { admin_.exec(QStringLiteral("GRANT SELECT ON newcrm.* TO ") + user()); }

private:
    static QString user() {
        return QStringLiteral("'%1'@'127.0.0.1'").arg(settings::load().dbUser);
    }
    ErpAdmin admin_;
};

} // namespace

// Each private slot is one Qt Test case, run once per data row when it has a _data function.
// init() empties the template store before every run, so each templateCount() check counts only
// rows made by that run.
class TestDesigner : public QObject {
    Q_OBJECT

    FakeComponent component;

    // Shorthand for the fixture's control<T> lookup of a named child of the designer, used for
    // every widget the tests drive.
    template <typename T> static T* child(TfmPackLabelDesigner& d, const char* name) {
        return control<T>(&d, name);
    }
    // Runs fn once `which` is the active modal window and has prepared itself (for a window
    // opened while another one is open).
    static void whenThisDesignerReady(TfmPackLabelDesigner& which,
                                      std::function<void(TfmPackLabelDesigner&)> fn) {
        // The timer has no parent and polls every 10 ms. fn can only run inside the modal loop of
        // `which`, which is why the poll is started before the caller enters that loop.
        auto* poll = new QTimer;
        poll->setInterval(10);
        // `which` is captured by reference and must outlive the timer, while fn is copied into the
        // lambda. The poll is made before `which` opens, so it keeps waiting until the window is
        // both shown modally and prepared.
        QObject::connect(poll, &QTimer::timeout, [poll, &which, fn] {
            // The active-modal test is what lets nested windows work. While another dialog is on
            // top, `which` is not the active modal widget, so fn waits instead of running against
            // a window that cannot take input.
            if (QApplication::activeModalWidget() != &which || !which.isPrepared())
                return;
            // The timer is stopped before fn runs because fn may start its own modal loop, which
            // keeps ticking timers. deleteLater defers freeing it until the timer's own timeout
            // signal has returned.
            poll->stop();
            poll->deleteLater();
            fn(which);
        });
        poll->start();
    }
    // The three fields are set programmatically, not by key events, so input limits that only act
    // on typing are bypassed. inputsAreLimitedToWhatTheColumnsHold relies on that to get a
    // 250-character name into the window.
    static void fill(TfmPackLabelDesigner& d, const QString& group, const QString& name,
                     const QString& design) {
        child<QComboBox>(d, "cbxPTGroup")->setCurrentText(group);
        child<QLineEdit>(d, "edPTName")->setText(name);
        child<QPlainTextEdit>(d, "fakeDesigner")->setPlainText(design);
    }

private slots:
    // Every case in the run uses the FakeComponent as the report source. cleanupTestCase clears
    // the override again once all cases are done.
    void initTestCase() { report_source::setOverride(&component); }
    void cleanupTestCase() { report_source::setOverride(nullptr); }
    // Runs before every test function and before every data row, so each row starts with an empty
    // template store.
    void init() { clearTemplates(); }

    // Two groups are stored so the group box has something to list. The batch list loaded here
    // with TErpDB is the expected content of chlbAllBatchNo, and the same call is used as the
    // reference in the later tests.
    void newTemplateStartsEmptyAndSized() {
        addTemplate(QStringLiteral("组一"), QStringLiteral("t1"));
        addTemplate(QStringLiteral("组二"), QStringLiteral("t2"));
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        QVERIFY(!batches.isEmpty());

        TfmPackLabelDesigner d;
        QCOMPARE(d.windowTitle(), QStringLiteral("成品包装外标签模板设计"));
        QVERIFY(d.width() >= 1000 && d.height() >= 700);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Size is the larger of the floor and 90% of the screen, in integer arithmetic. A
        // 1920×1080 screen gives 1728×972; a 1024×768 screen gives 921 and 691, raised to
        // 1000×700.
        QCOMPARE(d.width(), qMax(1000, screen.width() * 90 / 100));
        QCOMPARE(d.height(), qMax(700, screen.height() * 90 / 100));

        QStringList seen;
        // The callback is registered before NewTemplate runs and fires inside that call's modal
        // loop. For that reason, results are collected into locals and only compared after
        // NewTemplate returns.
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            auto* groups = child<QComboBox>(dd, "cbxPTGroup");
            // Item order in the group box is not fixed by this test, so the texts are gathered
            // here and sorted before the comparison at the end.
            for (int i = 0; i < groups->count(); ++i)
                seen << groups->itemText(i);
            QCOMPARE(groups->currentText(), QString());
            QCOMPARE(child<QLineEdit>(dd, "edPTName")->text(), QString());
            auto* visible = child<QCheckBox>(dd, "chbProdVisible");
            QVERIFY(!visible->isChecked());
            // The flag's text colour follows its state: pure red while unchecked, pure green right
            // after setChecked(true).
            QCOMPARE(visible->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            visible->setChecked(true);
            QCOMPARE(visible->palette().color(QPalette::WindowText), QColor(0, 255, 0));
            QCOMPARE(child<QListWidget>(dd, "chlbApplyTo")->count(), 0);
            QCOMPARE(texts(child<QListWidget>(dd, "chlbAllBatchNo")), batches);
            QVERIFY(child<QPlainTextEdit>(dd, "fakeDesigner")->toPlainText().isEmpty());
            dd.done(QDialog::Rejected); // closed without the question the change would ask
        });
        // A rejected window makes NewTemplate return 0, which also shows that nothing was stored.
        QCOMPARE(d.NewTemplate(0), 0);
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("组一"), QStringLiteral("组二")}));
    }

    // Each row leaves exactly one field bad and gives the single message expected for it. The
    // "blank group" row mixes a space, a tab and the control character \x01, and expects the same
    // message as an empty group, so validation treats all three as blank.
    void okRefusesIncompleteInput_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("message");
        const QString design = QStringLiteral("{\"a\":1}");
        QTest::newRow("no group") << ""
                                  << "n" << design << "模板分组名称不能为空";
        QTest::newRow("blank group") << " \t\x01"
                                     << "n" << design << "模板分组名称不能为空";
        QTest::newRow("no name") << "g"
                                 << "" << design << "模板名称不能为空";
        QTest::newRow("blank name") << "g"
                                    << "   " << design << "模板名称不能为空";
        QTest::newRow("empty design") << "g"
                                      << "n"
                                      << ""
                                      << "模板是空的，无需保存";
    }
    // boxes records every message box the window raises, and may hold queued answers for them.
    // Each row expects exactly one message and no stored template.
    void okRefusesIncompleteInput() {
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, design);
        QFETCH(QString, message);
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        bool stayedOpen = false;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            fill(dd, group, name, design);
            child<QPushButton>(dd, "bbtOK")->click();
            // Both conditions are needed. Visibility shows OK did not close the window, and the
            // name still holding its value shows the refusal did not clear the input.
            stayedOpen = dd.isVisible() && child<QLineEdit>(dd, "edPTName")->text() == name;
            dd.done(QDialog::Rejected);
        });
        QCOMPARE(d.NewTemplate(0), 0);
        QVERIFY(stayedOpen);
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(templateCount(), 0);
    }

    // Needs more than ten batches so the filter checks below can show a strict subset. The stored
    // template holds the first batch lower-cased, plus "zz@S".
    void applyToToolsAndFilter() {
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        QVERIFY(batches.size() > 10);
        const QString first = batches.at(0);
        const QString second = batches.at(1);
        const QString third = batches.at(2);
        // The template already holds the first item in other letter case.
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t"),
                                      first.toLower() + QStringLiteral(",zz@S"));
        TfmPackLabelDesigner d;
        QString storedApplyTo;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            auto* applied = child<QListWidget>(dd, "chlbApplyTo");
            auto* all = child<QListWidget>(dd, "chlbAllBatchNo");
            auto* allBox = child<CheckAllBox>(dd, "chbCheckAllBatchNo");
            auto* appliedBox = child<CheckAllBox>(dd, "chbCheckAllApplied");
            QCOMPARE(texts(applied), (QStringList{first.toLower(), QStringLiteral("zz@S")}));

            // Item clicks keep the check-all box in step.
            check(all, third);
            // With one item of many checked, the box for the full list shows the partial state.
            QCOMPARE(allBox->checkState(), Qt::PartiallyChecked);
            check(all, second);
            check(all, first);
            // "添加所选": only what is missing, sorted once, check marks untouched.
            child<QPushButton>(dd, "sbtAddCheckedBatchNo")->click();
            // first is not added again because its lower-case form is already there, so the
            // comparison of duplicates ignores letter case and keeps the stored spelling. For
            // example, with first "AB1@S", "ab1@s" stays and "AB1@S" is skipped. second and third
            // are added, and the list is sorted.
            QStringList expected{first.toLower(), second, third, QStringLiteral("zz@S")};
            expected.sort();
            QCOMPARE(texts(applied), expected);
            // Adding leaves the source list's checks as they were, and the newly added rows arrive
            // unchecked.
            QCOMPARE(check_lists::checkedTexts(all), (QStringList{first, second, third}));
            QCOMPARE(check_lists::checkedTexts(applied), QStringList{});

            // Check-all: an indeterminate box becomes checked, then unchecked.
            QCOMPARE(appliedBox->checkState(), Qt::PartiallyChecked);
            appliedBox->click();
            QCOMPARE(appliedBox->checkState(), Qt::Checked);
            QCOMPARE(check_lists::checkedTexts(applied), texts(applied));
            appliedBox->click();
            QCOMPARE(appliedBox->checkState(), Qt::Unchecked);
            QVERIFY(check_lists::checkedTexts(applied).isEmpty());

            // "反选" then "删除所选" of some, then of all.
            check(applied, QStringLiteral("zz@S"));
            QCOMPARE(appliedBox->checkState(), Qt::PartiallyChecked);
            child<QPushButton>(dd, "sbtToggleAllApplied")->click();
            // Before the toggle only zz@S of the four items is checked, so inverting leaves the
            // other three checked (4 - 1 = 3). Removing them then leaves zz@S alone and unchecked.
            QCOMPARE(check_lists::checkedTexts(applied).size(), expected.size() - 1);
            child<QPushButton>(dd, "sbtRmCheckedApplied")->click();
            QCOMPARE(texts(applied), QStringList{QStringLiteral("zz@S")});
            QCOMPARE(appliedBox->checkState(), Qt::Unchecked);
            // Toggling the single remaining item checks it, so the box reads Checked. Removing it
            // empties the list, and the test expects the partial state for an empty list.
            child<QPushButton>(dd, "sbtToggleAllApplied")->click();
            QCOMPARE(appliedBox->checkState(), Qt::Checked);
            child<QPushButton>(dd, "sbtRmCheckedApplied")->click();
            QCOMPARE(applied->count(), 0);
            QCOMPARE(appliedBox->checkState(), Qt::PartiallyChecked);

            // The filter: any letter case, UTF-8 aware, all unchecked; empty shows all.
            auto* filter = child<QLineEdit>(dd, "lfeBatchNoFilter");
            // Four lower-cased characters of a real batch must match at least one item, and must
            // be narrow enough to hide some. Every shown item has to contain them
            // case-insensitively.
            const QString part = first.left(4).toLower();
            filter->setText(part);
            QVERIFY(all->count() > 0 && all->count() < batches.size());
            for (const QString& t : texts(all))
                QVERIFY2(t.contains(part, Qt::CaseInsensitive), qPrintable(t));
            // The earlier checks on first, second and third do not survive the filter: the
            // filtered list shows every item unchecked.
            QVERIFY(check_lists::checkedTexts(all).isEmpty());
            // The test expects every match of this filter to end with it, which also exercises a
            // non-ASCII filter text.
            filter->setText(QStringLiteral("@无"));
            QVERIFY(all->count() > 0);
            for (const QString& t : texts(all))
                QVERIFY(t.endsWith(QStringLiteral("@无")));
            filter->clear();
            // An empty filter brings back the whole list in the original load order.
            QCOMPARE(texts(all), batches);

            // Add two and store: an edit with a changed list.
            check(all, second);
            check(all, first);
            child<QPushButton>(dd, "sbtAddCheckedBatchNo")->click();
            child<QPushButton>(dd, "bbtOK")->click();
        });
        // boxes is made after d but before EditTemplate, so it exists by the time the callback
        // runs inside that call.
        MessageBoxes boxes;
        QVERIFY(d.EditTemplate(id));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QStringList both{first, second};
        both.sort();
        QCOMPARE(stored(id)->apply_to, both.join(','));
    }

    // Enter in the filter applies it and stays (a search box); in the group and the name it
    // is OK, the window's default button.
    void enterInTheFilterStaysElsewhereItSaves_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("saves");
        QTest::newRow("filter") << "lfeBatchNoFilter" << false;
        QTest::newRow("name") << "edPTName" << true;
        QTest::newRow("group") << "cbxPTGroup" << true;
    }
    void enterInTheFilterStaysElsewhereItSaves() {
        QFETCH(QString, field);
        QFETCH(bool, saves);
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        // The filter text is typed key by key, so the filter's own key handling runs. The
        // resulting list must equal check_lists::filtered for that text in every row, including
        // rows where Enter then saves.
        const QString part = batches.at(0).left(3);
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        bool stayed = false;
        QStringList listed;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            fill(dd, QStringLiteral("G"), QStringLiteral("回车"), QStringLiteral("{\"a\":1}"));
            auto* filter = child<QLineEdit>(dd, "lfeBatchNoFilter");
            filter->setFocus();
            type(filter, part);
            // For the group, the keys go to the combo box's line edit, because that is the widget
            // with focus when a user types there. The other fields are found by name.
            QWidget* w = field == "cbxPTGroup"
                             ? static_cast<QWidget*>(child<QComboBox>(dd, "cbxPTGroup")->lineEdit())
                             : child<QWidget>(dd, qPrintable(field));
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
            stayed = dd.isVisible();
            listed = texts(child<QListWidget>(dd, "chlbAllBatchNo"));
            // When Enter saved, the modal loop has already ended; done() is only needed for the
            // window that stayed open.
            if (stayed)
                dd.done(QDialog::Rejected);
        });
        // A positive id means the template was stored. In the filter row no box appears, no row is
        // stored and 0 comes back.
        const qint32 id = d.NewTemplate(0);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QCOMPARE(stayed, !saves);
        QCOMPARE(id > 0, saves);
        QCOMPARE(templateCount(), saves ? 1 : 0);
        QCOMPARE(listed, check_lists::filtered(batches, part));
    }

    // OK on a design with objects that cannot print asks first; No is the default while the
    // template is production-visible (production would meet the refusal), Yes otherwise.
    void unprintableObjectsAskBeforeSaving_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<message_box::Answer>("answer");
        QTest::newRow("hidden, yes") << false << message_box::Answer::Yes;
        QTest::newRow("visible, no") << true << message_box::Answer::No;
        QTest::newRow("visible, yes") << true << message_box::Answer::Yes;
    }
    void unprintableObjectsAskBeforeSaving() {
        QFETCH(bool, visible);
        QFETCH(message_box::Answer, answer);
        MessageBoxes boxes;
        // The queued answer is handed to the first message box the window raises, which here is
        // the question about unprintable objects.
        boxes.answers << answer;
        TfmPackLabelDesigner d;
        bool stayed = false;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            fill(dd, QStringLiteral("G"), QStringLiteral("不能打印"),
                 QStringLiteral("{\"a\":1}\n!坏条码\n!长文字"));
            child<QCheckBox>(dd, "chbProdVisible")->setChecked(visible);
            child<QPushButton>(dd, "bbtOK")->click();
            stayed = dd.isVisible();
            if (stayed)
                dd.done(QDialog::Rejected);
        });
        const bool store = answer == message_box::Answer::Yes;
        // Yes stores and closes the window, so NewTemplate returns a positive id. No leaves the
        // window open and nothing stored, and the callback then rejects it.
        QCOMPARE(d.NewTemplate(0) > 0, store);
        QCOMPARE(boxes.requests.size(), 1);
        const message_box::Request& asked = boxes.requests.first();
        QCOMPARE(asked.text,
                 QStringLiteral("模板有 2 个对象不能打印（坏条码、长文字），仍要保存吗？"));
        QCOMPARE(asked.buttons, message_box::Buttons::YesNo);
        QCOMPARE(asked.defaultAnswer, visible ? message_box::Answer::No : message_box::Answer::Yes);
        QCOMPARE(stayed, !store);
        QCOMPARE(templateCount(), store ? 1 : 0);
    }

    // 添加所选 and a paste past the column's end say what happened in the window's status line.
    void actionsSayWhatHappened() {
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t"), batches.at(0));
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        QStringList said;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            auto* all = child<QListWidget>(dd, "chlbAllBatchNo");
            auto* status = child<QLabel>(dd, "lbStatus");
            check(all, batches.at(0));
            child<QPushButton>(dd, "sbtAddCheckedBatchNo")->click();
            said << status->text();
            check(all, batches.at(1));
            child<QPushButton>(dd, "sbtAddCheckedBatchNo")->click();
            said << status->text();

            auto* name = child<QLineEdit>(dd, "edPTName");
            // A paste that would go past the 200-character name limit is dropped whole. 199
            // characters plus the two pasted ones would make 201, so the length stays 199, unlike
            // typing, which fills up to the limit.
            name->setText(QString(199, 'n'));
            name->setFocus();
            name->end(false);
            QApplication::clipboard()->setText(QStringLiteral("名字"));
            name->paste();
            said << QString::number(name->text().size());
            // The message about the paste may come on a later turn of the event loop. QTRY_VERIFY
            // keeps the loop running until the status no longer shows the last add message.
            QTRY_VERIFY(!status->text().startsWith(QStringLiteral("已添加")));
            said << status->text();
            dd.done(QDialog::Rejected);
        });
        // Rejecting an edit makes EditTemplate return false.
        QVERIFY(!d.EditTemplate(id));
        QCOMPARE(said, (QStringList{QStringLiteral("没有新的批号可添加"),
                                    QStringLiteral("已添加 1 个批号"), QStringLiteral("199"),
                                    QStringLiteral("名称最多 200 个字符")}));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    }

    void batchListIsReadWhileTheWindowTakesInput() {
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        // The batches ending in "@无" are the list expected once the filter typed during loading is
        // applied. The list must not be empty, or the final comparison would prove nothing.
        const QStringList untwisted = check_lists::filtered(batches, QStringLiteral("@无"));
        QVERIFY(!untwisted.isEmpty());
        MessageBoxes boxes;
        // The lock is taken before the window opens, so the batch query is already waiting when
        // the callback runs, and the loading state can be seen.
        ErpTableLocked lock;
        TfmPackLabelDesigner d;
        QStringList whileReading;
        bool toolsOff = false;
        bool okWaited = false;
        whenDesignerReady(
            [&](TfmPackLabelDesigner& dd) {
                // While the query waits, the list holds only a placeholder row. The list, the add
                // button and its check-all box are all disabled.
                QVERIFY(dd.isLoadingBatches());
                auto* all = child<QListWidget>(dd, "chlbAllBatchNo");
                whileReading = texts(all);
                toolsOff = !all->isEnabled() &&
                           !child<QPushButton>(dd, "sbtAddCheckedBatchNo")->isEnabled() &&
                           !child<CheckAllBox>(dd, "chbCheckAllBatchNo")->isEnabled();
                // The inputs take typing while the server works.
                typeText(child<QComboBox>(dd, "cbxPTGroup")->lineEdit(), QStringLiteral("批号组"));
                typeText(child<QLineEdit>(dd, "edPTName"), QStringLiteral("等列表"));
                typeText(child<QLineEdit>(dd, "lfeBatchNoFilter"), QStringLiteral("@无"));
                child<QPlainTextEdit>(dd, "fakeDesigner")
                    ->setPlainText(QStringLiteral("{\"b\":1}"));
                // OK waits for the list, then stores.
                child<QPushButton>(dd, "bbtOK")->click();
                okWaited = dd.isVisible() && !child<QPushButton>(dd, "bbtOK")->isEnabled() &&
                           templateCount() == 0;
                // Releasing here rather than at scope end matters. NewTemplate only returns after
                // the pending OK stores, which waits for the list, which waits for this lock.
                lock.release();
            },
            false);
        QVERIFY(d.NewTemplate(0) > 0);
        QCOMPARE(whileReading, QStringList{QStringLiteral("正在读取批号列表…")});
        QVERIFY(toolsOff);
        QVERIFY(okWaited);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        // Once loading and saving are done, no override cursor is left on the application.
        QVERIFY(!QApplication::overrideCursor());
        const auto t = storedByName(QStringLiteral("等列表"));
        QVERIFY(t);
        QCOMPARE(t->pt_group, QStringLiteral("批号组"));
        // The filter typed meanwhile applied to the list when it came.
        QCOMPARE(texts(child<QListWidget>(d, "chlbAllBatchNo")), untwisted);
        QVERIFY(child<QListWidget>(d, "chlbAllBatchNo")->isEnabled());
    }

    // A mill's list comes in pieces, one a turn of the event loop: rows arrive only while the
    // window says it is loading and the list's tools are off; then the list holds every item
    // in order and 全选 reaches all of them. A filter typed while a list is coming replaces
    // it whole, and OK pressed meanwhile stores once the list is there.
    void longBatchListComesInPieces() {
        ErpAdmin admin;
        admin.exec(QStringLiteral("SET SESSION max_recursive_iterations = 10000"));
        // Each row gets a batch number made of PIECE and five zero-padded digits: n = 7 gives
        // PIECE00007, and n = 4500 gives PIECE04500.
        admin.exec(QStringLiteral(
            "INSERT INTO ct_technology (batch_num, parameters_json, is_use, type) "
            "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 4500) "
            "SELECT CONCAT('PIECE', LPAD(n, 5, '0')), '{\"p294\":\"1\"}', 1, 1 FROM seq"));
        // Its destructor deletes the inserted rows at scope end, even when a check returns early.
        // It holds admin by reference, and admin is declared first, so admin is destroyed after
        // remove.
        struct Remove {
            ErpAdmin& admin;
            ~Remove() {
                admin.exec(QStringLiteral("DELETE FROM ct_technology WHERE batch_num LIKE "
                                          "'PIECE%'"));
            }
        } remove{admin};
        QStringList batches;
        TErpDB().LoadBatchNumbers(batches, true, false);
        // Confirms the inserted rows are visible to the same load the window uses. Together with
        // the existing batches, the list then goes past 4500.
        QVERIFY(batches.size() > 4500);
        MessageBoxes boxes;
        ErpTableLocked lock;
        TfmPackLabelDesigner d;
        // Each rowsInserted signal records the row count at that moment, whether the window said
        // it was loading, and whether the add button was on.
        struct Arrival {
            int rows;
            bool loading;
            bool toolsOn;
        };
        std::vector<Arrival> arrivals;
        QStringList listed;
        QStringList checked;
        bool midFillLoading = false;
        bool midFillToolsOn = true;
        bool okWaited = false;
        whenDesignerReady(
            [&](TfmPackLabelDesigner& dd) {
                auto* all = child<QListWidget>(dd, "chlbAllBatchNo");
                auto* add = child<QPushButton>(dd, "sbtAddCheckedBatchNo");
                auto* allBox = child<CheckAllBox>(dd, "chbCheckAllBatchNo");
                // The connection's context is dd, so it is dropped with the dialog. It is made
                // while the lock still blocks the query, so it sees every insertion.
                connect(all->model(), &QAbstractItemModel::rowsInserted, &dd, [&, all, add] {
                    arrivals.push_back({all->count(), dd.isLoadingBatches(), add->isEnabled()});
                });
                lock.release();
                // Up to 20 seconds of event-loop turns let the pieces arrive. Only when loading
                // has ended is the list compared whole with the reference.
                QTRY_VERIFY_WITH_TIMEOUT(!dd.isLoadingBatches(), 20000);
                listed = texts(all);
                // Check-all must reach rows added by late pieces: the checked list has to equal
                // every batch.
                allBox->click();
                checked = check_lists::checkedTexts(all);

                auto* filter = child<QLineEdit>(dd, "lfeBatchNoFilter");
                // A new filter starts a new fill at once, so loading is on again and both tools
                // are off straight after setText. The second filter replaces that fill.
                filter->setText(QStringLiteral("PIECE0"));
                midFillLoading = dd.isLoadingBatches();
                midFillToolsOn = add->isEnabled() || allBox->isEnabled();
                // Of the inserted rows, PIECE04400 to PIECE04499 match this filter, and the final
                // list must equal check_lists::filtered for it.
                filter->setText(QStringLiteral("PIECE044"));
                fill(dd, QStringLiteral("G"), QStringLiteral("等整个列表"),
                     QStringLiteral("{\"b\":1}"));
                child<QPushButton>(dd, "bbtOK")->click();
                // Pressed while the filtered list is still coming, OK leaves the window open with
                // nothing stored; it stores once the list is complete.
                okWaited = dd.isVisible() && templateCount() == 0;
            },
            false);
        QVERIFY(d.NewTemplate(0) > 0);
        QCOMPARE(listed, batches);
        QCOMPARE(checked, batches);
        QVERIFY(!arrivals.empty());
        // Every piece arrived while loading was reported and the add button was off.
        for (const Arrival& a : arrivals) {
            QVERIFY2(a.loading && !a.toolsOn, qPrintable(QString::number(a.rows)));
        }
        // At least one insertion left the list with more than one row but fewer than all, so the
        // list did not arrive in a single insert.
        QVERIFY(std::any_of(arrivals.begin(), arrivals.end(), [&](const Arrival& a) {
            return a.rows > 1 && a.rows < batches.size();
        }));
        QVERIFY(midFillLoading);
        QVERIFY(!midFillToolsOn);
        QVERIFY(okWaited);
        QCOMPARE(texts(child<QListWidget>(d, "chlbAllBatchNo")),
                 check_lists::filtered(batches, QStringLiteral("PIECE044")));
        QVERIFY(storedByName(QStringLiteral("等整个列表")));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QVERIFY(!QApplication::overrideCursor());
    }

    // With SELECT revoked, the batch list shows a single placeholder row and its tools stay off.
    // One permission message appears, and the template can still be filled in and stored.
    void batchListThatCannotBeReadLeavesTheRestUsable() {
        MessageBoxes boxes;
        ErpNotReadable refused;
        TfmPackLabelDesigner d;
        QStringList shown;
        bool toolsOff = false;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            shown = texts(child<QListWidget>(dd, "chlbAllBatchNo"));
            toolsOff = !child<QPushButton>(dd, "sbtAddCheckedBatchNo")->isEnabled() &&
                       !child<CheckAllBox>(dd, "chbCheckAllBatchNo")->isEnabled();
            fill(dd, QStringLiteral("G"), QStringLiteral("无批号列表"),
                 QStringLiteral("{\"c\":1}"));
            child<QPushButton>(dd, "bbtOK")->click();
        });
        QVERIFY(d.NewTemplate(0) > 0);
        QCOMPARE(shown, QStringList{QStringLiteral("批号列表没能读出，不能添加批号")});
        QVERIFY(toolsOff);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("数据库用户没有做这项操作的权限")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(storedByName(QStringLiteral("无批号列表")));
    }

    // DatabaseDown is created after d, so only work done inside NewTemplate meets the dead port.
    // The window must then allow only Cancel and show its failure note.
    void databaseDownWhilePreparingLeavesOnlyCancel() {
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        bool okEnabled = true;
        bool noteShown = false;
        DatabaseDown down;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            okEnabled = child<QPushButton>(dd, "bbtOK")->isEnabled();
            noteShown = dd.findChild<QLabel*>("preparationFailedNote") != nullptr;
            QVERIFY(dd.preparationFailed());
            child<QPushButton>(dd, "bbtCancel")->click();
        });
        QCOMPARE(d.NewTemplate(0), 0);
        // The port is put back before the checks, so a failing check does not leave it changed.
        // The destructor then writes nothing, thanks to restored_.
        down.restore();
        QVERIFY(!okEnabled);
        QVERIFY(noteShown);
        QCOMPARE(boxes.texts.size(), 1);
        // Exactly one critical box is expected. Its text gives what failed and what to check, then
        // a blank line and the server's own error detail.
        QCOMPARE(boxes.requests.first().icon, message_box::Icon::Critical);
        // What failed and what to do, then the server's own text.
        const QString text = boxes.texts.first();
        QVERIFY2(text.startsWith(QStringLiteral("无法连接数据库服务器。请检查")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n\n详细信息：Cannot connect to database")),
                 qPrintable(text));
    }

    // Each row runs the same failing-then-succeeding save, once for a new template and once for an
    // edit of a stored one.
    void errorWhileSavingKeepsEverything_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new") << false;
        QTest::newRow("edit") << true;
    }
    void errorWhileSavingKeepsEverything() {
        QFETCH(bool, edit);
        // For an edit, a stored template named "old" is opened. The second OK overwrites that row
        // with the name "mine", so one row exists in both cases.
        const qint32 id = edit ? addTemplate(QStringLiteral("G"), QStringLiteral("old")) : 0;
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        QStringList kept;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            fill(dd, QStringLiteral("G"), QStringLiteral("mine"), QStringLiteral("{\"x\":1}"));
            {
                // The dead port is set only around the first OK. After this block closes, the
                // database is reachable again for the second click.
                DatabaseDown down;
                child<QPushButton>(dd, "bbtOK")->click();
            }
            // The failed save leaves the window open, with group, name and design exactly as
            // filled in.
            kept << (dd.isVisible() ? "open" : "closed")
                 << child<QComboBox>(dd, "cbxPTGroup")->currentText()
                 << child<QLineEdit>(dd, "edPTName")->text()
                 << child<QPlainTextEdit>(dd, "fakeDesigner")->toPlainText();
            // The database is back: the same OK stores it.
            child<QPushButton>(dd, "bbtOK")->click();
        });
        if (edit)
            QVERIFY(d.EditTemplate(id));
        else
            QVERIFY(d.NewTemplate(0) > 0);
        QCOMPARE(kept, (QStringList{"open", "G", "mine", "{\"x\":1}"}));
        // Only the failed save raised a box, and it is critical. The successful second save adds
        // no message.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.requests.first().icon, message_box::Icon::Critical);
        const auto t = storedByName(QStringLiteral("mine"));
        QVERIFY(t);
        QCOMPARE(t->pt_content, QByteArray("{\"x\":1}"));
        QCOMPARE(templateCount(), 1);
    }

    // Two people edit one template in two windows; the second to save is asked.
    void twoWindowsEditingOneTemplate_data() {
        // The row index picks Choice1, Choice2 or Choice3 from answers: overwrite, save as a copy,
        // or go back.
        QTest::addColumn<int>("choice");
        QTest::newRow("overwrite") << 0;
        QTest::newRow("save as a copy") << 1;
        QTest::newRow("back to the window") << 2;
    }
    void twoWindowsEditingOneTemplate() {
        QFETCH(int, choice);
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t"));
        MessageBoxes boxes;
        const message_box::Answer answers[] = {message_box::Answer::Choice1,
                                               message_box::Answer::Choice2,
                                               message_box::Answer::Choice3};
        TfmPackLabelDesigner x;
        bool backInTheWindow = false;
        whenDesignerReady([&](TfmPackLabelDesigner& mine) {
            // The other window opens the same template, saves, and closes.
            TfmPackLabelDesigner other;
            whenThisDesignerReady(other, [](TfmPackLabelDesigner& theirs) {
                child<QPlainTextEdit>(theirs, "fakeDesigner")
                    ->setPlainText(QStringLiteral("{\"by\":\"them\"}"));
                child<QPushButton>(theirs, "bbtOK")->click();
            });
            // The other window stores its change and closes before this returns, so the stored row
            // now differs from what mine loaded.
            QVERIFY(other.EditTemplate(id));
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));

            fill(mine, QStringLiteral("G"), QStringLiteral("t"), QStringLiteral("{\"by\":\"me\"}"));
            // The answer is queued only now, and no box was raised before it. That shows the first
            // window to save is not asked.
            boxes.answers << answers[choice];
            child<QPushButton>(mine, "bbtOK")->click();
            QCOMPARE(boxes.requests.size(), 1);
            QVERIFY(boxes.texts.first().startsWith(QStringLiteral("模板已被其他人修改")));
            QCOMPARE(boxes.requests.first().choices,
                     (QStringList{QStringLiteral("覆盖"), QStringLiteral("另存为副本"),
                                  QStringLiteral("返回")}));
            // The default answer is the third choice, which goes back to the window without
            // storing.
            QCOMPARE(boxes.requests.first().defaultAnswer, message_box::Answer::Choice3);
            // Only the "back" choice leaves mine open. The other two close it by storing.
            if (mine.isVisible()) {
                // Back: nothing stored, nothing lost.
                backInTheWindow = child<QPlainTextEdit>(mine, "fakeDesigner")->toPlainText() ==
                                      QStringLiteral("{\"by\":\"me\"}") &&
                                  child<QLineEdit>(mine, "edPTName")->text() == "t";
                mine.done(QDialog::Rejected);
            }
        });
        const bool saved = x.EditTemplate(id);
        QCOMPARE(saved, choice != 2);
        QCOMPARE(boxes.texts.size(), 1);
        switch (choice) {
        case 0:
            // Overwrite replaces the other window's content in the same row, and the window
            // reports that row's id.
            QCOMPARE(stored(id)->pt_content, QByteArray("{\"by\":\"me\"}"));
            QCOMPARE(x.storedTemplateId(), id);
            QCOMPARE(templateCount(), 1);
            break;
        case 1: {
            // The copy takes the name plus 副本 and mine's content, the original keeps theirs, and
            // the window reports the copy's id.
            QCOMPARE(stored(id)->pt_content, QByteArray("{\"by\":\"them\"}"));
            const auto copy = storedByName(QStringLiteral("t副本"));
            QVERIFY(copy);
            QCOMPARE(copy->pt_content, QByteArray("{\"by\":\"me\"}"));
            QCOMPARE(x.storedTemplateId(), copy->pt_id);
            break;
        }
        default:
            QVERIFY(backInTheWindow);
            QCOMPARE(stored(id)->pt_content, QByteArray("{\"by\":\"them\"}"));
            QCOMPARE(templateCount(), 1);
        }
    }

    // The template is deleted while the window edits it: OK keeps the deletion message and
    // offers 另存为新模板 (a new row; "<name>副本" when the name was taken meanwhile) or 返回
    // (the window with everything in it).
    void templateDeletedMeanwhile_data() {
        // storedAs is empty for the "back" row. For "save as new" it is the expected stored name,
        // with 副本 appended when a template elsewhere took the name meanwhile.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("nameTakenMeanwhile");
        QTest::addColumn<QString>("storedAs");
        QTest::newRow("save as new") << 0 << false << "renamed";
        QTest::newRow("save as new, name taken") << 0 << true << "renamed副本";
        QTest::newRow("back to the window") << 1 << false << "";
    }
    void templateDeletedMeanwhile() {
        QFETCH(int, choice);
        QFETCH(bool, nameTakenMeanwhile);
        QFETCH(QString, storedAs);
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t"));
        MessageBoxes boxes;
        TfmPackLabelDesigner x;
        bool backInTheWindow = false;
        whenDesignerReady([&](TfmPackLabelDesigner& mine) {
            fill(mine, QStringLiteral("G"), QStringLiteral("renamed"),
                 QStringLiteral("{\"by\":\"me\"}"));
            // The row is deleted while the window is open, so the update at OK finds no row to
            // change.
            deleteTemplate(id);
            if (nameTakenMeanwhile)
                addTemplate(QStringLiteral("H"), QStringLiteral("renamed"));
            boxes.answers << (choice == 0 ? message_box::Answer::Choice1
                                          : message_box::Answer::Choice2);
            child<QPushButton>(mine, "bbtOK")->click();
            if (mine.isVisible()) {
                backInTheWindow = child<QPlainTextEdit>(mine, "fakeDesigner")->toPlainText() ==
                                      QStringLiteral("{\"by\":\"me\"}") &&
                                  child<QLineEdit>(mine, "edPTName")->text() == "renamed";
                mine.done(QDialog::Rejected);
            }
        });
        const bool saved = x.EditTemplate(id);
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(
                     QStringLiteral("更新模板失败，似乎模板已经被其他人删除")),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(boxes.requests.first().choices,
                 (QStringList{QStringLiteral("另存为新模板"), QStringLiteral("返回")}));
        // The default is the second choice, going back to the window.
        QCOMPARE(boxes.requests.first().defaultAnswer, message_box::Answer::Choice2);
        // In every row the deleted id stays gone: saving as new makes a fresh row instead of
        // restoring the old one.
        QVERIFY(!stored(id));
        if (storedAs.isEmpty()) {
            QVERIFY(!saved);
            QVERIFY(backInTheWindow);
            QCOMPARE(templateCount(), 0);
            return;
        }
        QVERIFY(saved);
        const auto copy = storedByName(storedAs);
        QVERIFY(copy);
        // The new row keeps the window's group, G, and content, and the window reports the new
        // row's id.
        QCOMPARE(copy->pt_group, QStringLiteral("G"));
        QCOMPARE(copy->pt_content, QByteArray("{\"by\":\"me\"}"));
        QCOMPARE(x.storedTemplateId(), copy->pt_id);
    }

    // The inputs stop where the columns end, counted in characters as the columns count them;
    // a text longer than that which still reaches OK is refused whole, the window keeps it.
    void inputsAreLimitedToWhatTheColumnsHold() {
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        QStringList seen;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            auto* name = child<QLineEdit>(dd, "edPTName");
            auto* group = child<QComboBox>(dd, "cbxPTGroup")->lineEdit();
            name->setText(QString(199, 'n'));
            name->setFocus();
            name->end(false);
            // Typing at 199 characters: the first character brings the name to 200 and the second
            // is refused, so the limit is 200 characters.
            type(name, QStringLiteral("名字"));
            seen << QString::number(name->text().size());
            // 99 characters that take two UTF-16 units each, then one more fits.
            group->setText(QStringLiteral("😀").repeated(99));
            group->setFocus();
            group->end(false);
            type(group, QStringLiteral("组x"));
            seen << QString::number(group->text().toUcs4().size());

            // Set by the program (as a loaded text would be): kept whole, refused at OK.
            name->setText(QString(250, 'n'));
            // Programmatic text skips the typing limit, so 250 characters reach OK. OK refuses
            // with the length in its message, and the window keeps all 250.
            fill(dd, QStringLiteral("G"), QString(250, 'n'), QStringLiteral("{\"a\":1}"));
            child<QPushButton>(dd, "bbtOK")->click();
            seen << (dd.isVisible() ? "open" : "closed") << QString::number(name->text().size());
            dd.done(QDialog::Rejected);
        });
        QCOMPARE(d.NewTemplate(0), 0);
        QCOMPARE(seen, (QStringList{"200", "100", "open", "250"}));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("模板名称太长：250 个字符")),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(templateCount(), 0);
    }

    // Cancel (button, Esc, close box) asks "放弃所做的修改？" after a change, No being the
    // default; unchanged, it closes at once.
    void cancelAsksAfterAChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("way");
        for (const char* way : {"button", "Esc", "close box"})
            for (const char* change :
                 {"nothing", "undone", "group", "name", "flag", "apply-to", "design"})
                QTest::addRow("%s, %s", change, way) << change << way;
    }
    void cancelAsksAfterAChange() {
        QFETCH(QString, change);
        QFETCH(QString, way);
        const qint32 id = addTemplate(QStringLiteral("G"), QStringLiteral("t"),
                                      QStringLiteral("A1@S,B2@Z"), true);
        const auto before = stored(id);
        MessageBoxes boxes;
        // The first question gets No, which keeps the window open. The second cancel is then
        // answered Yes, which closes it.
        boxes.answers << message_box::Answer::No << message_box::Answer::Yes;
        TfmPackLabelDesigner d;
        QStringList seen;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            auto* name = child<QLineEdit>(dd, "edPTName");
            auto* applied = child<QListWidget>(dd, "chlbApplyTo");
            // "undone" makes changes and reverts them, so the window's comparison must be against
            // the loaded values, not a "was touched" flag.
            if (change == "undone") {
                name->setText(QStringLiteral("t2"));
                name->setText(QStringLiteral("t"));
                child<QCheckBox>(dd, "chbProdVisible")->click();
                child<QCheckBox>(dd, "chbProdVisible")->click();
                check(applied, QStringLiteral("A1@S")); // a check mark is no change
            } else if (change == "group") {
                typeText(child<QComboBox>(dd, "cbxPTGroup")->lineEdit(), QStringLiteral("x"));
            } else if (change == "name") {
                typeText(name, QStringLiteral("x"));
            } else if (change == "flag") {
                child<QCheckBox>(dd, "chbProdVisible")->click();
            } else if (change == "apply-to") {
                check(applied, QStringLiteral("B2@Z"));
                child<QPushButton>(dd, "sbtRmCheckedApplied")->click();
            } else if (change == "design") {
                typeText(child<QPlainTextEdit>(dd, "fakeDesigner"), QStringLiteral(" "));
            }
            // Runs one cancel the chosen way and records whether the window is still open
            // afterwards.
            const auto cancel = [&] {
                if (way == "button") {
                    child<QPushButton>(dd, "bbtCancel")->click();
                } else if (way == "Esc") {
                    name->setFocus();
                    QTest::keyClick(name, Qt::Key_Escape);
                } else {
                    dd.close();
                }
                seen << (dd.isVisible() ? "open" : "closed");
            };
            cancel();
            if (dd.isVisible()) {
                // No: everything is still there; Yes: the window closes.
                seen << name->text() << QString::number(applied->count());
                cancel();
            }
        });
        QVERIFY(!d.EditTemplate(id));
        const bool changed = change != "nothing" && change != "undone";
        if (changed) {
            // A changed window records open, name, count, closed: four entries, from two
            // questions, both answered through the window's own box.
            QCOMPARE(seen.size(), 4);
            QCOMPARE(seen[0], QStringLiteral("open"));
            QCOMPARE(seen[1], change == "name" ? QStringLiteral("tx") : QStringLiteral("t"));
            QCOMPARE(seen[2], change == "apply-to" ? QStringLiteral("1") : QStringLiteral("2"));
            QCOMPARE(seen[3], QStringLiteral("closed"));
            QCOMPARE(boxes.texts, QStringList(2, QStringLiteral("放弃所做的修改？")));
            QCOMPARE(boxes.requests.first().buttons, message_box::Buttons::YesNo);
            QCOMPARE(boxes.requests.first().defaultAnswer, message_box::Answer::No);
        } else {
            // An unchanged or reverted window closes on the first cancel without any question.
            QCOMPARE(seen, QStringList{QStringLiteral("closed")});
            QCOMPARE(boxes.texts, QStringList());
        }
        // In every row the stored template is left exactly as it was: cancelling never writes.
        const auto after = stored(id);
        QCOMPARE(after->pt_content, before->pt_content);
        QCOMPARE((QStringList{after->pt_group, after->pt_name, after->apply_to}),
                 (QStringList{before->pt_group, before->pt_name, before->apply_to}));
        QCOMPARE(after->is_visible, before->is_visible);
    }

    // The group is the box's text as typed, trimmed: completion offers the stored groups but
    // never changes the letter case of what was typed, however the typing ends.
    void groupKeepsTheTypedLetterCase_data() {
        // Each typed text is tried with three endings: Tab to leave the field, Enter, or clicking
        // OK directly.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("stored");
        for (const char* ending : {"Tab", "Enter", "OK"}) {
            QTest::addRow("other case, %s", ending) << "纱线a" << ending << "纱线a";
            QTest::addRow("spaces, %s", ending) << " 纱线a " << ending << "纱线a";
            QTest::addRow("same case, %s", ending) << "纱线A" << ending << "纱线A";
            QTest::addRow("lower prefix, %s", ending) << "纱" << ending << "纱";
        }
    }
    void groupKeepsTheTypedLetterCase() {
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, stored);
        // The stored group 纱线A is the completion candidate for every typed text in the rows.
        addTemplate(QStringLiteral("纱线A"), QStringLiteral("t1"));
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        whenDesignerReady([&](TfmPackLabelDesigner& dd) {
            child<QLineEdit>(dd, "edPTName")->setText(QStringLiteral("新模板"));
            child<QPlainTextEdit>(dd, "fakeDesigner")->setPlainText(QStringLiteral("{\"a\":1}"));
            QLineEdit* group = child<QComboBox>(dd, "cbxPTGroup")->lineEdit();
            group->setFocus();
            // Typed key by key, so completion reacts as it would to a user. A prefix like 纱 must
            // still be stored as 纱, not completed to 纱线A.
            type(group, typed);
            if (ending == "Tab")
                QTest::keyClick(group, Qt::Key_Tab);
            else if (ending == "Enter")
                QTest::keyClick(group, Qt::Key_Return); // the window's own input: OK
            // After Tab, or with no key at all, the window is still open and OK is clicked. After
            // Enter, OK has already stored and closed it.
            if (dd.isVisible())
                child<QPushButton>(dd, "bbtOK")->click();
        });
        QVERIFY(d.NewTemplate(0) > 0);
        QCOMPARE(boxes.texts, QStringList());
        const auto row = storedByName(QStringLiteral("新模板"));
        QVERIFY(row);
        QCOMPARE(row->pt_group, stored);
    }

    // A non-zero argument names a template to start from. When it does not exist, NewTemplate
    // returns 0 after two messages, and no callback is registered because no window is expected to
    // open.
    void copyOfAMissingTemplateFails() {
        MessageBoxes boxes;
        TfmPackLabelDesigner d;
        QCOMPARE(d.NewTemplate(987654), 0);
        QCOMPARE(
            boxes.texts,
            (QStringList{QStringLiteral("没能加载指定的模板(ID=987654)，可能被其他人删除了 :("),
                         QStringLiteral("初始化模板失败")}));
    }
};

// Builds the test executable's entry point for TestDesigner through the fixture's macro. The moc
// include below supplies the Q_OBJECT code for this source file.
TESSMARK_APP_TEST_MAIN(TestDesigner)
#include "test_designer.moc"
