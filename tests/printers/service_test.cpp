// tessmark-print --serve as production software uses it: requests and their answers, the token
// off the loopback, templates read again when their stored text changes, and several clients at
// once each getting every label printed exactly once. Needs the sandbox database.
#include "core/template_format.h"
#include "fake_printer.h"
#include "label_decoder.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "sandbox.h"
#include "smart_db.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

using namespace tessreport;
using namespace tessreport::printers;

namespace {

const QString kTool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");

struct Reply {
    int status = -1;
    QJsonObject json;
};

// One HTTP/1.1 request on its own connection; the answer is read to its Content-Length (the
// server may keep the connection open whatever the request asks).
Reply request(quint16 port, const QByteArray& method, const QByteArray& path,
              const QByteArray& body = {}, const QByteArray& extraHeaders = {}) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(10000))
        return {};
    s.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n" + extraHeaders + "\r\n" + body);
    QByteArray all;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    static const QRegularExpression lengthHeader(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    while (length < 0 || all.size() < headEnd + 4 + length) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(30000))
            break;
        all += s.readAll();
        if (headEnd < 0 && (headEnd = all.indexOf("\r\n\r\n")) >= 0) {
            const auto m = lengthHeader.match(QString::fromLatin1(all.left(headEnd + 2)));
            length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        }
    }
    Reply r;
    if (!all.startsWith("HTTP/1.1 ") || headEnd < 0)
        return r;
    r.status = all.mid(9, 3).toInt();
    r.json = QJsonDocument::fromJson(all.mid(headEnd + 4)).object();
    return r;
}

QByteArray printBody(const QString& templ, const QString& profile, const QString& carton,
                     int copies = 1) {
    QJsonObject values{{"箱号", carton},     {"净重", "23.525"},         {"毛重", "25"},
                       {"筒数", "24"},       {"生产日期", "2023-09-04"}, {"批号主体", "K2309"},
                       {"批号扩展码", "A1"}, {"完整批号", "K2309-A1"},   {"捻向", "Z"}};
    return QJsonDocument(QJsonObject{{"template", templ},
                                     {"profile", profile},
                                     {"values", values},
                                     {"copies", copies}})
        .toJson(QJsonDocument::Compact);
}

// The service in a process of its own, with a profiles file of the test's.
class Service {
public:
    Service(const QString& configHome, const QStringList& extraArgs = {},
            const QByteArray& token = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", configHome);
        if (!token.isEmpty())
            env.insert("TESSMARK_SERVICE_TOKEN", QString::fromUtf8(token));
        proc.setProcessEnvironment(env);
        // A port the system chooses, so runs beside each other never meet on the default one.
        const QStringList listen =
            extraArgs.contains("--listen") ? QStringList() : QStringList{"--listen", "127.0.0.1:0"};
        proc.start(kTool, QStringList{"--serve", "--check-every", "0"} + listen + extraArgs);
        // It says on stderr which port the system gave it.
        proc.setReadChannel(QProcess::StandardError);
        const QRegularExpression re("port (\\d+)");
        while (proc.waitForReadyRead(30000)) {
            err += proc.readAllStandardError();
            if (const auto m = re.match(QString::fromUtf8(err)); m.hasMatch()) {
                port = quint16(m.captured(1).toUInt());
                break;
            }
        }
    }
    ~Service() {
        proc.terminate();
        proc.waitForFinished(10000);
    }
    QProcess proc;
    QByteArray err;
    quint16 port = 0;
};

