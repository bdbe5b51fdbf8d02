// tessmark-print --serve: a long-running print service for production software. HTTP with JSON
// (Qt HTTP Server) on 127.0.0.1 by default:
//   POST /print {"template": "db:12" | "<name>", "values": {...}, "profile": "line-3",
//                "copies": 1}  -> 200 {"printed": 1, ...}, or 4xx/5xx {"error": "..."} in the
//                                 words the command line uses
//   GET /health                -> 200 {"status": "ok", "version": "..."}
// Templates are kept laid out, a connection per label. A template of the store is checked
// for a change of its stored text (the server's MD5 of it) at most every `checkEveryMs` per
// template, and read again when it changed. On another address than the loopback every request
// must carry the settings' service token: "Authorization: Bearer <token>".
#pragma once

#include "printers/printer_link.h"

#include <QHostAddress>
#include <QObject>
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

class PrintService : public QObject {
public:
    PrintService(ServiceOptions options, const AppSettings& settings);
    ~PrintService() override;
    // False with *error when the address cannot be listened on, or needs a token and has none.
    bool listen(QString* error);
    quint16 port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// "127.0.0.1:8631", "0.0.0.0:9000", ":9000" (loopback), "8631". False when it is none of these.
bool parseListen(const QString& text, QHostAddress* address, quint16* port);

} // namespace tessmark
