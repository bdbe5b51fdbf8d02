// A label printer on 127.0.0.1 for the tests: listens on a port the system picks and records
// every byte it receives, connection by connection. It can also misbehave as real printers do:
// close a connection after so many bytes, or take no data at all.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class FakePrinter {
public:
    enum class Behaviour { Record, CloseAfter, TakeNothing };
    explicit FakePrinter(Behaviour b = Behaviour::Record, qsizetype closeAfterBytes = 0);
    ~FakePrinter();
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    quint16 port() const { return port_; }
    QString address() const;
    // Everything received so far, all connections in the order they were accepted.
    QByteArray received() const;
    int connections() const;
    // Waits until `bytes` have arrived (or `ms` passed); what has arrived then.
    QByteArray waitFor(qsizetype bytes, int ms = 10000) const;

private:
    void serve();
    void readFrom(int fd);

    Behaviour behaviour;
    qsizetype closeAfter;
    int listener = -1;
    quint16 port_ = 0;
    mutable std::mutex m;
    mutable std::condition_variable changed;
    QByteArray data;
    int accepted = 0;
    std::vector<int> held; // connections kept open without reading
    std::vector<std::thread> readers;
    std::thread acceptor;
};
