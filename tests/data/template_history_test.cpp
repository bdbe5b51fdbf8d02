// The template history against the sandbox: what the triggers record for this program and for
// other clients, reading it back, restoring, and a database that has no history yet.
#include "qt_print.h"
#include "sandbox.h"
#include "template_history.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

const QString kPeerUser = QStringLiteral("tm_peer");
const QString kPeerPassword = QStringLiteral("peer-pw-7");

class TemplateHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        admin.exec("DELETE FROM smart_production.print_template");
        admin.exec("DELETE FROM smart_production.print_template_history");
    }

    qint32 add(const QString& name, const QByteArray& content, bool fixed = false) {
        const qint32 id = db.AddTemplate(QStringLiteral("成品包装外标签"), name, content,
                                         QStringLiteral("23A015@S"), true, fixed);
        EXPECT_GT(id, 0);
        return id;
    }
    int historyRows() {
        return admin.scalar("SELECT COUNT(*) FROM smart_production.print_template_history").toInt();
    }

    // The command-line client, as a person at a SQL prompt uses it; what it prints.
    static QString sqlClient(const QString& user, const QString& password, const QString& sql) {
        const AppSettings s = sandbox::appSettings();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("-h"), s.dbHost,
                 QStringLiteral("-P"), QString::number(s.dbPort), QStringLiteral("-u"), user,
                 QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("smart_production"),
                 QStringLiteral("-e"), sql});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    sandbox::Admin admin;
    TSmartDB db{sandbox::appSettings()};
    TemplateHistory history{db};
};

// Who the operating system says runs this test, asked the way a user would.
QString osUserAtHost() {
    QProcess p;
    p.start(QStringLiteral("id"), {QStringLiteral("-un")});
    p.waitForFinished();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed() + u'@' +
           QSysInfo::machineHostName();
}

TEST_F(TemplateHistoryTest, ProgramChangesKeepTheStateBeforeWithTheOsUser) {
    const QByteArray v1 = QStringLiteral("\uFEFF{\"label\":\"箱号 v1\"}\r\n").toUtf8();
    const qint32 id = add(QStringLiteral("外单"), v1);
    const PrintTemplate first = *db.GetTemplate(id);
    EXPECT_EQ(historyRows(), 0) << "an insert is not a change of a stored template";

    // Storing the values the row holds changes nothing and leaves no version; the store's
    // warning check and its transaction are not upset by the trigger.
    EXPECT_FALSE(db.UpdateTemplate(id, first.pt_group, first.pt_name, first.pt_content,
                                   first.apply_to, first.is_visible));
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(first, first), UpdateResult::Unchanged);
    EXPECT_EQ(historyRows(), 0);

    // A rename in letter case only is a change (the column's collation would call it equal).
    PrintTemplate renamed = first;
    renamed.pt_name = QStringLiteral("外单 A");
    ASSERT_EQ(db.UpdateTemplateIfUnchanged(first, renamed), UpdateResult::Updated);
    PrintTemplate lower = renamed;
    lower.pt_name = QStringLiteral("外单 a");
    ASSERT_EQ(db.UpdateTemplateIfUnchanged(renamed, lower), UpdateResult::Updated);
    // A change noticed meanwhile writes nothing, and so records nothing.
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(first, renamed), UpdateResult::ChangedMeanwhile);
    db.DeleteTemplate(id);

    EXPECT_EQ(historyRows(), 3);
    const TemplateVersions deleted = history.LoadDeleted();
    ASSERT_EQ(deleted.size(), 1u);
    const TemplateVersion& gone = deleted.front();
    EXPECT_EQ(gone.pth_action, HistoryAction::Delete);
    EXPECT_EQ(gone.state.pt_name, QStringLiteral("外单 a"));
    EXPECT_EQ(gone.pth_who, osUserAtHost());
    EXPECT_TRUE(gone.pth_db_user.startsWith(sandbox::appSettings().dbUser + u'@'))
        << gone.pth_db_user.toStdString();
    EXPECT_LE(qAbs(gone.pth_time.secsTo(QDateTime::currentDateTimeUtc())), 300)
        << "the time is UTC: " << gone.pth_time.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(history.GetContent(gone.pth_id), v1);
}

