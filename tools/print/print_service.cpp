#include "print_service.h"
#include "print_tr.h"
#include "said.h"

#include "build_info.h"
#include "core/template_format.h"
#include "core/values.h"
#include "db_error.h"
#include "http_front.h"
#include "native_output.h"
#include "print_request.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "row_source.h"
#include "settings.h"
#include "smart_db.h"
#include "template_resolver.h"
#include "template_versions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <openssl/crypto.h>

namespace tessmark {

using namespace tessreport;
using namespace tessreport::printers;

namespace {

namespace Status {
constexpr int Ok = 200, BadRequest = 400, Unauthorized = 401, NotFound = 404, Conflict = 409,
              PayloadTooLarge = 413, UnprocessableEntity = 422, BadGateway = 502,
              ServiceUnavailable = 503;
} // namespace Status

// A refused request: its status, the reason, and the stable code production software reads
// instead of the reason's words (README, "The print service").
struct Answer {
    int status;
    QString message;
    const char* code = "bad_request";
};

HttpAnswer json(const QJsonObject& o, int status = Status::Ok) {
    return {status, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

HttpAnswer error(const Answer& a) {
    return json(QJsonObject{{"error", a.message}, {"code", QLatin1String(a.code)}}, a.status);
}

// Said when asked, after the locale's catalog is loaded.
Answer noToken() {
    return {Status::Unauthorized,
            PrintTr::tr("this service takes requests only with its token "
                        "(Authorization: Bearer ...)"),
            "unauthorized"};
}

const char* codeOf(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::Value:
        return "bad_value";
    case ProblemKind::BarcodeData:
        return "barcode_data";
    case ProblemKind::BarcodeModules:
        return "barcode_modules";
    case ProblemKind::BarcodeFit:
        return "barcode_fit";
    case ProblemKind::Image:
        return "bad_image";
    case ProblemKind::TextFit:
        return "text_overflow";
    case ProblemKind::TooLong:
        return "too_long";
    case ProblemKind::LabelSize:
        return "label_size";
    case ProblemKind::OutsideLabel:
        return "outside_label";
    case ProblemKind::Field:
        return "bad_field";
    case ProblemKind::Empty:
        return "empty_template";
    case ProblemKind::Character:
        return "missing_glyph";
    case ProblemKind::Colour:
        return "colour";
    }
    return "unprintable";
}

// A label error names its problem when an object (or the label) is the cause; the others are
// the printer's dots: a barcode that does not read back, or the offset pushing dots off the
// media.
const char* codeOf(const LabelError& e) {
    return e.problem.reason.isEmpty() ? "unprintable" : codeOf(e.problem.kind);
}

// A template as the service keeps it: laid out once per profile it prints through.
struct Held {
    QByteArray md5;
    QElapsedTimer checked;
    Template templ;
    QStringList parameters;
    std::map<QString, std::unique_ptr<ProfilePrinter>> byProfile;
};

} // namespace

bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error) {
    const auto refuse = [&](const QString& why) {
        *error = QStringLiteral("--listen %1: %2").arg(quoteForMessage(text), why);
        return false;
    };
    if (QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol)
        return refuse(PrintTr::tr("no port; give HOST:PORT, an IPv6 address in brackets "
                                  "([::1]:8631)"));
    QString host = QStringLiteral("127.0.0.1");
    QString portText = text;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        if (host.isEmpty())
            host = QStringLiteral("127.0.0.1");
    }
    bool ok = false;
    const uint p = portText.toUInt(&ok);
    if (!ok || p > 65535)
        return refuse(PrintTr::tr("the port %1 is not a number from 0 to 65535 (give HOST:PORT)")
                          .arg(quoteForMessage(portText)));
    *port = quint16(p);
    if (address->setAddress(host))
        return true;
    // A name: taken when every address it stands for is the loopback.
    const QHostInfo found = QHostInfo::fromName(host);
    if (found.error() != QHostInfo::NoError || found.addresses().isEmpty())
        return refuse(PrintTr::tr("%1 is not an IP address, and no address was found for it "
                                  "(%2)")
                          .arg(quoteForMessage(host), found.errorString()));
    QStringList others;
    for (const QHostAddress& a : found.addresses())
        if (!a.isLoopback())
            others << a.toString();
    if (!others.isEmpty())
        return refuse(PrintTr::tr("%1 stands for %2, not only the loopback; give the IP "
                                  "address to listen on (a host name is taken only for the "
                                  "loopback, such as localhost)")
                          .arg(quoteForMessage(host), others.join(QStringLiteral(", "))));
    // The IPv4 loopback when the name has it, as "localhost" has.
    *address = found.addresses().first();
    for (const QHostAddress& a : found.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            *address = a;
    return true;
}

struct PrintService::Impl {
    ServiceOptions o;
    AppSettings settings;
    quint16 boundPort = 0;
    std::unique_ptr<TSmartDB> db;
    std::map<qint32, Held> templates;
    std::map<QString, qint32> idOfName; // names resolved before, rechecked with the text
    std::vector<PrinterProfile> profiles;
    QDateTime profilesStamp;
    std::map<QString, std::unique_ptr<PrinterLink>> links; // kept open between requests
    std::unique_ptr<HttpFront> http; // last: stopped before what its requests use

