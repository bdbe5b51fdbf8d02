// The print service against a tessmark-print process per label: the base template at 203 dpi
// to a fake ZPL printer on 127.0.0.1. Latency is from the request's first byte to the label's
// last byte arriving at the printer's socket (p50, p99 over N labels, one client); throughput is
// labels per second with four clients at once; then the same label through a process per label.
// Needs the sandbox database and its TESSMARK_* settings (the template is stored for the run and
// removed after). Prints its figures; asserts nothing.
//   service_bench [labels=500] [processes=20] [--against BINARY] [--rounds 1] [--no-read-back]
// With --against, another build's tessmark-print is measured in the same run, the two taking
// turns round by round; the summary gives each one's median.
//
// Figures (2 shared cores under a load of 7-11, `service_bench 300 1 --rounds 9 --against`,
// medians; the load makes single rounds swing by 2x, so compare only builds in the same run):
//   against the build without read-back (0dbf732): p50 2.60 vs 3.85 ms, 4 clients 382 vs 370
//   labels/s; --no-read-back p50 2.51 vs 2.43 ms, 4 clients 418 vs 381 labels/s.
// What brought it back, a label's time measured inside the service: the printer's connection
// is opened while the label is made (connect 160 us p50, 1.7 ms mean under load -> 12 us);
// the job's end goes right behind its last byte and the printer's close wakes the wait (no
// naps for the acknowledgement); the close wait (250-550 us) runs on the printer's own thread
// while the next label is made; Z64 compressed by libdeflate (encode 680 -> 390 us), which
// pays for the read-back (300-430 us a label).
#include "allocator.h"
#include "fake_printer.h"
#include "percentile.h"
#include "printers/profile_store.h"
#include "service_client.h"
#include "settings.h"
#include "smart_db.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <thread>

using namespace tessmark;
using namespace tessreport;
using namespace tessreport::printers;

namespace {

bool post(quint16 port, const QByteArray& body) {
    return service_client::request(port, "POST", "/print", body).status == 200;
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0; // one client, ms
    double perSecond = 0;             // four clients
    double processP50 = 0;            // a process per label, ms
};

// One round against `program`'s service (empty: this build's). `expected` counts the labels
// the printer has been sent so far, across rounds (by their ends: another build may compress
// a label into other bytes).
Figures measure(const QString& program, const QString& source, const QString& config,
                const PrinterProfile& profile, FakePrinter& printer, int& expected, int labels,
                int processes) {
    const auto body = [&](const QString& carton) {
        return QJsonDocument(QJsonObject{{"template", source},
                                         {"profile", profile.name},
                                         {"values", service_client::packLabelValues(carton)}})
            .toJson(QJsonDocument::Compact);
    };
    Figures f;
    service_client::Service service(config, {}, {}, program);
    const quint16 port = service.port;
    if (port == 0) {
        std::fprintf(stderr, "service did not start: %s\n", service.err.constData());
        return f;
    }

    // Warm: the template laid out, fonts loaded, the printer connected.
    for (int i = 0; i < 10; ++i) {
        const QString carton = QStringLiteral("W-%1").arg(i);
        ++expected;
        post(port, body(carton));
    }
    printer.waitForLabels(expected);

    std::vector<double> ms;
    for (int i = 0; i < labels; ++i) {
        const QString carton = QStringLiteral("K2309A1-%1").arg(i, 6, 10, QChar(u'0'));
        const QByteArray b = body(carton);
        ++expected;
        QElapsedTimer t;
        t.start();
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        s.waitForConnected(10000);
        service_client::write(s, "POST", "/print", b);
        printer.waitForLabels(expected);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        service_client::readReply(s);
    }
    f.p50 = percentile(ms, 0.5);
    f.p99 = percentile(ms, 0.99);
    f.max = *std::max_element(ms.begin(), ms.end());

    constexpr int kClients = 4;
    const int each = labels / kClients;
    expected += kClients * each;
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < each; ++i)
                post(port, body(QStringLiteral("T%1-%2").arg(c).arg(i)));
        });
    for (auto& c : clients)
        c.join();
    printer.waitForLabels(expected);
    f.perSecond = kClients * each / (double(t.nsecsElapsed()) / 1e9);
    service.proc.terminate();
    service.proc.waitForFinished();

    // The same label by a tessmark-print process each, to the same printer.
    std::vector<double> pms;
    for (int i = 0; i < processes; ++i) {
        QStringList args{source, "--profile", profile.name};
        const QJsonObject o = service_client::packLabelValues(QStringLiteral("P-%1").arg(i));
        for (auto it = o.begin(); it != o.end(); ++it)
            args << it.key() + u'=' + it.value().toString();
        ++expected;
        QElapsedTimer pt;
        pt.start();
        QProcess p;
        p.setProcessEnvironment(service.proc.processEnvironment());
        p.start(service.proc.program(), args);
        p.waitForFinished(60000);
        printer.waitForLabels(expected);
        pms.push_back(double(pt.nsecsElapsed()) / 1e6);
    }
    f.processP50 = percentile(pms, 0.5);
    return f;
}

