#include "printer_link.h"
#include "core/translate.h"
#include "printer_status.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// What counts as received over TCP. The socket layer says which bytes the printer's TCP
// acknowledged: written minus what is still in the send queue (SIOCOUTQ, which stays right
// after a reset). An acknowledged byte is in the printer's receive buffer, which its program
// has not necessarily read:
//  - a printer that ends the connection in order (FIN) had read everything it acknowledged
//    (a close with unread data sends a reset instead), so those labels count;
//  - a reset from the printer means it threw away what it had not read, an amount nobody can
//    know: no label of that send counts (the message says how many it may have printed);
//  - a printer that acknowledges nothing for writeMs keeps what it acknowledged (it may be
//    paused) and the connection is reset on our side, dropping what it had not acknowledged,
//    so it gets exactly the bytes counted;
//  - a send succeeds only when the printer, told the job ended (our side closed right behind
//    the last byte), closes in order: it has then read every byte. So each send has a
//    connection of its own; the next one may be opened while its job is being made
//    (prepare()), as nothing is written on it before the send.
// This is Linux's socket interface; another system needs its own source of acknowledged bytes.
//
// A profile that confirms asks the printer's status (ZPL ~HS, TSPL <ESC>!?) on the job's
// connection before its first byte, so a printer that cannot print gets nothing, and, once the
// printer has closed the job's connection, on a connection of its own until it printed every
// label. Asking on the job's connection after its last byte would mean keeping it open, and then
// nothing but the printer's status would say it read the job; the printer's close says it
// exactly, and a printer takes one connection at a time, so the next is opened after it.

namespace tessreport::printers {

namespace {

// Handed to the kernel in pieces of at most this, so a stop is noticed between them.
constexpr qsizetype kChunk = 64 * 1024;
// Waits between looks at the send queue (acknowledgements wake nothing; the printer's close
// and more room to write do): they only tell progress for the timeouts and the count of a
// failed send, so a success never waits on them.
constexpr int kLongestNapMs = 20;
constexpr qint64 kFirstNapUs = 50;
// Waits between status questions while labels print: a label takes a second or so.
constexpr int kLongestPollNapMs = 100;
// ZPL's "cancel all": drops every format the printer holds, the one printing included.
constexpr char kZplCancelAll[] = "~JA";

// Labels whose last byte is among the first `bytes`.
int labelsWithin(const std::vector<qsizetype>& ends, qsizetype bytes) {
    return int(std::upper_bound(ends.begin(), ends.end(), bytes) - ends.begin());
}

qsizetype unacknowledged(int fd) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

// A reset on close: the peer drops the connection and nothing queued goes out any more.
void resetOnClose(int fd) {
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

enum class Peer { Open, Closed, Reset };

// Reads away what the printer says (status bytes are not ours to read) and tells whether it
// ended the connection, in order or with a reset.
Peer peerState(int fd) {
    char buf[4096];
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0)
            return Peer::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Peer::Open;
        return Peer::Reset;
    }
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

int SendWatch::stopAtExit(int* total) {
    std::lock_guard lock(m);
    if (fd < 0 && delivered >= 0) { // being asked whether it printed them
        *total = delivered;
        return delivered;
    }
    if (fd < 0 || !ends) {
        *total = 0;
        return 0;
    }
    *total = int(ends->size());
    resetOnClose(fd);
    qsizetype queued = unacknowledged(fd);
    if (queued >= 0 && finished) // our FIN's place in the queue (see sendTcp)
        queued = std::max<qsizetype>(0, queued - 1);
    return queued < 0 ? 0 : labelsWithin(*ends, written - queued);
}

PrinterLink::PrinterLink(PrinterProfile profile, LinkTimeouts timeouts)
    : p(std::move(profile))
    , t(timeouts) {}

PrinterLink::~PrinterLink() {
    close();
}

void PrinterLink::close() {
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
}

QString PrinterLink::failure(const QString& what, int sent, int total) const {
    // Over TCP the count is what the printer acknowledged (see the top of this file).
    const QString form = p.target == Target::Tcp
                             ? Tr::tr("%1: %2; %3 of %4 labels confirmed by the printer")
                             : Tr::tr("%1: %2; %3 of %4 labels sent");
    return form.arg(p.describe(), what).arg(sent).arg(total);
}

SendResult PrinterLink::send(QByteArrayView data, const std::vector<qsizetype>& ends,
                             SendWatch* watch) {
    if (const QStringList problems = p.problems(); !problems.isEmpty())
        return {false, 0, QStringLiteral("%1: %2").arg(p.describe(), problems.join(u"; "))};
    if (!p.isRaw())
        return {false, 0,
                Tr::tr("%1: a system printer takes pages, not raw jobs").arg(p.describe())};
    switch (p.target) {
    case Target::Tcp:
        return sendTcp(data, ends, watch);
    case Target::CupsQueue:
        return sendCups(data, int(ends.size()));
    case Target::File:
        return sendFile(data, int(ends.size()));
    }
    return {};
}

void PrinterLink::prepare() {
    if (p.target != Target::Tcp || fd >= 0 || !p.problems().isEmpty())
        return;
    QString ignored; // said again by send(), which connects once more
    startConnect(&ignored);
}

bool PrinterLink::startConnect(QString* why) {
    QString host;
    quint16 port = 0;
    splitAddress(p.address, &host, &port);
    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty()) {
            *why = info.errorString();
            return false;
        }
        address = info.addresses().first();
    }
    sockaddr_storage to{};
    socklen_t toSize = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&to);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, sizeof bytes.c);
        toSize = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&to);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        toSize = sizeof *a;
    }
    fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = errnoText(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connecting.start();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), toSize) == 0 || errno == EINPROGRESS)
        return true;
    *why = errnoText(errno);
    close();
    return false;
}

