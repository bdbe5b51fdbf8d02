// Access to the sandbox database for tests: the program's settings (from the environment that
// scripts/test exports) and an administrator connection for fixtures.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace sandbox {

inline AppSettings appSettings() {
    return settings::load();
}

// Runs statements as the file-server user, who may do anything on the sandbox.
class Admin {
public:
    Admin()
        : name_(uniqueConnectionName(QStringLiteral("test-admin"))) {
        EnsureClientLibrary();
        const AppSettings s = appSettings();
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        db_.setHostName(s.dbHost);
        db_.setPort(s.fsPort);
        db_.setUserName(s.fsUser);
        db_.setPassword(s.fsPassword);
        openOrThrow(db_);
    }
    ~Admin() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    void exec(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql))
            throw DbError(q.lastError().text() + QStringLiteral(" in: ") + sql);
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql) || !q.next())
            throw DbError(q.lastError().text() + QStringLiteral(" in: ") + sql);
        return q.value(0);
    }

private:
    QString name_;
    QSqlDatabase db_;
};

// Stops or starts the sandbox server through the project's script (same data folder).
inline void control(const char* verb) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(TESSMARK_SOURCE_DIR "/scripts/sandbox-db"), QString::fromLatin1(verb)});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << "sandbox-db " << verb;
}

} // namespace sandbox
