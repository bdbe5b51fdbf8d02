#include "print_service.h"

#include "build_info.h"
#include "core/template_format.h"
#include "core/values.h"
#include "db_error.h"
#include "native_output.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "row_source.h"
#include "settings.h"
#include "smart_db.h"
#include "template_versions.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tessmark {

using namespace tessreport;
using namespace tessreport::printers;
using Status = QHttpServerResponse::StatusCode;

namespace {

constexpr int kMaxCopies = 1000;

// A refused request: its status and the reason.
struct Answer {
    Status status;
    QString message;
};

QHttpServerResponse error(const Answer& a) {
    return QHttpServerResponse(QJsonObject{{"error", a.message}}, a.status);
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

bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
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
    QHostAddress a;
    if (!ok || p > 65535 || !a.setAddress(host))
        return false;
    *address = a;
    *port = quint16(p);
    return true;
}

struct PrintService::Impl {
    ServiceOptions o;
    AppSettings settings;
    QHttpServer http;
    quint16 boundPort = 0;
    std::unique_ptr<TSmartDB> db;
    std::map<qint32, Held> templates;
    std::map<QString, qint32> idOfName; // names resolved before, rechecked with the text
    std::vector<PrinterProfile> profiles;
    QDateTime profilesStamp;
    std::map<QString, std::unique_ptr<PrinterLink>> links; // kept open between requests

    bool tokenNeeded() const { return !o.address.isLoopback(); }

