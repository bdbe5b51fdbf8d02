// tessmark-print --serve: a long-running print service for production software. HTTP with JSON
// (http_front.h) on 127.0.0.1 by default:
//   POST /print {"template": "db:12" | "<name>", "values": {...}, "profile": "line-3",
//                "copies": 1}  -> 200 {"printed": 1, ...}, or 4xx/5xx {"error": "..."} in the
//                                 words the command line uses
//   GET /health                -> 200 {"status": "ok", "version": "..."}
// Templates are kept laid out, a connection per label. A template of the store is checked
// for a change of its stored text (the server's MD5 of it) at most every `checkEveryMs` per
// template, and read again when it changed. On another address than the loopback every request
// must carry the settings' service token: "Authorization: Bearer <token>"; the token and the
// declared length are checked before a byte of the body is read.
#pragma once

#include "printers/printer_link.h"

#include <QHostAddress>
#include <memory>

namespace tessmark {

struct AppSettings;

struct ServiceOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8631;
    QString token; // required when `address` is not the loopback
    int checkEveryMs = 2000;
    qsizetype maxBodyBytes = 1 << 20;
    tessreport::printers::LinkTimeouts timeouts;
};

class PrintService {
public:
    PrintService(ServiceOptions options, const AppSettings& settings);
    ~PrintService();
    // False with *error when the address cannot be listened on, or needs a token and has none.
    bool listen(QString* error);
    quint16 port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "127.0.0.1:8631", "0.0.0.0:9000", "[::1]:9000", "localhost:9000", ":9000" (loopback),
// "8631". A host name is taken only when it names the loopback: a name that may stand for
// other addresses would leave unclear where the service listens and whether it needs its
// token. False with *error (the whole message) otherwise.
bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error);

} // namespace tessmark
