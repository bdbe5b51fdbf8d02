// cluster_soak --jobs: whole print jobs on the cluster. Two print services (tessmark-print
// --serve), each on the node list started at its own node, each with two fake ZPL printers;
// eight clients post one-label jobs {"batch": ...} whose template binds the carton number to a
// counter; halfway (by labels answered printed) one node's server is killed with kill -9. Then
// the printers' labels are held against the journal: every label a printer got must have its
// journal row with the status "sent" (or "confirmed"), and no carton number may be there twice.
#include "soak_jobs.h"

#include "core/template_format.h"
#include "fake_printer.h"
#include "printers/profile_store.h"
#include "service_client.h"
#include "smart_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace tessmark;
using namespace tessreport;
using namespace tessreport::printers;

namespace {

constexpr int kServices = 2;
constexpr int kPrintersPerService = 2;
constexpr int kClients = 8;

QString rotatedList(const QString& hosts, int first) {
    QStringList list = hosts.split(QLatin1Char(','));
    std::rotate(list.begin(), list.begin() + first % list.size(), list.end());
    return list.join(QLatin1Char(','));
}

// The base template with its carton number taken from `counter`, for the soak's batch item only.
QByteArray countedTemplate(const QString& counter) {
    QFile base(QStringLiteral(PACK_LABEL_PATH));
    Template t;
    if (!base.open(QIODevice::ReadOnly) || !format::readUtf8(base.readAll(), t))
        return {};
    Parameter* carton = t.parameter(QStringLiteral("箱号"));
    if (!carton)
        return {};
    carton->counter = ParameterCounter{counter, QStringLiteral("C"), 9, false};
    return format::writeUtf8(t);
}

// A fake printer in a process of its own: the fake printer keeps a thread for each connection
// it served, and a process holds only some 20,000 of them; the soak makes one per label.
class PrinterProcess {
public:
    PrinterProcess() {
        proc_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--printer")});
        if (proc_.waitForReadyRead(30000))
            address_ = QString::fromUtf8(proc_.readLine().trimmed());
    }
    ~PrinterProcess() {
        proc_.closeWriteChannel();
        proc_.waitForFinished(30000);
    }
    const QString& address() const { return address_; }
    // The labels it has read whole.
    qint64 labels() {
        proc_.write("count\n");
        proc_.waitForBytesWritten(10000);
        while (!proc_.canReadLine())
            if (!proc_.waitForReadyRead(10000))
                return -1;
        return proc_.readLine().trimmed().toLongLong();
    }

private:
    QProcess proc_;
    QString address_;
};

qint64 scalar(TSmartDB& db, const QString& sql) {
    auto q = db.NewQuery();
    q->setText(sql);
    q->open();
    return q->next() ? q->value(0).toLongLong() : -1;
}

} // namespace