bool PrinterLink::finishConnect(QString* why) {
    pollfd w{fd, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&w, 1, int(std::max<qint64>(0, t.connectMs - connecting.elapsed())));
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    if (ready == 0)
        error = ETIMEDOUT;
    else if (ready < 0)
        error = errno;
    else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error == 0)
        return true;
    *why = error == ETIMEDOUT ? Tr::tr("no answer within %1 s").arg(t.connectMs / 1000.0)
                              : errnoText(error);
    close();
    return false;
}

SendResult PrinterLink::sendTcp(QByteArrayView data, const std::vector<qsizetype>& ends,
                                SendWatch* watch) {
    const int total = int(ends.size());
    {
        // Each job on a connection of its own: the one prepare() started, unless the printer
        // has ended it since (nothing was written on it, so nothing is lost).
        QString why;
        bool ready = fd >= 0 && finishConnect(&why);
        if (ready && peerState(fd) != Peer::Open) {
            close();
            ready = false;
        }
        if (fd < 0 && why.isEmpty())
            ready = startConnect(&why) && finishConnect(&why);
        if (!ready)
            return {false, 0, failure(Tr::tr("cannot connect: %1").arg(why), 0, total), 0, true};
        PrinterStatus status;
        if (p.confirms()) {
            QString stop;
            if (!askStatus(&status, &why))
                stop = why;
            else if (const QString reason = status.stopReason(); !reason.isEmpty())
                stop = Tr::tr("the printer cannot print: %1").arg(reason);
            if (!stop.isEmpty()) {
                close();
                SendResult refused{false, 0, failure(stop + Tr::tr("; nothing sent"), 0, total), 0};
                refused.notReady = true;
                return refused;
            }
        }
    }
    qsizetype written = 0;
    qsizetype acked = 0;
    std::mutex unwatched;
    std::mutex& watchLock = watch ? watch->m : unwatched;
    if (watch) {
        std::lock_guard lock(watchLock);
        watch->ends = &ends;
        watch->written = 0;
        watch->delivered = -1;
        watch->finished = false;
        watch->fd = fd;
    }
    struct Unwatch {
        SendWatch* w;
        ~Unwatch() {
            if (!w)
                return;
            std::lock_guard lock(w->m);
            w->fd = -1;
            w->ends = nullptr;
        }
    } unwatch{watch};

    const auto drop = [&] {
        if (watch) {
            std::lock_guard lock(watchLock);
            watch->fd = -1;
        }
        close();
    };
    const auto fail = [&](const QString& why, int counted) -> SendResult {
        drop();
        return {false, counted, failure(why, counted, total), labelsWithin(ends, written)};
    };
    QElapsedTimer quiet; // since the printer last acknowledged something
    quiet.start();
    qint64 nap = kFirstNapUs;
    int writeError = 0;
    bool finishing = false; // all written and our side closed: waiting for the printer's end
    while (true) {
        while (written < data.size() && writeError == 0) {
            std::lock_guard lock(watchLock);
            const ssize_t n =
                ::send(fd, data.data() + written, size_t(std::min(kChunk, data.size() - written)),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                written += n;
                if (watch)
                    watch->written = written;
            } else if (errno != EINTR) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    writeError = errno;
                break;
            }
        }
        if (written == data.size() && !finishing && writeError == 0) {
            // As in raw port printing, the end of the job is said with a close of our side,
            // right behind its last byte: the printer closes in order once it has read up to
            // it, and resets the connection if it throws anything away. Its close is what
            // ends the wait, so no look at the acknowledgements holds the label up.
            std::lock_guard lock(watchLock);
            ::shutdown(fd, SHUT_WR);
            finishing = true;
            if (watch)
                watch->finished = true;
        }
        // Looked at before the queue: a close seen here came behind the acknowledgements of
        // everything it read, so the queue then shows them.
        const Peer peer = peerState(fd);
        // Our FIN takes a place in the send queue until the printer acknowledges it, which
        // it does only after every byte before it.
        qsizetype queued = unacknowledged(fd);
        if (queued >= 0 && finishing)
            queued = std::max<qsizetype>(0, queued - 1);
        if (queued >= 0 && written - queued > acked) {
            acked = written - queued;
            quiet.restart();
            nap = kFirstNapUs;
        }
        // A write that failed other than on a closed connection met the reset (and took its
        // error, so the read may only see the end).
        if (peer == Peer::Reset || (writeError != 0 && writeError != EPIPE)) {
            const int mayHave = labelsWithin(ends, acked);
            return fail(Tr::tr("the printer reset the connection and dropped what it had not "
                               "read yet (it had acknowledged %1 labels, which may or may not "
                               "have printed)")
                            .arg(mayHave),
                        0);
        }
        if (peer == Peer::Closed || writeError == EPIPE) {
            // Closed in order: everything it acknowledged was read.
            if (acked == data.size())
                break;
            return fail(Tr::tr("the printer closed the connection"), labelsWithin(ends, acked));
        }
        const qint64 left = t.writeMs - quiet.elapsed();
        if (left <= 0) {
            // It keeps what it acknowledged; what it did not is dropped with a reset, so
            // nothing arrives later that was not counted.
            resetOnClose(fd);
            return fail(acked == data.size()
                            ? Tr::tr("the printer did not finish reading the job "
                                     "within %1 s")
                                  .arg(t.writeMs / 1000.0)
                            : Tr::tr("the printer took no data for %1 s").arg(t.writeMs / 1000.0),
                        labelsWithin(ends, acked));
        }
        pollfd w{fd, short(POLLIN | POLLRDHUP | (written < data.size() ? POLLOUT : 0)), 0};
        const qint64 napUs = std::min(left * 1000, nap);
        const timespec wait{time_t(napUs / 1000000), long(napUs % 1000000) * 1000};
        ::ppoll(&w, 1, &wait, nullptr);
        nap = std::min<qint64>(nap * 2, kLongestNapMs * 1000);
    }
    drop();
    SendResult done{true, total, {}};
    if (p.confirms()) {
        if (watch) {
            std::lock_guard lock(watchLock);
            watch->delivered = total;
        }
        confirmPrinted(total, &done);
    }
    return done;
}

