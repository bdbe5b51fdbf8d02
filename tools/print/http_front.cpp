#include "http_front.h"
#include "print_tr.h"

// Boost before Qt: Qt's keyword macros must not reach into Boost's headers.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <array>
#include <chrono>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace tessmark {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The request line and header fields together; a longer head is refused.
constexpr std::uint32_t kHeadLimit = 16 * 1024;
// A refused request's body is not read. After the answer this much more of it is read and
// dropped, for at most this long, so the client has the answer before the connection closes
// (closing on unread data resets the connection, and a reset can take the answer with it).
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr auto kDrainTime = std::chrono::seconds(2);

QByteArray bytes(beast::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray errorJson(const QString& message, const char* code) {
    return QJsonDocument(QJsonObject{{"error", message}, {"code", QLatin1String(code)}})
        .toJson(QJsonDocument::Compact);
}

struct Session;

} // namespace

struct HttpFront::Impl {
    Hooks hooks;
    std::uint64_t maxBody = 0;
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    // Touched on the front's thread only.
    std::set<std::shared_ptr<Session>> sessions;
    bool stopping = false;
    std::array<char, 64 * 1024> dropped; // what a drain reads
    // Lives in the thread that made the front: requests are queued to its event loop.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();

    void accept();
    void shutdown();
};

namespace {

// One connection: requests are read one after the other, each answered before the next is read.
struct Session : std::enable_shared_from_this<Session> {
    Session(HttpFront::Impl& f, tcp::socket s)
        : front(f)
        , stream(std::move(s)) {}

    HttpFront::Impl& front;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::string_body> response;
    bool writing = false;
    std::size_t drained = 0;

    void start() {
        front.sessions.insert(shared_from_this());
        readHead();
    }

    void close() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
        front.sessions.erase(shared_from_this());
    }

