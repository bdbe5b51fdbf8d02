// Hands raw printer jobs (ZPL or TSPL bytes, one block a label) to where a profile prints: a
// TCP connection kept open between jobs, a CUPS queue printed raw (lp, no shell), or a file.
// A failure is an error naming the profile and the address and saying how many labels were
// sent; nothing is retried on its own (the caller decides what to print again).
#pragma once

#include "profile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

class QTcpSocket;

namespace tessreport::printers {

struct LinkTimeouts {
    int connectMs = 3000;
    // The longest the printer may take no bytes at all while a job is being written.
    int writeMs = 10000;
    // lp must hand the job to CUPS within this.
    int spoolMs = 30000;
};

struct SendResult {
    bool ok = false;
    // Labels whose every byte went to the connection (the system's socket buffer; a printer
    // that closes later may not print them), or into the queue or file.
    int sent = 0;
    QString error;
};

class PrinterLink {
public:
    explicit PrinterLink(PrinterProfile profile, LinkTimeouts timeouts = {});
    ~PrinterLink();
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // Labels back to back in `data`, label i ending at byte ends[i]. TCP writes them on one
    // connection (opened on first use, kept open for the next call); a CUPS queue takes them as
    // one job; a file is replaced by them, whole or not at all.
    SendResult send(QByteArrayView data, const std::vector<qsizetype>& ends);
    SendResult send(const QByteArray& label) { return send(label, {label.size()}); }
    // Drops a kept connection.
    void close();
    const PrinterProfile& profile() const { return p; }

private:
    SendResult sendTcp(QByteArrayView data, const std::vector<qsizetype>& ends);
    SendResult sendCups(QByteArrayView data, int total);
    SendResult sendFile(QByteArrayView data, int total);
    QString failure(const QString& what, int sent, int total) const;

    PrinterProfile p;
    LinkTimeouts t;
    std::unique_ptr<QTcpSocket> socket;
};

} // namespace tessreport::printers