int soakJobs(const AppSettings& admin, qint64 labels, int victim, bool kill,
             const QString& sandboxDir) {
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString counter = QStringLiteral("soak-jobs-") + tag;
    const QByteArray text = countedTemplate(counter);
    if (text.isEmpty()) {
        std::fprintf(stderr, "cluster_soak: the base template has no 箱号 to count\n");
        return 2;
    }
    TSmartDB store(admin);
    const QString batch = QStringLiteral("SOAK%1-A1@Z").arg(tag.left(6).toUpper());
    const qint32 id = store.AddTemplate(QStringLiteral("soak"), QStringLiteral("soak ") + tag, text,
                                        batch, true, false);

    // The services' printers and profiles, one configuration folder each.
    std::vector<std::unique_ptr<PrinterProcess>> printers;
    std::vector<std::unique_ptr<QTemporaryDir>> configs;
    for (int s = 0; s < kServices; ++s) {
        std::vector<PrinterProfile> profiles;
        for (int p = 0; p < kPrintersPerService; ++p) {
            printers.push_back(std::make_unique<PrinterProcess>());
            if (printers.back()->address().isEmpty()) {
                std::fprintf(stderr, "cluster_soak: a fake printer did not start\n");
                return 2;
            }
            PrinterProfile profile;
            profile.name = QStringLiteral("line-%1").arg(p + 1);
            profile.address = printers.back()->address();
            profiles.push_back(profile);
        }
        configs.push_back(std::make_unique<QTemporaryDir>());
        QString error;
        if (!saveProfiles(profiles, configs.back()->path() + "/Brevant/Tessmark-printers.conf",
                          &error)) {
            std::fprintf(stderr, "cluster_soak: %s\n", qUtf8Printable(error));
            return 2;
        }
    }
    // Each service writes through its own node first; the program's account, as in production.
    const QString hosts = admin.dbHost;
    std::vector<std::unique_ptr<service_client::Service>> services;
    for (int s = 0; s < kServices; ++s) {
        qputenv("TESSMARK_DB_HOST", rotatedList(hosts, s).toUtf8());
        services.push_back(std::make_unique<service_client::Service>(
            configs[size_t(s)]->path(), QStringList{"--check-every", "0"}));
        if (services.back()->port == 0) {
            std::fprintf(stderr, "cluster_soak: service %d did not start: %s\n", s,
                         services.back()->err.constData());
            return 1;
        }
    }
    qputenv("TESSMARK_DB_HOST", hosts.toUtf8());

    std::atomic<qint64> asked{0}, printed{0}, refused{0};
    // A service that refuses on and on ends the soak (and fails it) instead of looping.
    const qint64 maxRefused = labels / 10 + 100;
    std::mutex m;
    std::map<QString, int> answers; // code of each refusal -> how many
    qint64 longestAnswer = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const quint16 port = services[size_t(c % kServices)]->port;
            const QString profile = QStringLiteral("line-%1").arg(c / kServices % 2 + 1);
            QJsonObject values = service_client::packLabelValues({});
            for (const char* fromBatch : {"箱号", "完整批号", "捻向"})
                values.remove(QString::fromUtf8(fromBatch));
            const QByteArray body =
                QJsonDocument(
                    QJsonObject{{"batch", batch}, {"profile", profile}, {"values", values}})
                    .toJson(QJsonDocument::Compact);
            while (refused <= maxRefused && asked.fetch_add(1) < labels) {
                QElapsedTimer t;
                t.start();
                const service_client::Reply r =
                    service_client::request(port, "POST", "/print", body);
                const std::lock_guard lock(m);
                longestAnswer = std::max(longestAnswer, t.elapsed());
                if (r.status == 200) {
                    printed += r.json.value("printed").toInt();
                } else {
                    if (refused < 5)
                        std::fprintf(
                            stderr, "cluster_soak: refused (%d): %s\n", r.status,
                            QJsonDocument(r.json).toJson(QJsonDocument::Compact).constData());
                    ++refused;
                    --asked; // a job refused whole: another is posted in its place
                    ++answers[QStringLiteral("%1 %2").arg(r.status).arg(
                        r.json.value("code").toString())];
                }
            }
        });
    }
    qint64 killedAt = -1;
    qint64 shownAt = 0;
    while (asked < labels + kClients && refused <= maxRefused) {
        if (clock.elapsed() - shownAt >= 5000) {
            shownAt = clock.elapsed();
            std::fprintf(stderr, "cluster_soak: %lld s: %lld printed, %lld refused\n",
                         shownAt / 1000, printed.load(), refused.load());
        }
        if (kill && killedAt < 0 && printed >= labels / 2) {
            QFile pid(sandboxDir + QStringLiteral("/node%1/mariadbd.pid").arg(victim));
            if (!pid.open(QIODevice::ReadOnly) ||
                ::kill(pid_t(pid.readAll().trimmed().toInt()), SIGKILL) != 0) {
                std::fprintf(stderr, "cluster_soak: cannot kill node %d (%s)\n", victim,
                             qPrintable(pid.fileName()));
                break;
            }
            killedAt = clock.elapsed();
        }
        QThread::msleep(5);
    }
    for (std::thread& t : clients)
        t.join();
    const qint64 ms = clock.elapsed();
    // The last labels may still be on their way into the printers' sockets.
    const auto atPrintersNow = [&] {
        qint64 n = 0;
        for (auto& p : printers)
            n += p->labels();
        return n;
    };
    QElapsedTimer wait;
    wait.start();
    qint64 atPrinters = atPrintersNow();
    while (atPrinters < printed && wait.elapsed() < 10000) {
        QThread::msleep(10);
        atPrinters = atPrintersNow();
    }
    services.clear(); // the services end before the journal is read

    // The journal of the soak's template, read on a node that stayed up.
    const QString jobs =
        QStringLiteral("SELECT pj_id FROM smart_production.print_job WHERE pj_template_id = %1")
            .arg(id);
    const QString latest = QStringLiteral(
        "(SELECT s.ps_status FROM smart_production.print_label_status s WHERE s.ps_job = "
        "l.pl_job AND s.ps_label = l.pl_index ORDER BY s.ps_id DESC LIMIT 1)");
    const qint64 rows = scalar(
        store, QStringLiteral("SELECT COUNT(*) FROM smart_production.print_label WHERE pl_job IN "
                              "(%1)")
                   .arg(jobs));
    const qint64 journaledPrinted =
        scalar(store, QStringLiteral("SELECT COUNT(*) FROM smart_production.print_label l WHERE "
                                     "l.pl_job IN (%1) AND %2 IN ('sent', 'confirmed')")
                          .arg(jobs, latest));
    const qint64 withoutOutcome =
        scalar(store, QStringLiteral("SELECT COUNT(*) FROM smart_production.print_label l WHERE "
                                     "l.pl_job IN (%1) AND %2 IS NULL")
                          .arg(jobs, latest));
    const qint64 duplicates =
        scalar(store, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT pl_carton) FROM "
                                     "smart_production.print_label WHERE pl_job IN (%1)")
                          .arg(jobs));
    const qint64 issued = scalar(store, QStringLiteral("SELECT pc_next - 1 FROM "
                                                       "smart_production.print_counter WHERE "
                                                       "pc_name = '%1'")
                                            .arg(counter));
    // A label a printer got that the journal does not hold as sent: lost from the journal.
    const qint64 lost = std::max<qint64>(0, atPrinters - journaledPrinted);

    std::printf(
        "cluster_soak --jobs: %d services x %d fake printers, %d clients posting one-label "
        "jobs {\"batch\"} with a counter-bound carton number, %s\n",
        kServices, kPrintersPerService, kClients,
        killedAt >= 0
            ? qPrintable(QStringLiteral("node %1 killed at %2 ms").arg(victim).arg(killedAt))
            : "no node killed");
    std::printf("  %lld labels answered printed in %.1f s: %.0f labels/s; longest answer %lld ms\n",
                printed.load(), ms / 1000.0, printed * 1000.0 / std::max<qint64>(ms, 1),
                longestAnswer);
    QStringList refusals;
    for (const auto& [code, n] : answers)
        refusals << QStringLiteral("%1 x%2").arg(code).arg(n);
    std::printf("  jobs refused whole (posted again): %lld %s\n", refused.load(),
                qUtf8Printable(refusals.join(QStringLiteral(", "))));
    std::printf("  labels at the printers %lld, journal rows %lld (sent %lld, no outcome %lld), "
                "numbers issued %lld\n",
                atPrinters, rows, journaledPrinted, withoutOutcome, issued);
    std::printf("  carton numbers twice in the journal: %lld (must be 0); labels printed but not "
                "in the journal as sent: %lld (must be 0); numbers issued without a journal row: "
                "%lld\n",
                duplicates, lost, issued - rows);

    store.ExecuteDirect(QStringLiteral("DELETE FROM smart_production.print_label_status WHERE "
                                       "ps_job IN (%1)")
                            .arg(jobs));
    store.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_label WHERE pl_job IN (%1)").arg(jobs));
    store.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_job WHERE pj_template_id = %1").arg(id));
    store.ExecuteDirect(
        QStringLiteral("DELETE FROM smart_production.print_counter WHERE pc_name = '%1'")
            .arg(counter));
    store.DeleteTemplate(id);
    return duplicates == 0 && lost == 0 && atPrinters == printed && refused <= maxRefused ? 0 : 1;
}

int fakePrinterProcess() {
    FakePrinter printer;
    printer.countLabelsEndingWith("^XZ");
    std::printf("%s\n", qUtf8Printable(printer.address()));
    std::fflush(stdout);
    // Each line asks how many labels it has read whole; the end of the input ends it.
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::printf("%d\n", printer.waitForLabels(0, 0));
        std::fflush(stdout);
    }
    return 0;
}
