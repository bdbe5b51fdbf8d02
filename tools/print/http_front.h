// The print service's HTTP side (Boost.Beast). Qt HTTP Server 6.4 reads a whole request body
// before any handler sees it, so one unauthenticated 300 MB POST took the service to about 1 GB;
// here a request's head is screened (route, token, declared length) before a byte of its body
// is read, and no body is kept past the limit.
//
// Connections are read and written on a thread of the front's own; every request that passes
// the screen is handed whole to the thread that made the front (its Qt event loop), which
// handles them one after the other: the template store's connection stays on that thread. The
// handler answers when it can, from any thread, so a label can wait for its printer while the
// next one is made.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <memory>
#include <optional>

namespace tessmark {

// A request as far as its head: what the screen decides on.
struct HttpHead {
    QByteArray method;
    QByteArray path; // without the query
    QByteArray authorization;
    std::optional<quint64> contentLength; // none: no Content-Length (chunked, or no body)
};

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

struct HttpAnswer {
    int status = 200;
    QByteArray json; // empty: an empty body
};

class HttpFront {
public:
    struct Hooks {
        // On the front's thread, right after the head: an answer refuses the request, and its
        // body is not read. Must only read what does not change while the service runs.
        std::function<std::optional<HttpAnswer>(const HttpHead&)> screen;
        // On the thread that made the front, with the whole body. The request is answered by
        // calling `reply` once, then or later, from any thread (while the front lives).
        using Reply = std::function<void(const HttpAnswer&)>;
        std::function<void(const HttpRequest&, Reply reply)> handle;
    };

    // A body is at most `maxBodyBytes`; one without a length (chunked) is cut there.
    HttpFront(Hooks hooks, qsizetype maxBodyBytes);
    // Stops taking requests: answers still being written are finished, requests not yet
    // handled are dropped unanswered (nothing of them was printed).
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // The port listened on (the system's choice for 0), or 0 with *error.
    quint16 listen(const QHostAddress& address, quint16 port, QString* error);

    struct Impl; // the connections of the .cpp name it

private:
    std::unique_ptr<Impl> d;
};

} // namespace tessmark