bool PrinterLink::askStatus(PrinterStatus* status, QString* why) {
    const QByteArray question = statusQuestion(p.language);
    const qint64 limitMs = qint64(p.confirmTimeoutS) * 1000;
    QElapsedTimer clock;
    clock.start();
    // A few bytes on a connection with nothing queued: the send queue takes them whole.
    ssize_t n = 0;
    do
        n = ::send(fd, question.data(), size_t(question.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n != question.size()) {
        *why = Tr::tr("cannot ask the printer's status: %1")
                   .arg(n < 0 ? errnoText(errno) : Tr::tr("the connection took part of it"));
        return false;
    }
    QByteArray answer;
    while (true) {
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0) {
            *why = Tr::tr("the printer did not answer its status question within %1 s")
                       .arg(p.confirmTimeoutS);
            return false;
        }
        pollfd r{fd, POLLIN, 0};
        const int ready = ::poll(&r, 1, int(left));
        if (ready < 0 && errno != EINTR) {
            *why = errnoText(errno);
            return false;
        }
        if (ready <= 0)
            continue;
        char buf[512];
        const ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got == 0) {
            *why = Tr::tr("the printer closed the connection instead of answering its status "
                          "question");
            return false;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            *why = Tr::tr("the printer's status answer was lost: %1").arg(errnoText(errno));
            return false;
        }
        answer.append(buf, got);
        qsizetype used = 0;
        switch (parseStatus(p.language, answer, status, &used, why)) {
        case StatusParse::NeedMore:
            continue;
        case StatusParse::Malformed:
            return false;
        case StatusParse::Done:
            if (used == answer.size())
                return true;
            // One question, one answer: anything more is not an answer we can trust.
            *why = Tr::tr("the printer's status answer is malformed: %1")
                       .arg(Tr::tr("%1 bytes follow it").arg(answer.size() - used));
            return false;
        }
    }
}