// Whoever changes the table is recorded: this program by its OS user and host, any other client
// by its database user, also one with no right on the history table at all.
TEST_F(TemplateHistoryTest, OtherClientsAreRecordedByTheirDatabaseUser) {
    const AppSettings s = sandbox::appSettings();
    admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'")
                   .arg(kPeerUser, kPeerPassword));
    admin.exec(QStringLiteral("GRANT SELECT, UPDATE, DELETE ON smart_production.print_template "
                              "TO '%1'@'127.0.0.1'")
                   .arg(kPeerUser));
    const auto dropPeer = qScopeGuard(
        [&] { admin.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(kPeerUser)); });

    struct Client {
        const char* what;
        QString user;
        QString password;
    };
    const Client clients[] = {
        {"the program's database user at a SQL prompt", s.dbUser, s.dbPassword},
        {"a peer allowed only on print_template", kPeerUser, kPeerPassword},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(c.what);
        const qint32 id = add(QStringLiteral("模板 ") + QString::fromLatin1(c.what), "v1");
        const QString who = sqlClient(
            c.user, c.password,
            QStringLiteral("SELECT USER(); UPDATE print_template SET pt_content='v2', "
                           "is_visible=0 WHERE pt_id=%1; DELETE FROM print_template WHERE pt_id=%1")
                .arg(id));
        ASSERT_TRUE(who.startsWith(c.user + u'@')) << who.toStdString();

        auto q = db.NewQuery();
        q->setText(QStringLiteral("SELECT pth_action, pth_who, pth_db_user, is_visible FROM "
                                  "print_template_history WHERE pt_id=%1 ORDER BY pth_id")
                       .arg(id));
        q->open();
        const char* actions[] = {"update", "delete"};
        for (const char* action : actions) {
            ASSERT_TRUE(q->next());
            EXPECT_EQ(q->value(0).toString(), QLatin1String(action));
            EXPECT_EQ(q->value(1).toString(), who);
            EXPECT_EQ(q->value(2).toString(), who);
        }
        EXPECT_FALSE(q->next());
    }

    // The peer may change templates but not read their history: unavailable, with the reason.
    AppSettings peer = s;
    peer.dbUser = kPeerUser;
    peer.dbPassword = kPeerPassword;
    TSmartDB peerDb(peer);
    TemplateHistory peerHistory(peerDb);
    try {
        peerHistory.LoadDeleted();
        FAIL() << "read without the right to";
    } catch (const HistoryUnavailable& e) {
        EXPECT_EQ(e.code(), 1142);
        EXPECT_TRUE(e.message().contains(QStringLiteral("权限"))) << e.message().toStdString();
    }
}

TEST_F(TemplateHistoryTest, HistoryListsNewestFirstWithoutLayouts) {
    const qint32 id = add(QStringLiteral("t"), "v1");
    PrintTemplate loaded = *db.GetTemplate(id);
    for (const char* next : {"v2", "v3", "v4"}) {
        PrintTemplate edited = loaded;
        edited.pt_content = next;
        ASSERT_EQ(db.UpdateTemplateIfUnchanged(loaded, edited), UpdateResult::Updated);
        loaded = *db.GetTemplate(id);
    }
    const TemplateVersions versions = history.LoadHistory(id);
    ASSERT_EQ(versions.size(), 3u);
    const QByteArray before[] = {"v3", "v2", "v1"};
    for (size_t i = 0; i < versions.size(); ++i) {
        EXPECT_TRUE(versions[i].state.pt_content.isEmpty()) << "a list carries no layouts";
        EXPECT_EQ(history.GetContent(versions[i].pth_id), before[i]);
        EXPECT_EQ(versions[i].state.pt_id, id);
        EXPECT_EQ(versions[i].pth_action, HistoryAction::Update);
    }
    EXPECT_GT(versions[0].pth_id, versions[1].pth_id);

    // An id that a server hands out again after a deletion starts a history of its own.
    db.DeleteTemplate(id);
    admin.exec(QStringLiteral("INSERT INTO smart_production.print_template(pt_id, pt_group, "
                              "pt_name, pt_content) VALUES (%1, 'g', 'reused', 'r1')")
                   .arg(id));
    EXPECT_TRUE(history.LoadHistory(id).empty());
    admin.exec(
        QStringLiteral("UPDATE smart_production.print_template SET pt_content='r2' WHERE pt_id=%1")
            .arg(id));
    const TemplateVersions reused = history.LoadHistory(id);
    ASSERT_EQ(reused.size(), 1u);
    EXPECT_EQ(reused[0].state.pt_name, QStringLiteral("reused"));
    EXPECT_TRUE(history.LoadDeleted().empty()) << "the id is in use again";
}