class PrintService : public ::testing::Test {
protected:
    void SetUp() override {
        name = QStringLiteral("服务测试 ") + QUuid::createUuid().toString();
        id = db.AddTemplate(QStringLiteral("打印测试"), name, test_support::packLabelBytes(),
                            QString(), true, false);
        ASSERT_GT(id, 0);
        PrinterProfile zpl;
        zpl.name = QStringLiteral("line-3");
        zpl.address = printer.address();
        PrinterProfile tspl = zpl;
        tspl.name = QStringLiteral("tsc");
        tspl.language = Language::Tspl;
        tspl.address = tsc.address();
        PrinterProfile system = zpl;
        system.name = QStringLiteral("office");
        system.language = Language::System;
        system.address = QStringLiteral("Office_Laser");
        QString error;
        ASSERT_TRUE(saveProfiles({zpl, tspl, system},
                                 config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
        profile = zpl;
    }
    void TearDown() override {
        if (id > 0)
            db.DeleteTemplate(id);
    }
    QString db_id() const { return QStringLiteral("db:%1").arg(id); }

    TSmartDB db{sandbox::appSettings()};
    QString name;
    qint32 id = 0;
    FakePrinter printer, tsc;
    QTemporaryDir config;
    PrinterProfile profile;
};

} // namespace

TEST_F(PrintService, RequestsAndTheirAnswers) {
    Service service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const QByteArray good = printBody(db_id(), "line-3", "K2309A1-000123");
    QJsonObject noCarton = QJsonDocument::fromJson(good).object();
    QJsonObject values = noCarton.value("values").toObject();
    values.remove("箱号");
    noCarton.insert("values", values);
    QJsonObject unknownKey = noCarton;
    values.insert("颜色", "红");
    unknownKey.insert("values", values);
    const struct {
        const char* what;
        QByteArray method, path, body;
        int status;
        QString says; // in the answer's "error", or for 200 in its "warnings"
    } cases[] = {
        {"good", "POST", "/print", good, 200, ""},
        {"by name", "POST", "/print", printBody(name, "tsc", "K-2"), 200, ""},
        {"health", "GET", "/health", {}, 200, ""},
        {"unknown template id", "POST", "/print", printBody("db:999999999", "line-3", "K"), 404,
         "template 999999999 not found in the template store"},
        {"unknown template name", "POST", "/print", printBody("没有这个模板", "line-3", "K"), 404,
         "not found in the template store"},
        {"bad template id", "POST", "/print", printBody("db:x", "line-3", "K"), 400,
         "is not db:ID with a positive number"},
        // As on the command line: printed empty, with a warning naming the parameter.
        {"missing value", "POST", "/print", QJsonDocument(noCarton).toJson(), 200,
         "no value for \"箱号\"; printed empty"},
        {"unknown value", "POST", "/print", QJsonDocument(unknownKey).toJson(), 400,
         "\"颜色\" is not a parameter of the template"},
        {"unknown profile", "POST", "/print", printBody(db_id(), "line-9", "K"), 400,
         "no printer profile named \"line-9\""},
        {"system printer profile", "POST", "/print", printBody(db_id(), "office", "K"), 400,
         "the service prints to ZPL and TSPL printers"},
        {"bad JSON", "POST", "/print", "{\"template\": ", 400, "not JSON"},
        {"not an object", "POST", "/print", "[1]", 400, "not a JSON object"},
        {"no template", "POST", "/print", "{\"profile\":\"line-3\"}", 400, "no template given"},
        {"copies", "POST", "/print", printBody(db_id(), "line-3", "K", 0), 400,
         "copies \"0\" is not a whole number from 1 to 1000"},
        {"oversized body", "POST", "/print", QByteArray(2 << 20, ' '), 413, "at most"},
    };
    qsizetype zplBytes = 0;
    for (const auto& c : cases) {
        const Reply r = request(service.port, c.method, c.path, c.body);
        if (r.json.value("profile") == "line-3")
            zplBytes += r.json.value("bytes").toInteger();
        EXPECT_EQ(r.status, c.status)
            << c.what << ": " << QJsonDocument(r.json).toJson().toStdString();
        QStringList warnings;
        for (const auto& w : r.json.value("warnings").toArray())
            warnings << w.toString();
        const QString said =
            c.status == 200 ? warnings.join(u'\n') : r.json.value("error").toString();
        EXPECT_TRUE(c.says.isEmpty() ? c.status != 200 || said.isEmpty() : said.contains(c.says))
            << c.what << ": " << QJsonDocument(r.json).toJson().toStdString();
    }
    // The good request's label and the one without a carton number reached the ZPL printer;
    // the first reads back as its carton number.
    const auto job = label_decoder::decodeZpl(printer.waitFor(zplBytes));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    ASSERT_EQ(job.labels.size(), 2u);
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(job.labels[0].save(dir.filePath("l.png")));
    EXPECT_EQ(test_support::decodeBarcode(dir.filePath("l.png"), false), "K2309A1-000123");
}

TEST_F(PrintService, AnotherAddressTakesOnlyRequestsWithTheToken) {
    {
        Service none(config.path(), {"--listen", "0.0.0.0:0"});
        // waitForFinished answers false for a process that has already ended.
        EXPECT_TRUE(none.proc.state() == QProcess::NotRunning || none.proc.waitForFinished(30000));
        EXPECT_EQ(none.proc.exitCode(), 2);
        EXPECT_TRUE((none.err + none.proc.readAllStandardError()).contains("service token"));
    }
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    Service service(config.path(), {"--listen", "0.0.0.0:0"}, token);
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const QByteArray body = printBody(db_id(), "line-3", "T-1");
    EXPECT_EQ(request(service.port, "POST", "/print", body).status, 401);
    EXPECT_EQ(
        request(service.port, "POST", "/print", body, "Authorization: Bearer wrong\r\n").status,
        401);
    EXPECT_EQ(request(service.port, "GET", "/health").status, 401);
    EXPECT_EQ(
        request(service.port, "POST", "/print", body, "Authorization: Bearer " + token + "\r\n")
            .status,
        200);
    // The token is a secret: the service never shows it.
    service.proc.terminate();
    service.proc.waitForFinished(10000);
    EXPECT_FALSE((service.err + service.proc.readAll()).contains(token));
}

TEST_F(PrintService, AChangedStoredTemplateIsReadAgain) {
    Service service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const QByteArray body = printBody(db_id(), "line-3", "R-1");
    const Reply one = request(service.port, "POST", "/print", body);
    ASSERT_EQ(one.status, 200);
    const QByteArray first = printer.waitFor(one.json.value("bytes").toInteger());
    // Someone edits the template: the title changes.
    QByteArray changed = test_support::packLabelBytes();
    changed.replace("成品包装标签", "成品标签");
    ASSERT_TRUE(db.UpdateTemplate(id, QStringLiteral("打印测试"), name, changed, QString(), true));
    const Reply two = request(service.port, "POST", "/print", body);
    ASSERT_EQ(two.status, 200);
    const QByteArray both = printer.waitFor(first.size() + two.json.value("bytes").toInteger());
    const QByteArray second = both.mid(first.size());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    Template t;
    QString error;
    ASSERT_TRUE(format::readUtf8(changed, t, &error));
    QJsonObject values = QJsonDocument::fromJson(body).object().value("values").toObject();
    Values v;
    for (auto it = values.begin(); it != values.end(); ++it)
        v.insert(it.key(), it.value().toString());
    EXPECT_EQ(second, ProfilePrinter(t, profile).rawLabel(v));
}

TEST_F(PrintService, ConcurrentClientsPrintEveryLabelExactlyOnce) {
    Service service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    constexpr int kClients = 4, kEach = 15;
    std::vector<std::thread> clients;
    std::vector<int> ok(kClients, 0);
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < kEach; ++i)
                ok[c] +=
                    request(service.port, "POST", "/print",
                            printBody(db_id(), "line-3",
                                      QStringLiteral("C%1-%2").arg(c).arg(i, 4, 10, QChar('0'))))
                        .status == 200;
        });
    for (auto& t : clients)
        t.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(ok[c], kEach) << "client " << c;
    // Each label is the job of its own carton number; each appears once.
    Template t;
    QString error;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t, &error));
    const ProfilePrinter local(t, profile);
    QByteArray all;
    std::vector<QByteArray> expected;
    qsizetype total = 0;
    for (int c = 0; c < kClients; ++c)
        for (int i = 0; i < kEach; ++i) {
            QJsonObject values =
                QJsonDocument::fromJson(
                    printBody(db_id(), "line-3",
                              QStringLiteral("C%1-%2").arg(c).arg(i, 4, 10, QChar('0'))))
                    .object()
                    .value("values")
                    .toObject();
            Values v;
            for (auto it = values.begin(); it != values.end(); ++it)
                v.insert(it.key(), it.value().toString());
            expected.push_back(local.rawLabel(v));
            total += expected.back().size();
        }
    all = printer.waitFor(total);
    EXPECT_EQ(all.size(), total);
    for (const QByteArray& job : expected)
        EXPECT_EQ(all.count(job), 1);
}