    bool authorised(const QHttpServerRequest& r) const {
        if (!tokenNeeded())
            return true;
        const QByteArray want = "Bearer " + o.token.toUtf8();
        const QByteArray got = r.value("Authorization");
        return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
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
            *refused = {Status::BadRequest, why};
            return std::nullopt;
        }
        if (!p->isRaw()) {
            *refused = {Status::BadRequest,
                        QStringLiteral("%1 prints through the system's printer driver; the "
                                       "service prints to ZPL and TSPL printers")
                            .arg(p->describe())};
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
                                QStringLiteral("%1 is not db:ID with a positive number")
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
            if (!v) {
                idOfName.erase(source);
                *refused = {
                    Status::NotFound,
                    source.startsWith(u"db:")
                        ? QStringLiteral("template %1 not found in the template store").arg(*id)
                        : QStringLiteral("template %1 not found in the template store")
                              .arg(quoteForMessage(source))};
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
                                QStringLiteral("cannot read template %1: %2").arg(source, why)};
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
                        QStringLiteral("template store: %1").arg(e.message())};
            return nullptr;
        }
    }

    QHttpServerResponse print(const QHttpServerRequest& r) {
        if (!authorised(r))
            return error({Status::Unauthorized,
                          QStringLiteral("this service takes requests only with its token "
                                         "(Authorization: Bearer ...)")});
        const QByteArray body = r.body();
        if (body.size() > o.maxBodyBytes)
            return error({Status::PayloadTooLarge,
                          QStringLiteral("the request is %1 bytes; at most %2 are taken")
                              .arg(body.size())
                              .arg(o.maxBodyBytes)});
        rapidjson::Document doc;
        constexpr unsigned kFlags =
            rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
        doc.Parse<kFlags>(body.constData(), size_t(body.size()));
        if (doc.HasParseError())
            return error(
                {Status::BadRequest,
                 QStringLiteral("not JSON: %1 (at byte %2)")
                     .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                     .arg(doc.GetErrorOffset() + 1)});
        if (!doc.IsObject())
            return error({Status::BadRequest, QStringLiteral("not a JSON object")});
        const auto text = [&](const char* key) -> std::optional<QString> {
            const auto it = doc.FindMember(key);
            if (it == doc.MemberEnd() || !it->value.IsString())
                return std::nullopt;
            return QString::fromUtf8(it->value.GetString(), it->value.GetStringLength());
        };
        const std::optional<QString> source = text("template");
        if (!source || source->isEmpty())
            return error({Status::BadRequest, QStringLiteral("no template given")});
        const std::optional<QString> profileName = text("profile");
        if (!profileName || profileName->isEmpty())
            return error({Status::BadRequest, QStringLiteral("no printer profile given")});
        int copies = 1;
        if (const auto it = doc.FindMember("copies"); it != doc.MemberEnd()) {
            // Numbers arrive as their text.
            bool ok = it->value.IsString();
            const QString n = ok ? QString::fromUtf8(it->value.GetString()) : QString();
            copies = n.toInt(&ok);
            if (!ok || copies < 1 || copies > kMaxCopies)
                return error({Status::BadRequest,
                              QStringLiteral("copies %1 is not a whole number from 1 to %2")
                                  .arg(quoteForMessage(n))
                                  .arg(kMaxCopies)});
        }
        Answer refused{};
        const std::optional<PrinterProfile> profile = this->profile(*profileName, &refused);
        if (!profile)
            return error(refused);
        Held* held = templateFor(*source, &refused);
        if (!held)
            return error(refused);

        Values values;
        if (const auto it = doc.FindMember("values"); it != doc.MemberEnd()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            it->value.Accept(writer);
            QHash<QString, QString> given;
            const QString why = jsonValues(QByteArrayView(buffer.GetString(), buffer.GetSize()),
                                           held->parameters, given);
            if (!why.isEmpty())
                return error({Status::BadRequest, why});
            for (auto v = given.cbegin(); v != given.cend(); ++v)
                values.insert(v.key(), v.value());
        }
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
                    QStringLiteral("no value for %1; printed empty").arg(quoteForMessage(f)));
        } catch (const TemplateError& e) {
            return error(
                {Status::UnprocessableEntity,
                 QStringLiteral("template %1: %2").arg(*source, QString::fromUtf8(e.what()))});
        } catch (const std::exception& e) {
            return error({Status::UnprocessableEntity, QString::fromUtf8(e.what())});
        }
        auto& link = links[profile->name];
        if (!link || link->profile() != *profile)
            link = std::make_unique<PrinterLink>(*profile, o.timeouts);
        const SendResult sent = link->send(job);
        if (!sent.ok)
            return error({Status::BadGateway, sent.error});
        return QHttpServerResponse(QJsonObject{{"printed", copies},
                                               {"template", *source},
                                               {"profile", profile->name},
                                               {"bytes", int(job.size())},
                                               {"warnings", warnings}});
    }
};

PrintService::PrintService(ServiceOptions options, const AppSettings& settings)
    : d(std::make_unique<Impl>()) {
    d->o = std::move(options);
    d->settings = settings;
    d->http.route("/print", QHttpServerRequest::Method::Post,
                  [this](const QHttpServerRequest& r) { return d->print(r); });
    d->http.route("/health", QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& r) {
        if (!d->authorised(r))
            return error({Status::Unauthorized,
                          QStringLiteral("this service takes requests only with its token "
                                         "(Authorization: Bearer ...)")});
        return QHttpServerResponse(QJsonObject{
            {"status", "ok"}, {"version", versionLine(QStringLiteral("tessmark-print"))}});
    });
}

PrintService::~PrintService() = default;

bool PrintService::listen(QString* error) {
    if (d->tokenNeeded() && d->o.token.isEmpty()) {
        *error = QStringLiteral("listening on %1 needs a service token in the settings "
                                "(service/token or TESSMARK_SERVICE_TOKEN)")
                     .arg(d->o.address.toString());
        return false;
    }
    d->boundPort = d->http.listen(d->o.address, d->o.port);
    if (d->boundPort == 0) {
        *error = QStringLiteral("cannot listen on %1 port %2")
                     .arg(d->o.address.toString())
                     .arg(d->o.port);
        return false;
    }
    return true;
}

quint16 PrintService::port() const {
    return d->boundPort;
}

} // namespace tessmark
