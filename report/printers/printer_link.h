// Hands raw printer jobs (ZPL or TSPL bytes, one block a label) to where a profile prints: a
// TCP connection a job, a CUPS queue printed raw (lp, no shell), or a file.
// A failure is an error naming the profile and the address and saying how many labels the
// printer confirmed; nothing is retried on its own (the caller decides what to print again).
#pragma once

#include "profile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <mutex>
#include <vector>

namespace tessreport::printers {

struct PrinterStatus;

struct LinkTimeouts {
    int connectMs = 3000;
    // The longest the printer may acknowledge no bytes at all while a job is being sent.
    int writeMs = 10000;
    // lp must hand the job to CUPS within this.
    int spoolMs = 30000;
};

struct SendResult {
    bool ok = false;
    // Labels the other side confirmed whole: over TCP, every byte acknowledged by a printer
    // that did not then reset the connection (see sendTcp); a CUPS queue or file all or none.
    int sent = 0;
    QString error;
    // After a failure: the labels whose every byte left for the printer, the most it may have
    // got (the print journal resumes only the labels past them). -1: unknown, maybe all.
    int reached = -1;
    bool unreachable = false; // the printer did not take the connection: nothing was sent
    // A profile that confirms: the printer said before the job that it cannot print (or did
    // not answer): nothing was sent.
    bool notReady = false;
    // A profile that confirms: the first `confirmed` labels the printer said it printed; -1 when
    // it was not asked. Fewer than `sent` and failedFrom < 0: the rest are sent, unconfirmed.
    int confirmed = -1;
    // The printer stopped at this label (from 0) and dropped it and those after it from its
    // queue: they failed, and a resume prints them. -1: no such stop.
    int failedFrom = -1;
};

// A TCP send in progress as another thread sees it: the command line's signal watcher asks it
// what the printer confirmed before the process ends.
class SendWatch {
public:
    // Whole labels the printer has acknowledged so far, and the job's labels (0: no send is
    // running). From then on the connection ends with a reset when the process exits, so the
    // printer gets nothing that was not counted. Safe from any thread while the send runs.
    int stopAtExit(int* total);

private:
    friend class PrinterLink;
    // Held over each write and its count, so a look from outside sees the two agree.
    std::mutex m;
    int fd = -1;
    qsizetype written = 0;
    int delivered = -1;    // the printer read all of these labels; being asked whether it printed
    bool finished = false; // our end of the job (a FIN, one place in the send queue) is queued
    const std::vector<qsizetype>* ends = nullptr;
};

class PrinterLink {
public:
    explicit PrinterLink(PrinterProfile profile, LinkTimeouts timeouts = {});
    ~PrinterLink();
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // Labels back to back in `data`, label i ending at byte ends[i]. TCP writes them on a
    // connection of their own and succeeds when the printer has read them all (with a profile
    // that confirms: asked first whether it can print, and afterwards until it printed them
    // all; see confirmPrinted); a CUPS queue
    // takes them as one job; a file is replaced by them, whole or not at all.
    // `watch` (if given) follows a TCP send from another thread.
    SendResult send(QByteArrayView data, const std::vector<qsizetype>& ends,
                    SendWatch* watch = nullptr);
    SendResult send(const QByteArray& label) { return send(label, {label.size()}); }
    // TCP: starts opening the next send's connection without waiting for it, so the printer's
    // answer comes while the job is still being made. Nothing is written on it before send();
    // close() drops it when no send follows (a printer may take one connection at a time).
    // An error opening it is reported by send().
    void prepare();
    // Drops the connection of a send under way or prepared (from the same thread).
    void close();
    const PrinterProfile& profile() const { return p; }

private:
    SendResult sendTcp(QByteArrayView data, const std::vector<qsizetype>& ends, SendWatch* watch);
    // Starts a connection (fd set, the handshake maybe still under way); false with *why.
    bool startConnect(QString* why);
    // Waits for the started connection until connectMs after its start; false with *why.
    bool finishConnect(QString* why);
    // A confirming profile: asks the printer's status on the connection `fd`, the answer due
    // within the profile's timeout; false with *why (no answer, malformed, connection lost).
    bool askStatus(PrinterStatus* status, QString* why);
    // After the printer read the whole job: asks until it printed every label, stopped, or
    // went quiet past the timeout, and fills r's confirmed/failedFrom/ok/error.
    void confirmPrinted(int total, SendResult* r);
    SendResult sendCups(QByteArrayView data, int total);
    SendResult sendFile(QByteArrayView data, int total);
    QString failure(const QString& what, int sent, int total) const;

    PrinterProfile p;
    LinkTimeouts t;
    int fd = -1; // the TCP connection of the send under way, or the one prepared for it
    QElapsedTimer connecting; // since the connection was started
};

} // namespace tessreport::printers