TEST_F(TemplateHistoryTest, RestoreBringsBackTheExactBytesAsANewVersion) {
    // Bytes a text conversion would change: a byte-order mark, CR LF, a lone CR, invalid UTF-8.
    const QByteArray old = QByteArray("\xEF\xBB\xBF{\"a\":\"\xE7\xAE\xB1\"}\r\n\r\xFF\x00z", 17);
    const qint32 id = add(QStringLiteral("t"), old);
    PrintTemplate loaded = *db.GetTemplate(id);
    PrintTemplate edited = loaded;
    edited.pt_content = "new";
    edited.pt_name = QStringLiteral("t2");
    edited.is_visible = false;
    ASSERT_EQ(db.UpdateTemplateIfUnchanged(loaded, edited), UpdateResult::Updated);
    const TemplateVersion version = history.LoadHistory(id).front();

    // Loaded before someone else changed it: the same check as the designer window's save.
    const PrintTemplate stale = *db.GetTemplate(id);
    admin.exec(
        QStringLiteral("UPDATE smart_production.print_template SET apply_to='x@Z' WHERE pt_id=%1")
            .arg(id));
    std::optional<PrintTemplate> current;
    EXPECT_EQ(history.RestoreVersion(stale, version, &current), UpdateResult::ChangedMeanwhile);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->apply_to, QStringLiteral("x@Z"));
    EXPECT_EQ(db.GetContent(id), QByteArray("new"));

    ASSERT_EQ(history.RestoreVersion(*current, version), UpdateResult::Updated);
    const PrintTemplate restored = *db.GetTemplate(id);
    EXPECT_EQ(restored.pt_content, old);
    EXPECT_EQ(restored.pt_name, QStringLiteral("t"));
    EXPECT_TRUE(restored.is_visible);
    EXPECT_EQ(restored.apply_to, QStringLiteral("23A015@S"));
    EXPECT_EQ(history.RestoreVersion(restored, version), UpdateResult::Unchanged);

    // The restore is itself a version, marked as one; the session's next change is not.
    TemplateVersions versions = history.LoadHistory(id);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].pth_action, HistoryAction::Restore);
    EXPECT_EQ(history.GetContent(versions[0].pth_id), QByteArray("new"));
    PrintTemplate again = restored;
    again.pt_content = "later";
    ASSERT_EQ(db.UpdateTemplateIfUnchanged(restored, again), UpdateResult::Updated);
    EXPECT_EQ(history.LoadHistory(id).front().pth_action, HistoryAction::Update);
}

