#include "fake_printer.h"

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FakePrinter::FakePrinter(Behaviour b, qsizetype closeAfterBytes)
    : behaviour(b)
    , closeAfter(closeAfterBytes) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (behaviour == Behaviour::TakeNothing) {
        // A small window, inherited by accepted connections, fills quickly.
        const int small = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0; // the system picks a free port
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor = std::thread([this] { serve(); });
}

FakePrinter::~FakePrinter() {
    // Wakes accept() and every recv().
    ::shutdown(listener, SHUT_RDWR);
    acceptor.join();
    ::close(listener);
    {
        std::lock_guard lock(m);
        for (int fd : held)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : readers)
        t.join();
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

QByteArray FakePrinter::waitFor(qsizetype bytes, int ms) const {
    std::unique_lock lock(m);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return data.size() >= bytes; });
    return data;
}

void FakePrinter::serve() {
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard lock(m);
        ++accepted;
        held.push_back(fd);
        if (behaviour != Behaviour::TakeNothing)
            readers.emplace_back([this, fd] { readFrom(fd); });
        changed.notify_all();
    }
}

void FakePrinter::readFrom(int fd) {
    char buf[65536];
    qsizetype got = 0;
    while (true) {
        qsizetype want = sizeof buf;
        if (behaviour == Behaviour::CloseAfter)
            want = std::min<qsizetype>(want, closeAfter - got);
        if (want <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, size_t(want), 0);
        if (n <= 0)
            break;
        got += n;
        std::lock_guard lock(m);
        data.append(buf, n);
        changed.notify_all();
    }
    if (behaviour == Behaviour::CloseAfter) {
        // Closed with data unread: the sender sees a reset, as from a printer that gave up.
        ::shutdown(fd, SHUT_RDWR);
    }
}