    void readHead() {
        parser.emplace();
        parser->header_limit(kHeadLimit);
        // The declared length is the screen's to judge, after the token: Beast would refuse it
        // while still reading the head.
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(
            stream, buffer, *parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        if (front.stopping)
            return close();
        if (ec)
            return failed(ec);
        const auto& req = parser->get();
        HttpHead head;
        head.method = bytes(req.method_string());
        const beast::string_view target = req.target();
        head.path = bytes(target.substr(0, target.find('?')));
        if (const auto a = req.find(http::field::authorization); a != req.end())
            head.authorization = bytes(a->value());
        if (const auto n = parser->content_length())
            head.contentLength = *n;
        if (const std::optional<HttpAnswer> refused = front.hooks.screen(head))
            return answer(*refused, false);
        parser->body_limit(front.maxBody); // a chunked body is cut here
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                         req.version());
            return http::async_write(
                stream, *go, [self = shared_from_this(), go](beast::error_code e, std::size_t) {
                    if (e || self->front.stopping)
                        return self->close();
                    self->readBody();
                });
        }
        readBody();
    }

    void readBody() {
        http::async_read(
            stream, buffer, *parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (front.stopping)
            return close();
        if (ec)
            return failed(ec);
        auto& req = parser->get();
        HttpRequest r{bytes(req.method_string()), {}, {}};
        const beast::string_view target = req.target();
        r.path = bytes(target.substr(0, target.find('?')));
        r.body = QByteArray(req.body().data(), qsizetype(req.body().size()));
        const bool keepAlive = req.keep_alive();
        parser.reset();
        QMetaObject::invokeMethod(
            front.owner.get(),
            [self = shared_from_this(), r, keepAlive] {
                const auto reply = [self, keepAlive](const HttpAnswer& a) {
                    asio::post(self->front.ioc,
                               [self, a, keepAlive] { self->answer(a, keepAlive, true); });
                };
                try {
                    self->front.hooks.handle(r, reply);
                } catch (const std::exception& e) {
                    reply({500, errorJson(QString::fromUtf8(e.what()), "internal")});
                }
            },
            Qt::QueuedConnection);
    }

    // A head or body Beast could not read: the client went away, or it is not HTTP.
    void failed(beast::error_code ec) {
        if (ec == http::error::body_limit)
            return answer({413, errorJson(PrintTr::tr("the request is more than %1 bytes; "
                                                      "at most %1 are taken")
                                              .arg(front.maxBody),
                                          "too_large")},
                          false);
        if (ec == http::error::header_limit)
            return answer({431, errorJson(PrintTr::tr("the request's head is more than %1 "
                                                      "bytes")
                                              .arg(kHeadLimit),
                                          "head_too_large")},
                          false);
        if (ec.category() == beast::http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return answer({400, errorJson(PrintTr::tr("not an HTTP request: %1")
                                              .arg(QString::fromStdString(ec.message())),
                                          "bad_request")},
                          false);
        close();
    }

    // `bodyRead`: the request was read whole, so the connection can go on (or close cleanly).
    void answer(const HttpAnswer& a, bool keepAlive, bool bodyRead = false) {
        keepAlive = keepAlive && bodyRead && !front.stopping;
        response = {};
        response.version(11);
        response.result(unsigned(a.status));
        response.set(http::field::content_type,
                     a.json.isEmpty() ? "application/x-empty" : "application/json");
        response.body().assign(a.json.constData(), std::size_t(a.json.size()));
        response.keep_alive(keepAlive);
        response.prepare_payload();
        writing = true;
        http::async_write(
            stream, response,
            [self = shared_from_this(), keepAlive, bodyRead](beast::error_code ec, std::size_t) {
                self->writing = false;
                if (ec || self->front.stopping)
                    return self->close();
                if (keepAlive)
                    return self->readHead();
                if (bodyRead)
                    return self->close();
                self->drain();
            });
    }

    void drain() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        buffer.consume(buffer.size());
        stream.expires_after(kDrainTime);
        drainSome();
    }

    void drainSome() {
        stream.async_read_some(asio::buffer(front.dropped),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                   self->drained += n;
                                   if (ec || self->drained >= kDrainBytes || self->front.stopping)
                                       return self->close();
                                   self->drainSome();
                               });
    }
};

} // namespace

void HttpFront::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket s) {
        if (stopping || ec == asio::error::operation_aborted)
            return;
        if (!ec)
            std::make_shared<Session>(*this, std::move(s))->start();
        accept();
    });
}

void HttpFront::Impl::shutdown() {
    stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    // An answer being written is finished first (its handler closes the connection).
    for (const auto& s : std::vector<std::shared_ptr<Session>>(sessions.begin(), sessions.end()))
        if (!s->writing)
            s->close();
}

HttpFront::HttpFront(Hooks hooks, qsizetype maxBodyBytes)
    : d(std::make_unique<Impl>()) {
    d->hooks = std::move(hooks);
    d->maxBody = std::uint64_t(maxBodyBytes);
}

HttpFront::~HttpFront() {
    if (d->thread.joinable()) {
        asio::post(d->ioc, [impl = d.get()] { impl->shutdown(); });
        d->thread.join();
    }
    // Requests still queued for the handler go with it; their connections are closed.
    d->owner.reset();
}

quint16 HttpFront::listen(const QHostAddress& address, quint16 port, QString* error) {
    quint16 bound = 0;
    try {
        const tcp::endpoint at(asio::ip::make_address(address.toString().toStdString()), port);
        d->acceptor.open(at.protocol());
        d->acceptor.set_option(tcp::acceptor::reuse_address(true));
        d->acceptor.bind(at);
        d->acceptor.listen(asio::socket_base::max_listen_connections);
        bound = d->acceptor.local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        beast::error_code ec;
        d->acceptor.close(ec);
        *error = QString::fromLocal8Bit(e.code().message());
        return 0;
    }
    d->accept();
    d->thread = std::thread([impl = d.get()] { impl->ioc.run(); });
    return bound;
}

} // namespace tessmark
