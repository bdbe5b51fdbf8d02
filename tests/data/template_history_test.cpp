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
