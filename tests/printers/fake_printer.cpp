/*
 * Runs a loopback TCP server: an acceptor thread hands each connection to its own reader thread,
 * and readers either record bytes raw or, when speaking, pass them through understand(), which
 * answers status questions, takes cancels and queues whole labels for print(). All shared state
 * (data, counters, queue, trouble) is guarded by the one mutex m, and each change notifies changed
 * so waitFor(), waitForLabels() and drain() can wake. Teardown order matters: stopping is set, the
 * listener shut down to wake poll(), the acceptor joined, then held connections shut down so each
 * reader's recv() returns before its thread is joined and its fd closed.
 */
#include "fake_printer.h"

#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakePrinter::FakePrinter(Behaviour b, qsizetype closeAfterBytes)
    : behaviour(b)
    , closeAfter(closeAfterBytes) {
    // Behaviours other than TakeNothing start with an unlimited allowance, so their readers never
    // wait for allow().
    if (behaviour != Behaviour::TakeNothing)
        allowance = std::numeric_limits<qsizetype>::max();
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (behaviour != Behaviour::Record) {
        // A small window, inherited by accepted connections: little is held unread.
        const int small = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0; // the system picks a free port
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // Bound to port 0, so the chosen port is only known by reading the address back.
    port_ = ntohs(addr.sin_port);
    if (behaviour == Behaviour::NeverAccept) {
        // A queue of no connections holds one all the same; once it does, Linux drops every
        // further SYN, so the next connection attempt gets no answer at all.
        ::listen(listener, 0);
        // This connection takes the single backlog slot and is kept open until the destructor, so
        // the queue stays full.
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        return; // nothing is ever accepted
    }
    ::listen(listener, 16);
    // Started only after listen(), so serve() never polls a socket that is not yet listening.
    acceptor = std::thread([this] { serve(); });
}

FakePrinter::~FakePrinter() {
    {
        std::lock_guard lock(m);
        stopping = true;
        changed.notify_all();
    }
    // Wakes poll() and every recv().
    ::shutdown(listener, SHUT_RDWR);
    // The acceptor is joined before the listener is closed, so serve() never polls a closed
    // descriptor.
    if (acceptor.joinable())
        acceptor.join();
    ::close(listener);
    if (filler >= 0)
        ::close(filler);
    {
        // held is changed by readers (CloseFirst and CloseAfter erase from it), so it is walked
        // under the lock.
        std::lock_guard lock(m);
        for (int fd : held)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock: each reader takes m on its way out, and holding it here would
    // deadlock.
    for (auto& t : readers)
        t.join();
    // Descriptors a reader already closed were erased from held, so none is closed twice.
    for (int fd : held)
        ::close(fd);
}

QString FakePrinter::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QByteArray FakePrinter::received() const {
    std::lock_guard lock(m);
    return data;
}

int FakePrinter::connections() const {
    std::lock_guard lock(m);
    return accepted;
}

int FakePrinter::openConnections() const {
    std::lock_guard lock(m);
    return accepted - ended;
}

QByteArray FakePrinter::waitFor(qsizetype bytes, int ms) const {
    std::unique_lock lock(m);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return data.size() >= bytes; });
    return data;
}

void FakePrinter::countLabelsEndingWith(const QByteArray& end) {
    std::lock_guard lock(m);
    labelEnd = end;
}

int FakePrinter::waitForLabels(int n, int ms) const {
    std::unique_lock lock(m);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return labels >= n; });
    return labels;
}

void FakePrinter::speak(Speaks language) {
    std::lock_guard lock(m);
    speaks = language;
}

void FakePrinter::setTrouble(Trouble t) {
    std::lock_guard lock(m);
    trouble = t;
    // Printing resumes at once when trouble is cleared, starting with the label left under the
    // head.
    print();
    changed.notify_all();
}

void FakePrinter::troubleAt(int label, Trouble t) {
    std::lock_guard lock(m);
    // Stored as an absolute count of labels begun: with begun 0 and label 3, the trouble strikes
    // when the third label is taken, leaving 2 printed and 1 under the head.
    troubleAtLabel = begun + label;
    laterTrouble = t;
}

void FakePrinter::answerWith(const QByteArray& bytes) {
    std::lock_guard lock(m);
    falseAnswer = bytes;
}

void FakePrinter::answerOnly(int questions) {
    std::lock_guard lock(m);
    answersLeft = questions;
}

int FakePrinter::printed() const {
    std::lock_guard lock(m);
    return printed_;
}

int FakePrinter::notPrinted() const {
    std::lock_guard lock(m);
    return queued + underHead;
}

