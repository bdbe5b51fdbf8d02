// Shared pieces of the deployment tests: an isolated home, the helper programs' records.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

#include "qt_print.h"

namespace deploy_test {

inline QString binary(const char* name) {
    return QStringLiteral(TESSMARK_BINARY_DIR "/tests-bin/") + QLatin1String(name);
}

// Points HOME, the XDG folders and TEMP into dir, so nothing touches the real user's files.
inline void isolateHome(const QTemporaryDir& dir) {
    const QByteArray home = dir.path().toUtf8() + "/home";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("TEMP", dir.path().toUtf8() + "/tmp");
    qputenv("TMP", dir.path().toUtf8() + "/tmp");
    for (const char* sub : {"/home/.config", "/home/.local/share", "/tmp"})
        QDir().mkpath(dir.path() + QLatin1String(sub));
}

// One line per run of a helper: fields after the working folder and the probe variable.
struct Run {
    QString cwd;
    QString probe;
    QStringList args;
};

inline std::vector<Run> readRuns(const QString& record) {
    std::vector<Run> runs;
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    const auto decode = [](const QByteArray& h) {
        return h == "-" ? QString() : QString::fromUtf8(QByteArray::fromHex(h));
    };
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        Run r;
        r.cwd = decode(fields.value(0));
        r.probe = decode(fields.value(1));
        for (qsizetype i = 2; i < fields.size(); ++i)
            r.args << decode(fields[i]);
        runs.push_back(r);
    }
    return runs;
}

// Detached programs write their record a little later.
inline std::vector<Run> waitForRuns(const QString& record, size_t count, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    std::vector<Run> runs = readRuns(record);
    while (runs.size() < count && !deadline.hasExpired()) {
        QThread::msleep(50);
        runs = readRuns(record);
    }
    return runs;
}

// A small executable shell script.
inline void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                     QFileDevice::ExeOther);
}

// Puts dir first in PATH for this process and its children; restores PATH when destroyed.
class PathPrefix {
public:
    explicit PathPrefix(const QString& dir)
        : old_(qgetenv("PATH")) {
        qputenv("PATH", dir.toUtf8() + ':' + old_);
    }
    ~PathPrefix() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

} // namespace deploy_test
