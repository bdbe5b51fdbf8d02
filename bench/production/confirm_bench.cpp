// Confirmed printing through the print service: the base template (203 dpi ZPL, read back) to
// fake printers that answer their status at once and print at once, every label journaled and
// asked about before and after. Latency of a one-label job is from the request's first byte to
// its answer, which comes once the printer said it printed the label (p50, p99, one client);
// throughput is labels per second with 4 clients, each to a printer of its own, on one service.
// Needs the sandbox (its TESSMARK_* settings); the journal rows it adds stay (the program's
// account may not remove them), the template is removed. Prints its figures; asserts nothing.
// Each round measures the same with confirmation off (what the printer read, as before), the two
// taking turns, so a busy machine shows in both.
//   confirm_bench [labels=300] [--rounds 1]
//
// Figures (2 shared cores under a load of 6-8, `confirm_bench 300 --rounds 3`, two runs):
// confirmed p50 7.3-20 ms (median of rounds 11.1), p99 20-46 ms with one round of 130;
// unconfirmed in the same runs p50 5.6-10.2 ms (7.2), p99 21-36 ms. Four clients to four
// printers: 117-142 labels/s confirmed, 121-165 unconfirmed: the machine's cores, not the
// confirmation, bound it (the service makes the labels on one thread). On the same machine idle
// (`--rounds 3`): confirmed p50 4.1-4.7 ms, p99 6.8-8.1 ms, 361-366 labels/s; unconfirmed p50
// 3.3-4.0 ms, p99 4.9-5.7 ms, 370-388 labels/s.
#include "allocator.h"
#include "fake_printer.h"
#include "percentile.h"
#include "printers/profile_store.h"
#include "sandbox_only.h"
#include "service_client.h"
#include "settings.h"
#include "smart_db.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using namespace tessmark;
using namespace tessreport::printers;

namespace {

constexpr int kPrinters = 4;

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rounds = 1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0) {
        rounds = std::max(1, args.value(at + 1).toInt());
        args.remove(at, 2);
    }
    const int labels = args.size() > 0 ? std::max(20, args[0].toInt()) : 300;
    sandbox::requireSandbox("confirm_bench");

    QFile base(QStringLiteral(PACK_LABEL_PATH));
    if (!base.open(QIODevice::ReadOnly))
        return 1;
    TSmartDB db(settings::load());
    const qint32 id = db.AddTemplate(QStringLiteral("基准"),
                                     QStringLiteral("确认基准 ") + QUuid::createUuid().toString(),
                                     base.readAll(), QString(), true, false);
    const QString source = QStringLiteral("db:%1").arg(id);

    std::vector<std::unique_ptr<FakePrinter>> printers;
    std::vector<PrinterProfile> profiles;
    for (int i = 0; i < kPrinters; ++i) {
        printers.push_back(std::make_unique<FakePrinter>());
        printers.back()->speak(FakePrinter::Speaks::Zpl);
        PrinterProfile p;
        p.name = QStringLiteral("line-%1").arg(i);
        p.address = printers.back()->address();
        profiles.push_back(p); // confirm is on by default
        p.name += QStringLiteral("-unconfirmed");
        p.confirm = false;
        profiles.push_back(p);
    }
    QTemporaryDir config;
    saveProfiles(profiles, config.path() + "/Brevant/Tessmark-printers.conf");
    bool confirming = true;
    const auto body = [&](int printer, const QString& carton) {
        return QJsonDocument(
                   QJsonObject{{"template", source},
                               {"profile", profiles[size_t(2 * printer + !confirming)].name},
                               {"values", service_client::packLabelValues(carton)}})
            .toJson(QJsonDocument::Compact);
    };
    // 200 with the label confirmed: anything else is counted, never timed as a success.
    const auto confirmed = [&](const service_client::Reply& r) {
        return r.status == 200 && r.json.value("confirmed").toInt() == (confirming ? 1 : 0);
    };

    for (int turn = 0; turn < 2 * rounds; ++turn) {
        const int round = turn / 2;
        confirming = (turn + round) % 2 == 0; // who goes first changes every round
        service_client::Service service(config.path(), {});
        if (service.port == 0) {
            std::fprintf(stderr, "confirm_bench: the service did not start: %s\n",
                         service.err.constData());
            return 1;
        }
        // Warm: the template laid out, fonts loaded, each printer connected once.
        for (int i = 0; i < 10; ++i)
            service_client::request(service.port, "POST", "/print",
                                    body(i % kPrinters, QStringLiteral("W-%1").arg(i)));

        std::vector<double> ms;
        int failed = 0;
        for (int i = 0; i < labels; ++i) {
            const QByteArray b = body(0, QStringLiteral("K2309A1-%1").arg(i, 6, 10, QChar(u'0')));
            QElapsedTimer t;
            t.start();
            const auto r = service_client::request(service.port, "POST", "/print", b);
            if (!confirmed(r)) {
                ++failed;
                continue;
            }
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }

        std::atomic<int> together = 0, refused = 0;
        const int each = labels;
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> clients;
        for (int c = 0; c < kPrinters; ++c)
            clients.emplace_back([&, c] {
                for (int i = 0; i < each; ++i)
                    ++(confirmed(
                           service_client::request(service.port, "POST", "/print",
                                                   body(c, QStringLiteral("T%1-%2").arg(c).arg(i))))
                           ? together
                           : refused);
            });
        for (auto& c : clients)
            c.join();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        service.proc.terminate();
        service.proc.waitForFinished();

        if (ms.empty()) {
            std::fprintf(stderr, "confirm_bench: no label was confirmed\n");
            break;
        }
        std::printf("round %d, %s: one-label job, one client, %zu labels: p50 %.2f ms, p99 "
                    "%.2f ms, max %.2f ms (%d failed); %d clients to %d printers: %.0f "
                    "labels/s (%d labels, %d failed)\n",
                    round + 1, confirming ? "confirmed" : "unconfirmed", ms.size(),
                    percentile(ms, 0.5), percentile(ms, 0.99),
                    *std::max_element(ms.begin(), ms.end()), failed, kPrinters, kPrinters,
                    together / seconds, together.load(), refused.load());
        std::fflush(stdout);
    }
    db.DeleteTemplate(id);
    return 0;
}