int FakePrinter::answered() const {
    std::lock_guard lock(m);
    return answered_;
}

// Each pass moves a label from the queue under the head, then prints it; while one is already
// under the head, it is printed without taking another.
void FakePrinter::print() {
    const auto stopped = [&] {
        return trouble.paperOut || trouble.headOpen || trouble.ribbonOut || trouble.paused;
    };
    while (!stopped()) {
        if (underHead == 0) {
            if (queued == 0)
                return;
            --queued;
            underHead = 1;
            // begun is incremented before the comparison, so a troubleAtLabel of 0 never matches.
            if (++begun == troubleAtLabel) {
                trouble = laterTrouble;
                // Returning here leaves underHead at 1, which is what notPrinted() and the ZPL
                // labels-remaining field report.
                return;
            }
        }
        underHead = 0;
        ++printed_;
    }
}

QByteArray FakePrinter::statusAnswer() const {
    // bufferFull has no bit in this byte; the printing bit is set only when labels wait and
    // nothing stops them.
    if (speaks == Speaks::Tspl) {
        const bool printing = queued + underHead > 0 && !trouble.paperOut && !trouble.headOpen &&
                              !trouble.ribbonOut && !trouble.paused;
        const char b = char((trouble.headOpen ? 0x01 : 0) | (trouble.paperOut ? 0x04 : 0) |
                            (trouble.ribbonOut ? 0x08 : 0) | (trouble.paused ? 0x10 : 0) |
                            (printing ? 0x20 : 0));
        return QByteArray(1, b);
    }
    // The three framed strings of ~HS; the fields this printer does not model hold the values
    // of an idle 203 dpi printer.
    // (STX split from the digits after it: a hex escape would take them.)
    return QStringLiteral("\x02"
                          "030,%1,%2,1245,%3,%4,0,0,000,0,0,0\x03\r\n\x02"
                          "001,0,%5,%6,0,2,6,0,%7,1,000\x03\r\n\x02"
                          "1234,0\x03\r\n")
        .arg(int(trouble.paperOut))
        .arg(int(trouble.paused))
        .arg(queued, 3, 10, QLatin1Char('0'))
        .arg(int(trouble.bufferFull))
        .arg(int(trouble.headOpen))
        .arg(int(trouble.ribbonOut))
        .arg(underHead, 8, 10, QLatin1Char('0'))
        .toLatin1();
}

void FakePrinter::understand(int fd, QByteArray& pending, bool end) {
    const QByteArray question =
        speaks == Speaks::Tspl ? QByteArrayLiteral("\x1b!?") : QByteArrayLiteral("~HS");
    const QByteArray cancel = QByteArrayLiteral("~JA");
    // Consumes pending from its front; a question or cancel is recognised only there, after any CR
    // or LF left between labels.
    while (!pending.isEmpty()) {
        qsizetype blank = 0; // line ends between labels
        while (blank < pending.size() && (pending[blank] == '\r' || pending[blank] == '\n'))
            ++blank;
        const QByteArray rest = pending.mid(blank);
        if (rest.startsWith(question)) {
            // answersLeft of -1 is never decremented, so it answers every question; at 0 the
            // question is dropped unanswered.
            if (answersLeft != 0) {
                if (answersLeft > 0)
                    --answersLeft;
                const QByteArray answer = falseAnswer.isEmpty() ? statusAnswer() : falseAnswer;
                ::send(fd, answer.data(), size_t(answer.size()), MSG_NOSIGNAL);
                ++answered_;
            }
            // The question is removed whether answered or not and never reaches data, so
            // received() and drain() hold only label bytes.
            pending.remove(0, blank + question.size());
            continue;
        }
        if (speaks == Speaks::Zpl && rest.startsWith(cancel)) {
            queued = 0;
            underHead = 0;
            pending.remove(0, blank + cancel.size());
            continue;
        }
        // Bytes that could still grow into a question or cancel are kept until more arrive, unless
        // the connection has ended.
        if (!end && (question.startsWith(rest) || cancel.startsWith(rest)))
            return; // more of it to come
        qsizetype labelEnd = -1;
        if (speaks == Speaks::Tspl) {
            const qsizetype print = pending.indexOf("\r\nPRINT ");
            const qsizetype eol = print < 0 ? -1 : pending.indexOf("\r\n", print + 2);
            // A TSPL label ends at the CR LF closing its PRINT line.
            labelEnd = eol < 0 ? -1 : eol + 2;
        } else {
            const qsizetype xz = pending.indexOf("^XZ");
            labelEnd = xz < 0 ? -1 : xz + 3;
        }
        if (labelEnd < 0 && !end)
            return;
        // At the end of a connection, bytes with no label end are recorded but never queued.
        const qsizetype take = labelEnd < 0 ? pending.size() : labelEnd;
        data.append(pending.left(take));
        pending.remove(0, take);
        if (labelEnd >= 0) {
            ++queued;
            print();
        }
    }
}

