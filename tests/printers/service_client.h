// The print service as its clients see it, for the service's tests and its benchmark: a
// tessmark-print --serve process on a port the system picks, and one HTTP request at a time.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class QTcpSocket;

namespace service_client {

struct Reply {
    int status = -1; // -1: no HTTP answer
    QJsonObject json;
};

// One request on its own connection; the answer is read to its Content-Length (the server may
// keep the connection open whatever the request asks).
Reply request(quint16 port, const QByteArray& method, const QByteArray& path,
              const QByteArray& body = {}, const QByteArray& extraHeaders = {});
// The same in two steps, for a caller that watches something else in between: the request
// written on a connected socket, then its answer read.
void write(QTcpSocket& s, const QByteArray& method, const QByteArray& path,
           const QByteArray& body = {}, const QByteArray& extraHeaders = {});
Reply readReply(QTcpSocket& s);

// The base template's values with this carton number, as a /print body's "values", and as the
// report component takes them.
QJsonObject packLabelValues(const QString& carton);
QHash<QString, QString> packLabelValueHash(const QString& carton);

// tessmark-print --serve with the printer profiles of `configHome`, listening on 127.0.0.1 on a
// port of the system's unless `args` names --listen. Stopped when destroyed. `program`: another
// build's tessmark-print (the benchmark's comparison); empty: this build's.
class Service {
public:
    explicit Service(const QString& configHome, const QStringList& args = {},
                     const QByteArray& token = {}, const QString& program = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    QProcess proc;
    QByteArray err;   // what it said on stderr up to its port
    quint16 port = 0; // 0: it did not start
};

} // namespace service_client
