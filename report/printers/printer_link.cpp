#include "printer_link.h"

#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <algorithm>

namespace tessreport::printers {

namespace {

// Written in pieces, so what went out is known to the byte when a printer stops taking data.
constexpr qsizetype kChunk = 64 * 1024;

// Labels whose last byte is among the first `bytes`.
int labelsWithin(const std::vector<qsizetype>& ends, qsizetype bytes) {
    return int(std::upper_bound(ends.begin(), ends.end(), bytes) - ends.begin());
}

} // namespace

PrinterLink::PrinterLink(PrinterProfile profile, LinkTimeouts timeouts)
    : p(std::move(profile))
    , t(timeouts) {}

PrinterLink::~PrinterLink() {
    close();
}

void PrinterLink::close() {
    if (!socket)
        return;
    socket->abort();
    socket.reset();
}

QString PrinterLink::failure(const QString& what, int sent, int total) const {
    return QStringLiteral("%1: %2; %3 of %4 labels sent")
        .arg(p.describe(), what)
        .arg(sent)
        .arg(total);
}

SendResult PrinterLink::send(QByteArrayView data, const std::vector<qsizetype>& ends) {
    if (const QStringList problems = p.problems(); !problems.isEmpty())
        return {false, 0, QStringLiteral("%1: %2").arg(p.describe(), problems.join(u"; "))};
    if (!p.isRaw())
        return {false, 0,
                QStringLiteral("%1: a system printer takes pages, not raw jobs").arg(p.describe())};
    switch (p.target) {
    case Target::Tcp:
        return sendTcp(data, ends);
    case Target::CupsQueue:
        return sendCups(data, int(ends.size()));
    case Target::File:
        return sendFile(data, int(ends.size()));
    }
    return {};
}

SendResult PrinterLink::sendTcp(QByteArrayView data, const std::vector<qsizetype>& ends) {
    const int total = int(ends.size());
    // A kept connection the printer has closed meanwhile (printers drop idle ones) is opened
    // again; nothing of this call's labels has been written yet.
    if (socket) {
        socket->waitForReadyRead(0); // takes in a close that has arrived
        socket->readAll();           // status bytes a printer may send are not ours to read
        if (socket->state() != QAbstractSocket::ConnectedState)
            close();
    }
    if (!socket) {
        QString host;
        quint16 port = 0;
        splitAddress(p.address, &host, &port);
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(host, port);
        if (!socket->waitForConnected(t.connectMs)) {
            const QString why =
                socket->error() == QAbstractSocket::SocketTimeoutError
                    ? QStringLiteral("no answer within %1 s").arg(t.connectMs / 1000.0)
                    : socket->errorString();
            close();
            return {false, 0, failure(QStringLiteral("cannot connect: %1").arg(why), 0, total)};
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    qsizetype handed = 0; // bytes the system took
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        const QByteArrayView piece = data.sliced(at, std::min(kChunk, data.size() - at));
        if (socket->write(piece.data(), piece.size()) != piece.size()) {
            const int sent = labelsWithin(ends, handed);
            const QString why = socket->errorString();
            close();
            return {false, sent, failure(QStringLiteral("cannot write: %1").arg(why), sent, total)};
        }
        while (socket->bytesToWrite() > 0) {
            if (socket->waitForBytesWritten(t.writeMs))
                continue;
            const int sent = labelsWithin(ends, at + piece.size() - socket->bytesToWrite());
            const bool slow = socket->error() == QAbstractSocket::SocketTimeoutError &&
                              socket->state() == QAbstractSocket::ConnectedState;
            const QString why =
                slow ? QStringLiteral("the printer took no data for %1 s").arg(t.writeMs / 1000.0)
                : socket->error() == QAbstractSocket::RemoteHostClosedError
                    ? QStringLiteral("the printer closed the connection")
                    : socket->errorString();
            close();
            return {false, sent, failure(why, sent, total)};
        }
        handed = at + piece.size();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            const int sent = labelsWithin(ends, handed);
            close();
            return {false, sent,
                    failure(QStringLiteral("the printer closed the connection"), sent, total)};
        }
    }
    return {true, total, {}};
}

SendResult PrinterLink::sendCups(QByteArrayView data, int total) {
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return {false, 0, failure(QStringLiteral("lp (CUPS) is not installed"), 0, total)};
    // An argument list, no shell: the queue's name is one argument whatever it holds.
    QProcess proc;
    proc.setProgram(lp);
    proc.setArguments({QStringLiteral("-d"), p.address, QStringLiteral("-o"), QStringLiteral("raw"),
                       QStringLiteral("--")});
    proc.start();
    if (!proc.waitForStarted(t.spoolMs))
        return {false, 0,
                failure(QStringLiteral("cannot start lp: %1").arg(proc.errorString()), 0, total)};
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
                failure(QStringLiteral("lp did not finish within %1 s").arg(t.spoolMs / 1000), 0,
                        total)};
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        return {false, 0,
                failure(QStringLiteral("lp refused the job (exit %1)%2")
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
        return {false, 0,
                failure(QStringLiteral("cannot write: %1").arg(f.errorString()), 0, total)};
    return {true, total, {}};
}

} // namespace tessreport::printers