void PrinterLink::confirmPrinted(int total, SendResult* r) {
    r->confirmed = 0;
    const auto unconfirmed = [&](const QString& why) {
        close();
        r->ok = false;
        r->error = failure(Tr::tr("sent, unconfirmed: %1").arg(why), r->confirmed, total);
    };
    QString why;
    if (!(startConnect(&why) && finishConnect(&why)))
        return unconfirmed(Tr::tr("cannot connect to ask whether it printed: %1").arg(why));
    QElapsedTimer quiet; // since the printer last showed progress
    quiet.start();
    int lastRemaining = -1;
    qint64 nap = kFirstNapUs;
    while (true) {
        PrinterStatus st;
        if (!askStatus(&st, &why))
            return unconfirmed(why);
        const QString stop = st.stopReason();
        if (st.counts()) {
            // Each label is a format of its own (one ^XA..^XZ): the printer's formats not yet
            // begun, and the one being printed while labels of it remain, are the labels it has
            // not printed. Ours are the last of its queue (it took nothing after our job, as it
            // takes one connection at a time and we hold it), so the job's first
            // total - notPrinted are printed. A stop holds the printer still, so the count
            // read with it stands.
            const int notPrinted = st.formatsWaiting + (st.labelsRemaining > 0 ? 1 : 0);
            const int printed = total - std::min(total, notPrinted);
            if (printed > r->confirmed || st.labelsRemaining != lastRemaining)
                quiet.restart();
            r->confirmed = printed;
            lastRemaining = st.labelsRemaining;
            if (printed == total)
                break;
            if (!stop.isEmpty()) {
                // What it did not print is dropped from its queue, so it does not print it once
                // the operator loads paper or closes the head: a resume prints those labels,
                // and so exactly once. Asked again to see them gone.
                const ssize_t n = ::send(fd, kZplCancelAll, sizeof kZplCancelAll - 1,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                PrinterStatus after;
                if (n != ssize_t(sizeof kZplCancelAll - 1) || !askStatus(&after, &why) ||
                    !after.idle())
                    return unconfirmed(
                        Tr::tr("the printer stopped (%1) and its queue could not "
                               "be cleared: %2")
                            .arg(stop, why.isEmpty() ? Tr::tr("labels remain in it") : why));
                close();
                r->ok = false;
                r->failedFrom = printed;
                r->error = failure(Tr::tr("the printer stopped: %1").arg(stop), printed, total);
                return;
            }
        } else {
            // TSPL's byte has no counts: idle and fit to print means it printed the job, which
            // it had read whole before it closed the connection.
            if (st.idle()) {
                r->confirmed = total;
                break;
            }
            if (!stop.isEmpty())
                return unconfirmed(Tr::tr("the printer stopped (%1) and does not say how many "
                                          "labels it printed")
                                       .arg(stop));
            quiet.restart(); // printing
        }
        const qint64 left = qint64(p.confirmTimeoutS) * 1000 - quiet.elapsed();
        if (left <= 0)
            return unconfirmed(
                Tr::tr("the printer printed nothing for %1 s").arg(p.confirmTimeoutS));
        const qint64 napUs = std::min(left * 1000, nap);
        const timespec wait{time_t(napUs / 1000000), long(napUs % 1000000) * 1000};
        ::nanosleep(&wait, nullptr);
        nap = std::min<qint64>(nap * 2, kLongestPollNapMs * 1000);
    }
    close();
}

SendResult PrinterLink::sendCups(QByteArrayView data, int total) {
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return {false, 0, failure(Tr::tr("lp (CUPS) is not installed"), 0, total)};
    // An argument list, no shell: the queue's name is one argument whatever it holds.
    QProcess proc;
    proc.setProgram(lp);
    proc.setArguments({QStringLiteral("-d"), p.address, QStringLiteral("-o"), QStringLiteral("raw"),
                       QStringLiteral("--")});
    proc.start();
    if (!proc.waitForStarted(t.spoolMs))
        return {false, 0, failure(Tr::tr("cannot start lp: %1").arg(proc.errorString()), 0, total)};
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        const QByteArrayView piece = data.sliced(at, std::min(kChunk, data.size() - at));
        proc.write(piece.data(), piece.size());
        while (proc.bytesToWrite() > 0 && proc.waitForBytesWritten(t.spoolMs)) {
        }
    }
    proc.closeWriteChannel();
    if (!proc.waitForFinished(t.spoolMs)) {
        proc.kill();
        proc.waitForFinished();
        return {false, 0,
                failure(Tr::tr("lp did not finish within %1 s").arg(t.spoolMs / 1000), 0, total)};
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        return {false, 0,
                failure(Tr::tr("lp refused the job (exit %1)%2")
                            .arg(proc.exitCode())
                            .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said),
                        0, total)};
    }
    return {true, total, {}};
}

SendResult PrinterLink::sendFile(QByteArrayView data, int total) {
    QSaveFile f(p.address);
    if (!f.open(QIODevice::WriteOnly) || f.write(data.data(), data.size()) != data.size() ||
        !f.commit())
        return {false, 0, failure(Tr::tr("cannot write: %1").arg(f.errorString()), 0, total)};
    return {true, total, {}};
}

} // namespace tessreport::printers
