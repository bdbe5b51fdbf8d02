// The print service against a tessmark-print process per label: the base template at 203 dpi
// to a fake ZPL printer on 127.0.0.1. Latency is from the request's first byte to the label's
// last byte arriving at the printer's socket (p50, p99 over N labels, one client); throughput is
// labels per second with four clients at once; then the same label through a process per label.
// Needs the sandbox database and its TESSMARK_* settings (the template is stored for the run and
// removed after). Prints its figures; asserts nothing.
//   service_bench [labels=500] [processes=20]
#include "allocator.h"
#include "core/template_format.h"
#include "fake_printer.h"
#include "printers/profile_printer.h"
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

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int labels = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    const int processes = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    QFile base(QStringLiteral(PACK_LABEL_PATH));
    if (!base.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray baseBytes = base.readAll();
    Template templ;
    QString error;
    format::readUtf8(baseBytes, templ, &error);

    TSmartDB db(settings::load());
    const qint32 id = db.AddTemplate(QStringLiteral("基准"),
                                     QStringLiteral("服务基准 ") + QUuid::createUuid().toString(),
                                     baseBytes, QString(), true, false);
    const QString source = QStringLiteral("db:%1").arg(id);

    FakePrinter printer;
    PrinterProfile profile;
    profile.name = QStringLiteral("bench");
    profile.address = printer.address();
    QTemporaryDir config;
    saveProfiles({profile}, config.path() + "/Brevant/Tessmark-printers.conf");
    const ProfilePrinter local(templ, profile);
    const auto jobSize = [&](const QString& carton) {
        return local.rawLabel(service_client::packLabelValueHash(carton)).size();
    };
    const auto body = [&](const QString& carton) {
        return QJsonDocument(QJsonObject{{"template", source},
                                         {"profile", profile.name},
                                         {"values", service_client::packLabelValues(carton)}})
            .toJson(QJsonDocument::Compact);
    };

    service_client::Service service(config.path());
    const quint16 port = service.port;
    if (port == 0) {
        std::fprintf(stderr, "service did not start: %s\n", service.err.constData());
        db.DeleteTemplate(id);
        return 1;
    }

    // Warm: the template laid out, fonts loaded, the printer connected.
    qsizetype expected = 0;
    for (int i = 0; i < 10; ++i) {
        const QString carton = QStringLiteral("W-%1").arg(i);
        expected += jobSize(carton);
        post(port, body(carton));
    }
    printer.waitFor(expected);

    std::vector<double> ms;
    for (int i = 0; i < labels; ++i) {
        const QString carton = QStringLiteral("K2309A1-%1").arg(i, 6, 10, QChar(u'0'));
        const QByteArray b = body(carton);
        expected += jobSize(carton);
        QElapsedTimer t;
        t.start();
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        s.waitForConnected(10000);
        service_client::write(s, "POST", "/print", b);
        printer.waitFor(expected);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        service_client::readReply(s);
    }
    std::printf("print service, one client, %d labels: request to the label's last byte at the "
                "printer p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                labels, percentile(ms, 0.5), percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));

    constexpr int kClients = 4;
    const int each = labels / kClients;
    std::vector<qsizetype> sizes(kClients, 0);
    for (int c = 0; c < kClients; ++c)
        for (int i = 0; i < each; ++i)
            sizes[c] += jobSize(QStringLiteral("T%1-%2").arg(c).arg(i));
    for (const qsizetype s : sizes)
        expected += s;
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
    printer.waitFor(expected);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("print service, %d clients, %d labels: %.0f labels/s\n", kClients, kClients * each,
                kClients * each / seconds);
    service.proc.terminate();
    service.proc.waitForFinished();

    // The same label by a tessmark-print process each, to the same printer.
    std::vector<double> pms;
    for (int i = 0; i < processes; ++i) {
        QStringList args{source, "--profile", profile.name};
        const QJsonObject o = service_client::packLabelValues(QStringLiteral("P-%1").arg(i));
        for (auto it = o.begin(); it != o.end(); ++it)
            args << it.key() + u'=' + it.value().toString();
        expected += jobSize(QStringLiteral("P-%1").arg(i));
        QElapsedTimer pt;
        pt.start();
        QProcess p;
        p.setProcessEnvironment(service.proc.processEnvironment());
        p.start(service.proc.program(), args);
        p.waitForFinished(60000);
        printer.waitFor(expected);
        pms.push_back(double(pt.nsecsElapsed()) / 1e6);
    }
    std::printf("tessmark-print process per label, %d labels: p50 %.1f ms, p99 %.1f ms "
                "(%.1f labels/s)\n",
                processes, percentile(pms, 0.5), percentile(pms, 0.99),
                1000.0 / percentile(pms, 0.5));
    db.DeleteTemplate(id);
    return 0;
}
