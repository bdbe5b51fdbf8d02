/*
 * Drives a print service process over loopback HTTP/1.1 for the tests. request opens a fresh
 * socket, write sends one request with Connection: close and a JSON content type, and readReply
 * reads until the head and its Content-Length body are in, then takes the status and the JSON
 * object. Service starts the program with its own XDG_CONFIG_HOME and optional token, and learns
 * the port from the first "port N" the program writes to stderr. Destroying a Service stops the
 * process.
 */
#include "service_client.h"

#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>

namespace service_client {

Reply request(quint16 port, const QByteArray& method, const QByteArray& path,
              const QByteArray& body, const QByteArray& extraHeaders) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A connection not made within ten seconds yields a default Reply, whose status is -1.
    if (!s.waitForConnected(10000))
        return {};
    write(s, method, path, body, extraHeaders);
    return readReply(s);
}

void write(QTcpSocket& s, const QByteArray& method, const QByteArray& path, const QByteArray& body,
           const QByteArray& extraHeaders) {
    s.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n" + extraHeaders + "\r\n" + body);
    s.flush();
}

Reply readReply(QTcpSocket& s) {
    // The pattern is matched against the head up to its last CRLF. The leading \r\n therefore
    // anchors the field to the start of a line.
    static const QRegularExpression lengthHeader(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QByteArray all;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    // Runs until the head's end is found and headEnd + 4 + length bytes have arrived. For example,
    // a head ending at 100 with Content-Length 20 stops at 124 bytes. Thirty seconds of silence
    // ends the loop early with whatever arrived.
    while (length < 0 || all.size() < headEnd + 4 + length) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(30000))
            break;
        all += s.readAll();
        if (headEnd < 0 && (headEnd = all.indexOf("\r\n\r\n")) >= 0) {
            const auto m = lengthHeader.match(QString::fromLatin1(all.left(headEnd + 2)));
            // A head without Content-Length counts as an empty body, so the loop ends as soon as
            // the head is in.
            length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        }
    }
    Reply r;
    if (!all.startsWith("HTTP/1.1 ") || headEnd < 0)
        return r;
    // Bytes 9 to 11 of "HTTP/1.1 200 OK" are the status code.
    r.status = all.mid(9, 3).toInt();
    // A body that does not parse as a JSON object leaves json empty while status stays set.
    r.json = QJsonDocument::fromJson(all.mid(headEnd + 4)).object();
    return r;
}

QJsonObject packLabelValues(const QString& carton) {
    return {{"箱号", carton},     {"净重", "23.525"},         {"毛重", "25"},
            {"筒数", "24"},       {"生产日期", "2023-09-04"}, {"批号主体", "K2309"},
            {"批号扩展码", "A1"}, {"完整批号", "K2309-A1"},   {"捻向", "Z"}};
}

QHash<QString, QString> packLabelValueHash(const QString& carton) {
    QHash<QString, QString> v;
    const QJsonObject o = packLabelValues(carton);
    // Every value in packLabelValues is a string, so toString loses nothing here.
    for (auto it = o.begin(); it != o.end(); ++it)
        v.insert(it.key(), it.value().toString());
    return v;
}

Service::Service(const QString& configHome, const QStringList& args, const QByteArray& token,
                 const QString& program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    // An empty token leaves in place any TESSMARK_SERVICE_TOKEN inherited from the test's own
    // environment.
    if (!token.isEmpty())
        env.insert("TESSMARK_SERVICE_TOKEN", QString::fromUtf8(token));
    proc.setProcessEnvironment(env);
    // A port the system chooses, so runs beside each other never meet on the default one.
    const QStringList listen =
        args.contains("--listen") ? QStringList() : QStringList{"--listen", "127.0.0.1:0"};
    proc.start(program.isEmpty() ? QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print")
                                 : program,
               QStringList{"--serve"} + listen + args);
    // It says on stderr which port it listens on.
    proc.setReadChannel(QProcess::StandardError);
    static const QRegularExpression re(QStringLiteral("port (\\d+)"));
    // Each read is appended to err and the whole is searched again, so a "port N" split across
    // reads is still found. If the process ends or stays silent for 30 seconds, port stays 0.
    while (proc.waitForReadyRead(30000)) {
        err += proc.readAllStandardError();
        if (const auto m = re.match(QString::fromUtf8(err)); m.hasMatch()) {
            port = quint16(m.captured(1).toUInt());
            break;
        }
    }
}

Service::~Service() {
    // The wait is bounded to ten seconds so a service that ignores the request cannot hold up the
    // test.
    proc.terminate();
    proc.waitForFinished(10000);
}

} // namespace service_client