    bool tokenNeeded() const { return !o.address.isLoopback(); }

    bool authorised(const QByteArray& got) const {
        if (!tokenNeeded())
            return true;
        const QByteArray want = "Bearer " + o.token.toUtf8();
        return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
    }

    // On the front's thread, before the body is read: reads only what never changes.
    std::optional<HttpAnswer> screen(const HttpHead& h) const {
        const bool print = h.method == "POST" && h.path == "/print";
        if (!print && !(h.method == "GET" && h.path == "/health"))
            return error({Status::NotFound,
                          PrintTr::tr("no such path: use POST /print or GET /health"),
                          "not_found"});
        if (!authorised(h.authorization))
            return error(noToken());
        if (h.contentLength && *h.contentLength > quint64(o.maxBodyBytes))
            return error({Status::PayloadTooLarge,
                          PrintTr::tr("the request is %1 bytes; at most %2 are taken")
                              .arg(*h.contentLength)
                              .arg(o.maxBodyBytes),
                          "too_large"});
        return std::nullopt;
    }

    HttpAnswer handle(const HttpRequest& r) {
        if (r.path == "/print")
            return print(r.body);
        return json({{"status", "ok"}, {"version", versionLine(QStringLiteral("tessmark-print"))}});
    }

    TSmartDB& store() {
        if (!db)
            db = std::make_unique<TSmartDB>(settings);
        return *db;
    }

    // The profile as the file holds it now (read again when the file changed).
    std::optional<PrinterProfile> profile(const QString& name, Answer* refused) {
        const QDateTime stamp = QFileInfo(profilesFilePath()).lastModified();
        if (stamp != profilesStamp || !stamp.isValid()) {
            profiles = loadProfiles();
            profilesStamp = stamp;
        }
        QString why;
        std::optional<PrinterProfile> p = profileNamed(profiles, name, &why);
        if (!p) {
            *refused = {Status::BadRequest, why, "unknown_profile"};
            return std::nullopt;
        }
        if (!p->isRaw()) {
            *refused = {Status::BadRequest,
                        PrintTr::tr("%1 prints through the system's printer driver; the "
                                    "service prints to ZPL and TSPL printers")
                            .arg(p->describe()),
                        "unknown_profile"};
            return std::nullopt;
        }
        return p;
    }

