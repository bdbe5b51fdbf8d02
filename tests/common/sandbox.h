// Access to the sandbox database for tests: the program's settings (from the environment that
// scripts/test exports) and an administrator connection for fixtures.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

namespace sandbox {

inline tessmark::AppSettings appSettings() {
    return tessmark::settings::load();
}

// Runs statements as the file-server user, who may do anything on the sandbox.
class Admin {
public:
    Admin()
        : name_(tessmark::uniqueConnectionName(QStringLiteral("test-admin"))) {
        tessmark::EnsureClientLibrary();
        const tessmark::AppSettings s = appSettings();
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        db_.setHostName(s.dbHost);
        db_.setPort(s.fsPort);
        db_.setUserName(s.fsUser);
        db_.setPassword(s.fsPassword);
        tessmark::openOrThrow(db_);
    }
    ~Admin() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    void exec(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql))
            throw tessmark::DbError(q.lastError().text() + QStringLiteral(" in: ") + sql);
    }
    // Templates a test added, and the history their adding left (the program's account may not
    // remove that).
    void removeTemplates(const QStringList& ids) {
        if (ids.isEmpty())
            return;
        const QString list = ids.join(QLatin1Char(','));
        exec(QStringLiteral("DELETE FROM smart_production.print_template WHERE pt_id IN (%1)")
                 .arg(list));
        exec(QStringLiteral(
                 "DELETE FROM smart_production.print_template_history WHERE pt_id IN (%1)")
                 .arg(list));
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql) || !q.next())
            throw tessmark::DbError(q.lastError().text() + QStringLiteral(" in: ") + sql);
        return q.value(0);
    }

    // Waits until the server has ended the session id (KILL returns before it is gone).
    bool waitUntilGone(qint64 id, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=%1")
                .arg(id);
        while (scalar(sql).toInt() != 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

private:
    QString name_;
    QSqlDatabase db_;
};

// A server-wide variable set for the life of the object, then put back. Sessions opened
// meanwhile start with the new value.
class GlobalVariable {
public:
    GlobalVariable(const QString& name, const QString& value)
        : name_(name) {
        admin_.exec(QStringLiteral("SET @saved_value = @@GLOBAL.%1").arg(name));
        admin_.exec(QStringLiteral("SET GLOBAL %1 = %2").arg(name, value));
    }
    ~GlobalVariable() { admin_.exec(QStringLiteral("SET GLOBAL %1 = @saved_value").arg(name_)); }

private:
    QString name_;
    Admin admin_;
};

// Stops or starts the sandbox server through the project's script (same data folder), with
// the given environment variables changed for the script.
inline void control(const char* verb, const QList<QPair<QString, QString>>& env = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(TESSMARK_SOURCE_DIR "/scripts/sandbox-db"), QString::fromLatin1(verb)});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << "sandbox-db " << verb;
}

} // namespace sandbox
