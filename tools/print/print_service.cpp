#include "print_service.h"
#include "print_tr.h"
#include "printer_queue.h"
#include "said.h"
#include "service_answers.h"

#include "build_info.h"
#include "core/template_format.h"
#include "core/values.h"
#include "db_error.h"
#include "http_front.h"
#include "journal_run.h"
#include "native_output.h"
#include "numbering.h"
#include "print_job.h"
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
#include <QScopeGuard>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <thread>

namespace tessmark {

using namespace tessreport;
using namespace tessreport::printers;

namespace {

// A template as the service keeps it: laid out once per profile it prints through.
struct Held {
    qint32 id = 0;
    QString name;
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
    std::map<QString, std::unique_ptr<PrinterQueue>> printers;
    std::unique_ptr<HttpFront> http;

    ~Impl() {
        // The labels handed to the printers are sent and answered first; then the front stops
        // before what its requests use.
        printers.clear();
        http.reset();
    }

    bool tokenNeeded() const { return !o.address.isLoopback(); }

    bool authorised(const QByteArray& got) const {
        if (!tokenNeeded())
            return true;
        const QByteArray want = "Bearer " + o.token.toUtf8();
        return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
    }

    // On the front's thread, before the body is read: reads only what never changes.
    std::optional<HttpAnswer> screen(const HttpHead& h) const {
        const bool print = h.method == "POST" && (h.path == "/print" || resumeOf(h.path));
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

    // POST /jobs/ID/resume: the job's number.
    static std::optional<qint64> resumeOf(const QByteArray& path) {
        const QList<QByteArray> parts = path.split('/');
        bool ok = false;
        const qint64 id = parts.size() == 4 ? parts[2].toLongLong(&ok) : 0;
        if (parts[0].isEmpty() && parts.value(1) == "jobs" && parts.value(3) == "resume" && ok &&
            id > 0)
            return id;
        return std::nullopt;
    }

    void handle(const HttpRequest& r, const HttpFront::Hooks::Reply& reply) {
        if (r.path == "/print") {
            if (const std::optional<HttpAnswer> refused = print(r.body, reply))
                reply(*refused);
            return;
        }
        if (const auto job = resumeOf(r.path))
            return reply(resume(*job, r.body));
        reply(json({{"status", "ok"}, {"version", versionLine(QStringLiteral("tessmark-print"))}}));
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
                held.id = v->id;
                held.name = v->name;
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

    // Records the job and its labels before anything renders; a journal that cannot be
    // written refuses the request (nothing is sent).
    std::optional<Answer> beginJob(std::optional<PrintJob>& job, JobRecord header,
                                   const PrinterProfile& profile, std::vector<PlannedLabel> labels,
                                   const NumbersHook& numbers = {}) {
        header.profile = profile.name;
        header.address = profile.address;
        try {
            // Counter-bound parameters take their numbers here once templates declare them.
            job = PrintJob::begin(store(), std::move(header), std::move(labels), numbers);
            return std::nullopt;
        } catch (const ProductionError& e) {
            return Answer{Status::Conflict, said(e.text()), "conflict"};
        } catch (const DbError& e) {
            db.reset(); // opened again by the next request
            return Answer{Status::ServiceUnavailable,
                          QStringLiteral("print journal: %1; nothing printed").arg(e.message()),
                          "journal_unavailable"};
        }
    }

    // On the service's thread, through the store's connection.
    void record(PrintJob& job, const std::function<void(PrintJob&)>& write) {
        if (!recordOutcome(job, write))
            db.reset(); // opened again by the next request
    }

    // Label `index` of the job as the printer gets it; a refusal is recorded (void) and answered.
    std::optional<Answer> render(const ProfilePrinter& printer, PrintJob& job, int index,
                                 const QString& source, QByteArray* out, QJsonArray* warnings) {
        const LabelRecord& l = job.labels()[size_t(index)];
        QString why;
        const char* code = "unprintable";
        try {
            QStringList missing;
            *out = printer.rawLabel(l.values, l.copies, &missing);
            for (const auto& f : missing)
                warnings->append(
                    PrintTr::tr("no value for %1; printed empty").arg(quoteForMessage(f)));
            return std::nullopt;
        } catch (const TemplateError& e) {
            why = PrintTr::tr("template %1: %2").arg(source, QString::fromUtf8(e.what()));
            code = codeOf(e);
        } catch (const LabelError& e) {
            why = QString::fromUtf8(e.what());
            code = codeOf(e);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        record(job, [&](PrintJob& j) { j.refused(index, why); });
        return Answer{Status::UnprocessableEntity, why, code};
    }

    // POST /jobs/ID/resume ({} or {"profile": NAME}): the job's failed labels, each on a
    // connection of its own as /print sends them, recorded as a job that resumes it.
    HttpAnswer resume(qint64 id, const QByteArray& body) {
        QString profileName;
        if (!body.trimmed().isEmpty()) {
            const QJsonDocument d = QJsonDocument::fromJson(body);
            const QJsonObject o = d.object();
            if (!d.isObject() || o.size() > 1 || (o.size() == 1 && !o.value("profile").isString()))
                return error({Status::BadRequest,
                              QStringLiteral("a resume takes {} or {\"profile\": NAME}")});
            profileName = o.value("profile").toString();
        }
        Replay replay;
        TwoLanguages nothing;
        try {
            PrintJournal journal(store());
            replay = planResume(journal, id, &nothing);
        } catch (const ProductionError& e) {
            // Resumed before: the job is there, its labels are not to be printed again.
            bool resumed = false;
            try {
                resumed = PrintJournal(store()).resumedBy(id).has_value();
            } catch (const DbError&) {
            }
            return error({resumed ? Status::Conflict : Status::NotFound, said(e.text()),
                          resumed ? "already_resumed" : "not_found"});
        } catch (const DbError& e) {
            db.reset();
            return error({Status::ServiceUnavailable,
                          QStringLiteral("print journal: %1").arg(e.message()),
                          "journal_unavailable"});
        }
        QJsonArray unknown;
        for (int l : replay.unknown)
            unknown.append(l);
        if (!replay.unknown.empty())
            nothing = unknownLabelsText(id, replay.unknown);
        if (replay.labels.empty())
            return json({{"job", QJsonValue::Null},
                         {"resumed", id},
                         {"printed", 0},
                         {"unknown", unknown},
                         {"message", said(nothing)}});
        Answer refused{};
        const std::optional<PrinterProfile> profile =
            this->profile(profileName.isEmpty() ? replay.header.profile : profileName, &refused);
        if (!profile)
            return error(refused);
        Template templ;
        QString why;
        if (!format::readUtf8(replay.templateText, templ, &why))
            return error({Status::UnprocessableEntity,
                          QStringLiteral("cannot read the template of job %1: %2").arg(id).arg(why),
                          "bad_template"});
        std::optional<PrintJob> printJob;
        if (const auto r = beginJob(printJob, replay.header, *profile, replay.labels))
            return error(*r);
        const ProfilePrinter printer(templ, *profile);
        const QString source = QStringLiteral("db:%1").arg(*replay.header.templateId);
        // Every label rendered before the first is sent, as the command line does.
        std::vector<QByteArray> jobs(printJob->labels().size());
        QJsonArray warnings;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (const auto r = render(printer, *printJob, int(i), source, &jobs[i], &warnings))
                return error(*r);
        // A link of its own: a resume is rare and waits for its printer on this thread.
        PrinterLink link(*profile, o.timeouts);
        int sentLabels = 0;
        SendResult sent{true, 0, {}};
        for (const QByteArray& label : jobs) {
            sent = link.send(label);
            if (!sent.ok)
                break;
            ++sentLabels;
        }
        // Only the label that failed may have reached the printer; the ones after it never left.
        // Each label was confirmed before the next was sent, when the profile confirms.
        // (After the last label, `sent` is that label's own result, counted in sentLabels.)
        const int before = sent.ok ? sentLabels - 1 : sentLabels;
        SendResult whole = sent;
        whole.sent = before + sent.sent;
        whole.reached = sent.ok ? -1 : sentLabels + (sent.reached < 0 ? 1 : sent.reached);
        if (link.profile().confirms())
            whole.confirmed = before + std::max(0, sent.confirmed);
        if (sent.failedFrom >= 0)
            whole.failedFrom = sentLabels + sent.failedFrom;
        record(*printJob, [&](PrintJob& j) { j.outcome(whole); });
        if (!sent.ok)
            return link.profile().confirms()
                       ? printerTrouble(whole, *printJob)
                       : error({Status::BadGateway,
                                QStringLiteral("%1; %2 of %3 labels of job %4 confirmed by the "
                                               "printer")
                                    .arg(sent.error)
                                    .arg(sentLabels)
                                    .arg(jobs.size())
                                    .arg(printJob->id()),
                                sent.unreachable ? "printer_unreachable" : "printer_failed"});
        QJsonObject answer{{"job", printJob->id()}, {"resumed", id},
                           {"printed", sentLabels}, {"confirmed", std::max(0, whole.confirmed)},
                           {"unknown", unknown},    {"warnings", warnings}};
        if (!replay.unknown.empty())
            answer.insert("message", said(nothing));
        return json(answer);
    }

    // The refusal, or nothing when the label went to its printer's queue, which replies.
    std::optional<HttpAnswer> print(const QByteArray& body, const HttpFront::Hooks::Reply& reply) {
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
        auto& queue = printers[profile->name];
        if (!queue || queue->profile() != *profile)
            queue = std::make_unique<PrinterQueue>(*profile, o.timeouts, settings);
        // The printer answers the connection while the label is made; a request refused on
        // the way lets it go again.
        queue->post([](PrinterLink& link) { link.prepare(); });
        bool handedOn = false;
        const auto letGo = qScopeGuard([&] {
            if (!handedOn)
                queue->post([](PrinterLink& link) { link.close(); });
        });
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
        // A counter-bound parameter's number comes from its counter, never from the request.
        try {
            refuseGivenCounterValues(held->templ, values.keys());
        } catch (const ProductionError& e) {
            return error({Status::BadRequest, said(e.text())});
        }
        if (chosen)
            fillBatchValues(held->templ, chosen->item, values);
        auto& printer = held->byProfile[profile->name];
        if (!printer || printer->profile() != *profile)
            printer = std::make_unique<ProfilePrinter>(held->templ, *profile);
        JobRecord header;
        header.source = JobSource::Service;
        header.templateId = held->id;
        header.templateName = held->name;
        header.templateMd5 = held->md5;
        if (chosen)
            header.batch = chosen->item.text();
        std::optional<PrintJob> printJob;
        NumbersHook numbers;
        // Copies of one label would repeat its number.
        if (usesCounters(held->templ) && copies != 1)
            return error({Status::BadRequest,
                          QStringLiteral("the template takes numbers from a counter, so each "
                                         "label is its own: send %1 requests of one copy")
                              .arg(copies)});
        if (usesCounters(held->templ))
            numbers = [&](TMySQL56ConnEx& db, qint64 labels) {
                return allocateJobNumbers(
                    db, held->templ, chosen ? std::optional(chosen->item) : std::nullopt, labels);
            };
        if (const auto refusedByJournal =
                beginJob(printJob, header, *profile, {{values, copies, std::nullopt}}, numbers))
            return error(*refusedByJournal);
        QByteArray job;
        QJsonArray warnings;
        if (const auto refusedLabel = render(*printer, *printJob, 0, source, &job, &warnings))
            return error(*refusedLabel);
        QJsonObject answer{{"printed", copies},        {"job", printJob->id()},
                           {"template", source},       {"profile", profile->name},
                           {"bytes", int(job.size())}, {"warnings", warnings}};
        if (chosen) {
            answer.insert("batch", chosen->item.text());
            answer.insert("why", said(chosen->why));
        }
        // 200 only once the printer has read the whole label (printer_link.h).
        handedOn = true;
        queue->post([job = std::move(job), answer, reply, printJob = std::move(*printJob),
                     q = queue.get()](PrinterLink& link) mutable {
            const SendResult sent = link.send(job);
            // The outcome is in the journal before the answer, on the printer thread's own
            // connection (the service's belongs to its thread).
            q->record(printJob, [&](PrintJob& j) { j.outcome(sent); });
            // Labels the printer said it printed: the job's one label in its copies.
            answer.insert("confirmed", sent.confirmed > 0 ? answer.value("printed").toInt() : 0);
            reply(sent.ok ? json(answer) : printerTrouble(sent, printJob));
        });
        return std::nullopt;
    }
};

PrintService::PrintService(ServiceOptions options, const AppSettings& settings)
    : d(std::make_unique<Impl>()) {
    d->o = std::move(options);
    d->settings = settings;
    d->http = std::make_unique<HttpFront>(
        HttpFront::Hooks{
            [impl = d.get()](const HttpHead& h) { return impl->screen(h); },
            [impl = d.get()](const HttpRequest& r, const HttpFront::Hooks::Reply& reply) {
                impl->handle(r, reply);
            }},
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