    // The template named by the request, read again when its stored text changed.
    Held* templateFor(const QString& source, Answer* refused) {
        try {
            std::optional<qint32> id;
            if (source.startsWith(u"db:")) {
                bool ok = false;
                const qint32 n = source.mid(3).toInt(&ok);
                if (!ok || n <= 0) {
                    *refused = {Status::BadRequest,
                                PrintTr::tr("%1 is not db:ID with a positive number")
                                    .arg(quoteForMessage(source))};
                    return nullptr;
                }
                id = n;
            } else if (const auto it = idOfName.find(source); it != idOfName.end()) {
                id = it->second;
            }
            if (id) {
                const auto held = templates.find(*id);
                if (held != templates.end() && held->second.checked.isValid() &&
                    !held->second.checked.hasExpired(o.checkEveryMs) &&
                    (source.startsWith(u"db:") || idOfName.count(source)))
                    return &held->second;
            }
            const std::optional<StoredVersion> v = source.startsWith(u"db:")
                                                       ? storedVersion(store(), *id)
                                                       : storedVersionByName(store(), source);
            // The store's key takes letter case, accents, width and trailing blanks for
            // equal ("ｐａｃｋ_ｌａｂｅｌ" finds "pack_label"); a name must match exactly.
            if (v && !source.startsWith(u"db:") && v->name != source) {
                idOfName.erase(source);
                *refused = {Status::NotFound,
                            PrintTr::tr("template %1 not found in the template store; it "
                                        "has %2, which differs only in letter case, "
                                        "accents, character width or trailing blanks "
                                        "(names must match exactly)")
                                .arg(quoteForMessage(source), u'"' + v->name + u'"'),
                            "not_found"};
                return nullptr;
            }
            if (!v) {
                idOfName.erase(source);
                *refused = {
                    Status::NotFound,
                    source.startsWith(u"db:")
                        ? PrintTr::tr("template %1 not found in the template store").arg(*id)
                        : PrintTr::tr("template %1 not found in the template store")
                              .arg(quoteForMessage(source)),
                    "not_found"};
                return nullptr;
            }
            if (!source.startsWith(u"db:"))
                idOfName[source] = v->id;
            Held& held = templates[v->id];
            if (held.md5 != v->md5 || held.md5.isEmpty()) {
                const QByteArray content = store().GetContent(v->id);
                Template t;
                QString why;
                if (!format::readUtf8(content, t, &why)) {
                    templates.erase(v->id);
                    *refused = {Status::UnprocessableEntity,
                                PrintTr::tr("cannot read template %1: %2").arg(source, why),
                                "bad_template"};
                    return nullptr;
                }
                held.templ = std::move(t);
                held.parameters.clear();
                for (const auto& p : held.templ.parameters)
                    held.parameters << p.name;
                held.byProfile.clear();
                held.md5 = v->md5;
            }
            held.checked.start();
            return &held;
        } catch (const DbError& e) {
            db.reset(); // opened again by the next request
            *refused = {Status::ServiceUnavailable,
                        PrintTr::tr("template store: %1").arg(e.message()), "store_unavailable"};
            return nullptr;
        }
    }

    // The template production prints for the request's batch item, or the refusal: 400 for a
    // malformed item, 404 when no template applies, 409 when several do (the store must be
    // put right before the batch can print).
    std::optional<TemplateChoice> chooseForBatch(const PrintRequest& r, Answer* refused) {
        try {
            Resolution res = resolveTemplate(store(), parseBatchItem(r.batch), r.group);
            if (res.choice)
                return std::move(res.choice);
            const bool none = res.refusal->kind == RefusalKind::None;
            *refused = {none ? Status::NotFound : Status::Conflict, said(res.refusal->text),
                        none ? "no_template" : "ambiguous_template"};
        } catch (const ProductionError& e) {
            *refused = {Status::BadRequest, said(e.text()), "bad_batch_item"};
        } catch (const DbError& e) {
            db.reset(); // opened again by the next request
            *refused = {Status::ServiceUnavailable,
                        PrintTr::tr("template store: %1").arg(e.message()), "store_unavailable"};
        }
        return std::nullopt;
    }

