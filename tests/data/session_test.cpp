// The session of a template connection: set up the same way after every reconnection, and the
// ping rule of direct statements.
#include "qt_print.h"
#include "sandbox.h"
#include "smart_db.h"

#include <gtest/gtest.h>

using namespace tessmark;

namespace {

QVariant ask(TMySQL56ConnEx& c, const QString& sql) {
    auto q = c.NewQuery();
    q->setText(sql);
    q->open();
    return q->next() ? q->value(0) : QVariant();
}

qint64 sessionOf(TMySQL56ConnEx& c) {
    return ask(c, QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
}

class Session : public ::testing::Test {
protected:
    void SetUp() override { admin.exec("DELETE FROM smart_production.print_template"); }
    // Ends the connection's server session behind its back, as a server restart or a DBA would.
    void killSession(TMySQL56ConnEx& c) {
        const qint64 id = sessionOf(c);
        admin.exec(QStringLiteral("KILL %1").arg(id));
        ASSERT_TRUE(admin.waitUntilGone(id));
    }
    QString storedName(qint32 id) {
        // The administrator's own session is in autocommit: it sees only what was committed.
        return admin
            .scalar(QStringLiteral("SELECT IFNULL((SELECT pt_name FROM "
                                   "smart_production.print_template WHERE pt_id=%1), '<none>')")
                        .arg(id))
            .toString();
    }

    sandbox::Admin admin;
};

// With the server's autocommit off, a session the client library opened again by itself kept
// every later change uncommitted, and lost it when it ended.
TEST_F(Session, EveryNewSessionIsSetUpAsAtConnect) {
    sandbox::GlobalVariable autocommitOff(QStringLiteral("autocommit"), QStringLiteral("0"));
    TSmartDB db{sandbox::appSettings()};
    // Direct statements ping once per tick; a kill inside the same millisecond as the last
    // statement would go unnoticed by the ping, so each kill starts a new tick.
    quint64 now = 1;
    db.setTickSource([&] { return now; });
    const auto killSessionNewTick = [&](TMySQL56ConnEx& c) {
        killSession(c);
        ++now;
    };
    TemplateList list;
    db.LoadTemplateList(list);

    killSessionNewTick(db);
    const QString name = QStringLiteral("新会话 😀");
    const qint32 id =
        db.AddTemplate(QStringLiteral("g"), name, QByteArray("1"), QString(), false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(storedName(id), name) << "the insert was not committed";

    killSessionNewTick(db);
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("g"), QStringLiteral("改过"), QByteArray("2"),
                                  QString(), true));
    EXPECT_EQ(storedName(id), QStringLiteral("改过")) << "the update was not committed";

    killSessionNewTick(db);
    db.DeleteTemplate(id);
    EXPECT_EQ(storedName(id), QStringLiteral("<none>")) << "the delete was not committed";

    killSessionNewTick(db);
    EXPECT_EQ(ask(db, QStringLiteral("SELECT @@SESSION.autocommit")).toInt(), 1);
    EXPECT_EQ(ask(db, QStringLiteral("SELECT @@character_set_connection")).toString(),
              QStringLiteral("utf8mb4"));
}

// A transaction whose session was lost is not carried on in a new one: its changes are gone,
// and COMMIT must not report them stored.
TEST_F(Session, LostTransactionIsNotCommittedOnANewSession) {
    TSmartDB db{sandbox::appSettings()};
    const qint32 id = db.AddTemplate(QStringLiteral("g"), QStringLiteral("before"), QByteArray("1"),
                                     QString(), false, false);
    ASSERT_GT(id, 0);
    db.StartTransaction();
    auto q = db.NewQuery();
    q->setText(QStringLiteral("UPDATE print_template SET pt_name='inside' WHERE pt_id=") +
               QString::number(id));
    q->exec();
    killSession(db);
    EXPECT_THROW(db.Commit(), DbError);
    EXPECT_FALSE(db.inExplicitTransaction());
    EXPECT_EQ(storedName(id), QStringLiteral("before"));
    // The connection goes on with a new session.
    EXPECT_EQ(db.GetTemplate(id)->pt_name, QStringLiteral("before"));
}

TEST_F(Session, DirectStatementsPingAtMostOncePerTick) {
    TSmartDB db{sandbox::appSettings()};
    quint64 now = 5000;
    db.setTickSource([&] { return now; });

    db.open(); // its autocommit statement is the first direct statement: pinged
    EXPECT_EQ(db.pingCount(), 1);
    EXPECT_EQ(db.LastStatementTick(), 5000u);

    db.ExecuteDirect(QStringLiteral("DO 1")); // same tick
    EXPECT_EQ(db.pingCount(), 1);
    now = 5001;
    db.ExecuteDirect(QStringLiteral("DO 2"));
    EXPECT_EQ(db.pingCount(), 2);
    db.ExecuteDirect(QStringLiteral("DO 3"));
    EXPECT_EQ(db.pingCount(), 2);

    // Queries neither ping nor move the tick.
    now = 6000;
    TemplateList list;
    db.LoadTemplateList(list);
    EXPECT_EQ(db.pingCount(), 2);
    EXPECT_EQ(db.LastStatementTick(), 5001u);

    // A ping that finds the session gone restores it before the statement runs; the new
    // session's own first statement is pinged too.
    killSession(db);
    db.ExecuteDirect(QStringLiteral("SET @after_ping = 1"));
    EXPECT_EQ(db.pingCount(), 4);
    EXPECT_EQ(ask(db, QStringLiteral("SELECT @after_ping")).toInt(), 1);
    EXPECT_EQ(ask(db, QStringLiteral("SELECT @@SESSION.autocommit")).toInt(), 1);
}

} // namespace