void print(const char* who, const Figures& f, int labels, int processes) {
    std::printf("%s: one client, %d labels: request to the label's last byte at the printer p50 "
                "%.2f ms, p99 %.2f ms, max %.2f ms; 4 clients: %.0f labels/s; a process per "
                "label (%d): p50 %.1f ms (%.1f labels/s)\n",
                who, labels, f.p50, f.p99, f.max, f.perSecond, processes, f.processP50,
                1000.0 / f.processP50);
    std::fflush(stdout);
}

double median(std::vector<double> v) {
    return percentile(std::move(v), 0.5);
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString against;
    int rounds = 1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--against")); at >= 0) {
        against = args.value(at + 1);
        args.remove(at, 2);
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0) {
        rounds = std::max(1, args.value(at + 1).toInt());
        args.remove(at, 2);
    }
    // Without the barcode read-back before sending (the profile's read_back=false): the service's
    // own cost beside an older build that had none.
    const bool readBack = !args.removeAll(QStringLiteral("--no-read-back"));
    const int labels = args.size() > 0 ? std::max(10, args[0].toInt()) : 500;
    const int processes = args.size() > 1 ? std::max(1, args[1].toInt()) : 20;

    QFile base(QStringLiteral(PACK_LABEL_PATH));
    if (!base.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray baseBytes = base.readAll();

    TSmartDB db(settings::load());
    const qint32 id = db.AddTemplate(QStringLiteral("基准"),
                                     QStringLiteral("服务基准 ") + QUuid::createUuid().toString(),
                                     baseBytes, QString(), true, false);
    const QString source = QStringLiteral("db:%1").arg(id);

    FakePrinter printer;
    PrinterProfile profile;
    profile.name = QStringLiteral("bench");
    profile.address = printer.address();
    profile.readBack = readBack;
    profile.confirm = false; // the time of a label as the printer reads it (confirmed: production)
    QTemporaryDir config;
    saveProfiles({profile}, config.path() + "/Brevant/Tessmark-printers.conf");
    printer.countLabelsEndingWith("^XZ");
    int expected = 0;

    std::vector<Figures> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        // Who goes first changes every round.
        for (int side = 0; side < (against.isEmpty() ? 1 : 2); ++side) {
            const bool isOurs = (side + r) % 2 == 0 || against.isEmpty();
            const Figures f = measure(isOurs ? QString() : against, source, config.path(), profile,
                                      printer, expected, labels, processes);
            (isOurs ? ours : theirs).push_back(f);
            print(isOurs ? "this build" : qUtf8Printable(against), f, labels, processes);
        }
    }
    if (!against.isEmpty()) {
        const auto med = [](const std::vector<Figures>& v, double Figures::*m) {
            std::vector<double> x;
            for (const Figures& f : v)
                x.push_back(f.*m);
            return median(x);
        };
        std::printf("medians over %d rounds: p50 %.2f against %.2f ms (%+.1f %%), p99 %.2f against "
                    "%.2f ms, 4 clients %.0f against %.0f labels/s (%+.1f %%)\n",
                    rounds, med(ours, &Figures::p50), med(theirs, &Figures::p50),
                    100.0 * (med(ours, &Figures::p50) / med(theirs, &Figures::p50) - 1),
                    med(ours, &Figures::p99), med(theirs, &Figures::p99),
                    med(ours, &Figures::perSecond), med(theirs, &Figures::perSecond),
                    100.0 *
                        (med(ours, &Figures::perSecond) / med(theirs, &Figures::perSecond) - 1));
    }
    db.DeleteTemplate(id);
    return 0;
}