TEST_F(TemplateHistoryTest, DeletedTemplateComesBackAsANewTemplate) {
    struct Case {
        const char* what;
        QStringList takenMeanwhile; // names stored by others after the deletion
        QString expectedName;       // empty: nothing can be stored
    };
    const QString name = QStringLiteral("内销标准模板");
    const QString restored = name + QStringLiteral("（恢复）");
    const Case cases[] = {
        {"name free", {}, name},
        {"name taken meanwhile", {name}, restored},
        {"both names taken", {name, restored}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const QByteArray content = QStringLiteral("{\"label\":\"箱号\"}").toUtf8();
        const qint32 id = add(name, content, true);
        db.DeleteTemplate(id);
        for (const QString& taken : c.takenMeanwhile)
            add(taken, "someone else's");
        const TemplateVersions deleted = history.LoadDeleted();
        ASSERT_EQ(deleted.size(), 1u);
        QString stored;
        const qint32 newId = history.RestoreDeleted(deleted.front(), &stored);
        if (c.expectedName.isEmpty()) {
            EXPECT_EQ(newId, 0);
            continue;
        }
        ASSERT_GT(newId, 0);
        EXPECT_NE(newId, id);
        EXPECT_EQ(stored, c.expectedName);
        const PrintTemplate t = *db.GetTemplate(newId);
        EXPECT_EQ(t.pt_name, c.expectedName);
        EXPECT_EQ(t.pt_content, content);
        EXPECT_EQ(t.apply_to, QStringLiteral("23A015@S"));
        EXPECT_TRUE(t.is_visible);
        EXPECT_TRUE(t.is_fixed);
    }
}

// An installation whose database was not upgraded: no history table, no triggers.
TEST_F(TemplateHistoryTest, WithoutTheHistoryTableEverythingElseWorks) {
    admin.exec("DROP TRIGGER smart_production.print_template_history_update");
    admin.exec("DROP TRIGGER smart_production.print_template_history_delete");
    admin.exec("DROP TRIGGER smart_production.print_template_history_insert");
    admin.exec("DROP TABLE smart_production.print_template_history");
    // The sandbox's start brings the schema back, as the upgrade script does on a real server.
    const auto upgrade = qScopeGuard([] { sandbox::control("start"); });

    const qint32 id = add(QStringLiteral("t"), "v1");
    PrintTemplate loaded = *db.GetTemplate(id);
    PrintTemplate edited = loaded;
    edited.pt_content = "v2";
    EXPECT_EQ(db.UpdateTemplateIfUnchanged(loaded, edited), UpdateResult::Updated);
    EXPECT_TRUE(db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("t"), QByteArray("v3"),
                                  QString(), false));
    db.DeleteTemplate(id);
    EXPECT_FALSE(db.GetTemplate(id));

    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { history.LoadHistory(id); }, [&] { history.LoadDeleted(); },
             [&] { history.GetContent(1); }}) {
        try {
            read();
            ADD_FAILURE() << "history read without a history table";
        } catch (const HistoryUnavailable& e) {
            EXPECT_EQ(e.code(), 1146);
            EXPECT_TRUE(e.message().contains(QStringLiteral("smart_production_upgrade.sql")));
        }
    }
}

} // namespace

namespace {

// Runs a script of db/ as the sandbox's administrator, the way db/README.md tells one to.
void runScript(const QString& file, const QString& initCommand = {}) {
    const AppSettings s = sandbox::appSettings();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), s.fsPassword);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QStringLiteral(TESSMARK_SOURCE_DIR "/db/") + file);
    QStringList args{
        QStringLiteral("--no-defaults"), QStringLiteral("-h"), s.dbHost, QStringLiteral("-P"),
        QString::number(s.dbPort),       QStringLiteral("-u"), s.fsUser};
    if (!initCommand.isEmpty())
        args << QStringLiteral("--init-command=") + initCommand;
    p.start(QStringLiteral("mariadb"), args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace

// The program's account reads the history and nothing more: whatever it sends, the versions
// stay as the triggers wrote them and the triggers stay in place.
TEST_F(TemplateHistoryTest, TheProgramsAccountCannotRewriteTheHistory) {
    const qint32 id = add(QStringLiteral("t"), "v1");
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("t"), QByteArray("v2"),
                                  QString(), true));
    const QVariant before = admin.scalar(
        "SELECT CONCAT(COUNT(*), ':', SUM(CRC32(CONCAT_WS('|', pth_id, pth_action, pth_who, "
        "pth_db_user, pt_content)))) FROM smart_production.print_template_history");
    const char* const statements[] = {
        "UPDATE print_template_history SET pth_who='someone else'",
        "DELETE FROM print_template_history",
        "INSERT INTO print_template_history (pth_time, pth_action, pth_who, pth_db_user, pt_id) "
        "VALUES (UTC_TIMESTAMP(), 'update', 'x', 'x', 1)",
        "TRUNCATE TABLE print_template_history",
        "DROP TRIGGER print_template_history_update",
        "DROP TRIGGER print_template_history_delete",
        "DROP TRIGGER print_template_history_insert",
        "CREATE TRIGGER t_off BEFORE UPDATE ON print_template FOR EACH ROW SET @x = 1",
        "ALTER TABLE print_template_history ADD COLUMN x INT",
        "ALTER TABLE print_template ADD COLUMN x INT",
        "DROP TABLE print_template_history",
        "RENAME TABLE print_template_history TO h_gone",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        auto q = db.NewQuery();
        q->setText(QString::fromLatin1(sql));
        try {
            q->exec();
            ADD_FAILURE() << "the program's account was allowed: " << sql;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.code() == 1142 || e.code() == 1143 || e.code() == 1044)
                << e.code() << " " << e.message().toStdString();
        }
    }
    EXPECT_EQ(admin.scalar("SELECT CONCAT(COUNT(*), ':', SUM(CRC32(CONCAT_WS('|', pth_id, "
                           "pth_action, pth_who, pth_db_user, pt_content)))) FROM "
                           "smart_production.print_template_history"),
              before);
    EXPECT_EQ(admin
                  .scalar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE "
                          "EVENT_OBJECT_SCHEMA='smart_production' AND DEFINER="
                          "'tessmark_history@localhost'")
                  .toInt(),
              3);
    // It still reads the history.
    EXPECT_EQ(history.LoadHistory(id).size(), 1u);
}