    HttpAnswer print(const QByteArray& body) {
        std::variant<PrintRequest, QString> parsed = parsePrintRequest(body);
        if (const QString* why = std::get_if<QString>(&parsed))
            return error({Status::BadRequest, *why});
        const PrintRequest& request = std::get<PrintRequest>(parsed);
        QString source = request.templateSource;
        const int copies = request.copies;
        Answer refused{};
        const std::optional<PrinterProfile> profile = this->profile(request.profile, &refused);
        if (!profile)
            return error(refused);
        std::optional<TemplateChoice> chosen;
        if (source.isEmpty()) {
            chosen = chooseForBatch(request, &refused);
            if (!chosen)
                return error(refused);
            source = QStringLiteral("db:%1").arg(chosen->chosen.id);
        }
        Held* held = templateFor(source, &refused);
        if (!held)
            return error(refused);

        Values values;
        if (!request.values.isEmpty()) {
            QHash<QString, QString> given;
            const QString why = jsonValues(request.values, held->parameters, given);
            if (!why.isEmpty())
                return error({Status::BadRequest, why});
            for (auto v = given.cbegin(); v != given.cend(); ++v)
                values.insert(v.key(), v.value());
        }
        if (chosen)
            fillBatchValues(held->templ, chosen->item, values);
        auto& printer = held->byProfile[profile->name];
        if (!printer || printer->profile() != *profile)
            printer = std::make_unique<ProfilePrinter>(held->templ, *profile);
        QByteArray job;
        QJsonArray warnings;
        try {
            QStringList missing;
            job = printer->rawLabel(values, copies, &missing);
            for (const auto& f : missing)
                warnings.append(
                    PrintTr::tr("no value for %1; printed empty").arg(quoteForMessage(f)));
        } catch (const TemplateError& e) {
            return error({Status::UnprocessableEntity,
                          PrintTr::tr("template %1: %2").arg(source, QString::fromUtf8(e.what())),
                          codeOf(e)});
        } catch (const LabelError& e) {
            return error({Status::UnprocessableEntity, QString::fromUtf8(e.what()), codeOf(e)});
        } catch (const std::exception& e) {
            return error({Status::UnprocessableEntity, QString::fromUtf8(e.what()), "unprintable"});
        }
        auto& link = links[profile->name];
        if (!link || link->profile() != *profile)
            link = std::make_unique<PrinterLink>(*profile, o.timeouts);
        const SendResult sent = link->send(job);
        if (!sent.ok)
            return error({Status::BadGateway, sent.error,
                          sent.unreachable ? "printer_unreachable" : "printer_failed"});
        QJsonObject answer{{"printed", copies},
                           {"template", source},
                           {"profile", profile->name},
                           {"bytes", int(job.size())},
                           {"warnings", warnings}};
        if (chosen) {
            answer.insert("batch", chosen->item.text());
            answer.insert("why", said(chosen->why));
        }
        return json(answer);
    }
};

PrintService::PrintService(ServiceOptions options, const AppSettings& settings)
    : d(std::make_unique<Impl>()) {
    d->o = std::move(options);
    d->settings = settings;
    d->http = std::make_unique<HttpFront>(
        HttpFront::Hooks{[impl = d.get()](const HttpHead& h) { return impl->screen(h); },
                         [impl = d.get()](const HttpRequest& r) { return impl->handle(r); }},
        d->o.maxBodyBytes);
}

PrintService::~PrintService() = default;

bool PrintService::listen(QString* error) {
    if (d->tokenNeeded() && d->o.token.isEmpty()) {
        *error = PrintTr::tr("listening on %1 needs a service token in the settings "
                             "(service/token or TESSMARK_SERVICE_TOKEN)")
                     .arg(d->o.address.toString());
        return false;
    }
    QString why;
    d->boundPort = d->http->listen(d->o.address, d->o.port, &why);
    if (d->boundPort == 0) {
        *error = PrintTr::tr("cannot listen on %1 port %2: %3")
                     .arg(d->o.address.toString())
                     .arg(d->o.port)
                     .arg(why);
        return false;
    }
    return true;
}

quint16 PrintService::port() const {
    return d->boundPort;
}

} // namespace tessmark