void FakePrinter::allow(qsizetype bytes) {
    std::lock_guard lock(m);
    allowance = bytes;
    changed.notify_all();
}

QByteArray FakePrinter::drain(int ms) {
    std::unique_lock lock(m);
    allowance = std::numeric_limits<qsizetype>::max();
    changed.notify_all();
    // Here nothing was ever accepted, so there are no connections to wait for.
    if (behaviour == Behaviour::NeverAccept)
        return data;
    // A connection still in the listener's queue is looked for again shortly: its arrival in
    // the queue wakes nobody here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Waits in 5 ms slices: a connection queued but not yet accepted notifies nothing.
    while (!(ended == accepted && waitingToBeAccepted() == 0) &&
           std::chrono::steady_clock::now() < deadline)
        changed.wait_for(lock, std::chrono::milliseconds(5));
    return data;
}

int FakePrinter::waitingToBeAccepted() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    // A listening socket's unacknowledged count is the length of its queue of connections.
    ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &size);
    return int(info.tcpi_unacked);
}

void FakePrinter::serve() {
    while (true) {
        pollfd ready{listener, POLLIN, 0};
        // Blocks with no timeout; the destructor's shutdown() of the listener is what wakes it.
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return;
        // Taken under the lock, so drain() sees each connection either queued or accepted.
        std::lock_guard lock(m);
        if (stopping)
            return;
        // Non-blocking so that a connection gone between poll() and accept gives EAGAIN instead of
        // blocking while m is held.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        // Blocking reads from here on.
        ::fcntl(fd, F_SETFL, 0);
        held.push_back(fd);
        // index is accepted before its increment, so the first connection gets 0, which CloseFirst
        // checks.
        readers.emplace_back([this, fd, index = accepted++] { readFrom(fd, index); });
        changed.notify_all();
    }
}

void FakePrinter::readFrom(int fd, int index) {
    char buf[65536];
    qsizetype got = 0;
    QByteArray pending; // speaking: read, not yet understood
    if (behaviour == Behaviour::CloseFirst && index == 0) {
        std::lock_guard lock(m);
        std::erase(held, fd);
        ::close(fd); // nothing has arrived unread: an orderly close
        ++ended;
        changed.notify_all();
        return;
    }
    while (true) {
        qsizetype want = sizeof buf;
        {
            std::unique_lock lock(m);
            // With TakeNothing the allowance is 0, so this blocks until allow() or drain() raises
            // it.
            changed.wait(lock, [&] { return stopping || data.size() < allowance; });
            if (stopping)
                break;
            // Counted against data.size(), so question bytes, which never reach data, use none of
            // the allowance.
            want = std::min(want, allowance - data.size());
        }
        if (behaviour == Behaviour::CloseAfter)
            want = std::min<qsizetype>(want, closeAfter - got);
        if (behaviour == Behaviour::Slow)
            want = std::min<qsizetype>(want, 2048);
        // CloseAfter reaches 0 here once closeAfter bytes are read, leaving the rest unread for
        // the close below.
        if (want <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, size_t(want), 0);
        if (n == 0) {
            {
                std::lock_guard lock(m);
                if (speaks != Speaks::Nothing)
                    understand(fd, pending, true);
                changed.notify_all();
            }
            // The sender's end of the job: a printer closes once it has read everything.
            ::shutdown(fd, SHUT_WR);
            break;
        }
        if (n < 0)
            break;
        got += n;
        {
            std::lock_guard lock(m);
            // An end may straddle two reads.
            qsizetype from = std::max<qsizetype>(0, data.size() - labelEnd.size() + 1);
            if (speaks == Speaks::Nothing) {
                data.append(buf, n);
            } else {
                pending.append(buf, n);
                understand(fd, pending, false);
            }
            if (!labelEnd.isEmpty())
                for (qsizetype at; (at = data.indexOf(labelEnd, from)) >= 0;
                     from = at + labelEnd.size())
                    ++labels;
            changed.notify_all();
        }
        if (behaviour == Behaviour::Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(m);
    if (behaviour == Behaviour::CloseAfter) {
        // Closed with data unread: the system drops it and the sender gets a reset, as from a
        // printer that gave up.
        std::erase(held, fd);
        ::close(fd);
    }
    // Counted for every way out of the loop, so openConnections() and drain() see the connection
    // as ended.
    ++ended;
    changed.notify_all();
}