// A person with an account of their own, given its rights by the grants script, is recorded
// as that account, whatever the program claims in @tessmark_who.
TEST_F(TemplateHistoryTest, ASecondPersonsAccountIsRecordedAsItself) {
    const QString person = QStringLiteral("tm_li_lei");
    const QString password = QStringLiteral("Li-lei-pw-3");
    admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2'")
                   .arg(person, password));
    const auto drop = qScopeGuard(
        [&] { admin.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(person)); });
    runScript(QStringLiteral("smart_production_grants.sql"),
              QStringLiteral("SET @account_user='%1', @account_host='127.0.0.1'").arg(person));

    AppSettings s = sandbox::appSettings();
    s.dbUser = person;
    s.dbPassword = password;
    TSmartDB li(s);
    const qint32 id = add(QStringLiteral("t"), "v1");
    // The claim a program (or anyone at a SQL prompt) can make.
    li.NewQuery()->raw().exec(QStringLiteral("SET @tessmark_who = 'boss@office'"));
    ASSERT_TRUE(li.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("t"), QByteArray("v2"),
                                  QString(), true));
    const TemplateVersions versions = history.LoadHistory(id);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_TRUE(versions[0].pth_db_user.startsWith(person + u'@'))
        << versions[0].pth_db_user.toStdString();
    EXPECT_EQ(versions[0].pth_who, QStringLiteral("boss@office")); // kept, as a claim
    // The same limits as the program's account.
    auto q = li.NewQuery();
    q->setText(QStringLiteral("DELETE FROM print_template_history"));
    EXPECT_THROW(q->exec(), DbError);
    EXPECT_EQ(history.LoadHistory(id).size(), 1u);
}

// A database whose upgrade stopped halfway (triggers there, history table not): a save names
// the upgrade script, and nothing is written.
TEST_F(TemplateHistoryTest, AHalfUpgradedDatabaseNamesTheUpgradeScript) {
    const qint32 id = add(QStringLiteral("t"), "v1");
    admin.exec("RENAME TABLE smart_production.print_template_history TO "
               "smart_production.print_template_history_away");
    const auto back = qScopeGuard([&] {
        admin.exec("RENAME TABLE smart_production.print_template_history_away TO "
                   "smart_production.print_template_history");
    });
    const PrintTemplate loaded = *db.GetTemplate(id);
    PrintTemplate edited = loaded;
    edited.pt_content = "v2";
    const std::function<void()> writes[] = {
        [&] { db.UpdateTemplateIfUnchanged(loaded, edited); },
        [&] {
            db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("t"), QByteArray("v3"),
                              QString(), true);
        },
        [&] { db.DeleteTemplate(id); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "a change went through without its history";
        } catch (const TemplateRefused& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("db/smart_production_upgrade.sql")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("升级没有完成")))
                << e.message().toStdString();
            EXPECT_FALSE(e.detail().isEmpty());
        }
    }
    EXPECT_EQ(db.GetTemplate(id)->pt_content, QByteArray("v1"));
}