// A statement without rows has its values written into its text: every value must arrive
// exactly as bound, whatever quotes, backslashes or colons it holds, also when the session
// takes backslashes as plain characters.
TEST_F(Session, ValuesWrittenIntoAStatementArriveExactly) {
    AppSettings s = sandbox::appSettings();
    s.dbUser = s.fsUser; // may make a table of its own
    s.dbPassword = s.fsPassword;
    TSmartDB db(s);
    db.ExecuteDirect(QStringLiteral("CREATE TEMPORARY TABLE tessmark_sandbox.exact (k INT PRIMARY "
                                    "KEY, v VARCHAR(200) NULL, n BIGINT NULL)"));
    const QVariant nullText(QMetaType::fromType<QString>());
    const std::vector<QVariant> texts = {
        QStringLiteral("O'Brien"),
        QStringLiteral("a\\b"),
        QStringLiteral("\\'"),
        QStringLiteral("'; --"),
        QStringLiteral(":k and :v"),
        QStringLiteral("箱号 😀"),
        QStringLiteral("\"x\" `y`"),
        QStringLiteral("line\nbreak"),
        QString(),
        QStringLiteral(""),
        nullText,
    };
    for (const char* mode : {"", ",NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        db.ExecuteDirect(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, '%1')")
                             .arg(QLatin1String(mode)));
        db.ExecuteDirect(QStringLiteral("DELETE FROM tessmark_sandbox.exact"));
        for (size_t i = 0; i < texts.size(); ++i) {
            auto q = db.NewQuery();
            // A colon inside a literal is text, not a placeholder.
            q->setText(QStringLiteral("INSERT INTO tessmark_sandbox.exact (k, v, n) VALUES (:k, "
                                      "IF(':v' = ':v', :v, 'wrong'), :n)"));
            q->bind(QStringLiteral("k"), int(i));
            q->bind(QStringLiteral("v"), texts[i]);
            q->bind(QStringLiteral("n"), qint64(-9007199254740993LL) + qint64(i));
            q->exec();
        }
        auto r = db.NewQuery();
        r->setText(QStringLiteral("SELECT k, v, n FROM tessmark_sandbox.exact ORDER BY k"));
        r->open();
        size_t i = 0;
        for (; r->next(); ++i) {
            ASSERT_LT(i, texts.size());
            const QString wanted = texts[i].toString();
            EXPECT_EQ(r->value(1).isNull(), wanted.isNull()) << i;
            EXPECT_EQ(r->value(1).toString(), wanted) << i;
            EXPECT_EQ(r->value(2).toLongLong(), qint64(-9007199254740993LL) + qint64(i));
        }
        EXPECT_EQ(i, texts.size());
    }
}
