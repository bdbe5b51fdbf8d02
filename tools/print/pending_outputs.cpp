#include "pending_outputs.h"
#include "print_tr.h"

#include "printers/printer_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessmark {

namespace {

// What the signal watcher removes. Never destroyed, so a signal during the process's exit
// still finds it.
struct Registry {
    std::mutex mutex;
    QString folder; // the hidden folder of the pending files; empty when there is none
    bool committed = false;
    tessreport::printers::SendWatch* send = nullptr;
    std::function<void(int, const char*)> stop;
};
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Removes the hidden folder and what it holds. The writers open their files by path inside it,
// so once the folder is gone no file of the run can appear again; one made while the folder
// was being emptied makes the removal go round once more.
void removeFolder(const QString& folder) {
    for (int round = 0; round < 100; ++round)
        if (QDir(folder).removeRecursively() || !QFileInfo::exists(folder))
            return;
}

} // namespace

const char* PendingOutputs::signalName(int sig) {
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

void PendingOutputs::onStopSignal(std::function<void(int, const char*)> stop) {
    std::lock_guard lock(registry().mutex);
    registry().stop = std::move(stop);
}

PendingOutputs::~PendingOutputs() {
    discard();
}

QString PendingOutputs::add(const QString& finalPath, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = PrintTr::tr("cannot write %1: %2").arg(finalPath, reason);
        return QString();
    };
    const QFileInfo fi(finalPath);
    std::lock_guard lock(registry().mutex);
    if (folder.isEmpty()) {
        QTemporaryDir made(fi.absolutePath() + QStringLiteral("/.tessmark-print.XXXXXX"));
        if (!made.isValid())
            return fail(made.errorString());
        made.setAutoRemove(false);
        folder = made.path();
        registry().folder = folder;
    } else if (QFileInfo(folder).absolutePath() != fi.absolutePath()) {
        return fail(PrintTr::tr("the outputs of one run go into one folder"));
    }
    const QString temp = folder + u'/' + fi.fileName();
    // An output gets the permissions the user's umask gives any new file (QTemporaryFile's
    // would be 0600).
    const int fd =
        ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errnoText(errno));
    ::close(fd);
    files.push_back({temp, finalPath});
    return temp;
}

bool PendingOutputs::commit(QString* error) {
    std::lock_guard lock(registry().mutex);
    // An older file of an output's name is kept in the hidden folder (a second hard link, so its
    // name never goes missing) until every output is in place, and put back if one fails.
    struct Moved {
        QByteArray final;
        QByteArray older; // empty: there was no file of that name
    };
    std::vector<Moved> moved;
    const auto undo = [&] {
        for (auto m = moved.rbegin(); m != moved.rend(); ++m)
            if (m->older.isEmpty())
                ::unlink(m->final.constData());
            else
                ::rename(m->older.constData(), m->final.constData());
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const QByteArray temp = QFile::encodeName(files[i].temp);
        const QByteArray final = QFile::encodeName(files[i].final);
        const QByteArray older = QFile::encodeName(folder + QStringLiteral("/.older-%1").arg(i));
        QString reason;
        struct stat st {};
        bool hadOlder = false;
        if (::lstat(final.constData(), &st) == 0) {
            hadOlder = true;
            if (S_ISDIR(st.st_mode))
                reason = PrintTr::tr("a folder of that name is in the way");
            else if (::link(final.constData(), older.constData()) != 0 &&
                     ::rename(final.constData(), older.constData()) != 0)
                // No hard links on this file system: moved aside instead.
                reason = errnoText(errno);
        }
        if (reason.isEmpty() && ::rename(temp.constData(), final.constData()) != 0) {
            reason = errnoText(errno);
            if (hadOlder && ::lstat(final.constData(), &st) != 0)
                ::rename(older.constData(), final.constData());
        } else if (reason.isEmpty()) {
            moved.push_back({final, hadOlder ? older : QByteArray()});
        }
        if (reason.isEmpty())
            continue;
        if (error)
            *error = PrintTr::tr("cannot write %1: %2").arg(files[i].final, reason);
        undo();
        removeFolder(folder);
        registry().folder.clear();
        folder.clear();
        files.clear();
        return false;
    }
    if (!folder.isEmpty())
        removeFolder(folder);
    registry().folder.clear();
    registry().committed = true;
    folder.clear();
    files.clear();
    return true;
}

void PendingOutputs::discard() {
    std::lock_guard lock(registry().mutex);
    if (!folder.isEmpty())
        removeFolder(folder);
    registry().folder.clear();
    folder.clear();
    files.clear();
}

void PendingOutputs::removeOnSignals() {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A thread of its own rather than a handler: it may take the lock, remove folders and
    // print, and it sees the signal whatever the main thread is blocked in.
    std::thread([] {
        int sig = 0;
        Registry& r = registry();
        while (true) {
            while (sigwait(&set, &sig) != 0) {
            }
            std::unique_lock lock(r.mutex);
            if (!r.stop)
                break;
            const auto stop = r.stop;
            lock.unlock();
            stop(sig, signalName(sig));
        }
        r.mutex.lock(); // kept: nothing may start or move a file after this
        if (!r.folder.isEmpty())
            removeFolder(r.folder);
        QString what = r.committed ? PrintTr::tr("the outputs were already complete")
                                   : PrintTr::tr("nothing was written");
        if (r.send) {
            int total = 0;
            const int confirmed = r.send->stopAtExit(&total);
            what = total == 0 ? PrintTr::tr("nothing was sent to the printer")
                              : PrintTr::tr("%1 of %2 labels confirmed by the printer")
                                    .arg(confirmed)
                                    .arg(total);
        }
        std::fprintf(
            stderr, "%stessmark-print: %s\n", isatty(2) ? "\n" : "",
            qUtf8Printable(
                PrintTr::tr("stopped by %1; %2").arg(QLatin1String(signalName(sig)), what)));
        std::_Exit(128 + sig);
    }).detach();
}

void PendingOutputs::watchSend(tessreport::printers::SendWatch* watch) {
    std::lock_guard lock(registry().mutex);
    registry().send = watch;
}

} // namespace tessmark