// A template larger than the server's max_allowed_packet is refused before it is sent, with
// its size, the server's limit and what to do; one just below the limit is stored.
TEST_F(TemplateHistoryTest, ATemplateTooBigForTheServerSaysSo) {
    const sandbox::GlobalVariable packet(QStringLiteral("max_allowed_packet"),
                                         QStringLiteral("1048576"));
    TSmartDB small(sandbox::appSettings()); // a session that starts with the 1 MiB limit
    const QByteArray big(2 * 1024 * 1024 + 100000, 'x');
    try {
        small.AddTemplate(QStringLiteral("g"), QStringLiteral("big"), big, QString(), false, false);
        ADD_FAILURE() << "a template over the server's limit was sent";
    } catch (const TemplateRefused& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("模板太大（2.1 MB），服务器最多接受 1 MB")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("更小的图片")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(small.FindTemplateByName(QStringLiteral("big")));
    const qint32 id = small.AddTemplate(QStringLiteral("g"), QStringLiteral("fits"),
                                        QByteArray(900 * 1024, 'y'), QString(), false, false);
    ASSERT_GT(id, 0);
    const PrintTemplate loaded = *small.GetTemplate(id);
    PrintTemplate edited = loaded;
    edited.pt_content = big;
    EXPECT_THROW(small.UpdateTemplateIfUnchanged(loaded, edited), TemplateRefused);
    EXPECT_EQ(small.GetContent(id).size(), 900 * 1024);
}

// Delete, then restore: the restored template's history goes on into the versions of the one
// it came from, and the deleted list says it was restored.
TEST_F(TemplateHistoryTest, ARestoredTemplateKeepsTheHistoryItCameFrom) {
    const qint32 id = add(QStringLiteral("t"), "v1");
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("成品包装外标签"), QStringLiteral("t"),
                                  QByteArray("v2"), QStringLiteral("23A015@S"), true));
    db.DeleteTemplate(id);
    TemplateVersions deleted = history.LoadDeleted();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].restoredAs, 0);

    const qint32 restored = history.RestoreDeleted(deleted[0]);
    ASSERT_GT(restored, 0);
    ASSERT_TRUE(db.UpdateTemplate(restored, QStringLiteral("成品包装外标签"), QStringLiteral("t"),
                                  QByteArray("v3"), QStringLiteral("23A015@S"), true));
    const TemplateVersions h = history.LoadHistory(restored);
    // Newest first: its own update, the restore, then the old template's delete and update.
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].pth_action, HistoryAction::Update);
    EXPECT_EQ(h[0].state.pt_id, restored);
    EXPECT_EQ(h[1].pth_action, HistoryAction::Restored);
    EXPECT_EQ(h[1].pth_restored_from, deleted[0].pth_id);
    EXPECT_EQ(h[2].pth_action, HistoryAction::Delete);
    EXPECT_EQ(h[2].state.pt_id, id);
    EXPECT_EQ(history.GetContent(h[2].pth_id), QByteArray("v2"));
    EXPECT_EQ(h[3].state.pt_id, id);
    EXPECT_EQ(history.GetContent(h[3].pth_id), QByteArray("v1"));

    deleted = history.LoadDeleted();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].restoredAs, restored);

    // Deleted and restored again: the chain goes back through both.
    db.DeleteTemplate(restored);
    deleted = history.LoadDeleted();
    ASSERT_EQ(deleted.size(), 2u);
    const qint32 again = history.RestoreDeleted(deleted[0]);
    ASSERT_GT(again, 0);
    EXPECT_EQ(history.LoadHistory(again).size(), 6u);

    // A session cannot graft a deleted template's past onto a template of its own: the link
    // holds only for the deleted version's own layout.
    db.NewQuery()->raw().exec(
        QStringLiteral("SET @tessmark_restore_of = %1").arg(deleted[1].pth_id));
    const qint32 other = add(QStringLiteral("other"), "something else");
    db.NewQuery()->raw().exec(QStringLiteral("SET @tessmark_restore_of = NULL"));
    EXPECT_TRUE(history.LoadHistory(other).empty());
}
