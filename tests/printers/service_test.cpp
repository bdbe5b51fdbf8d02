// tessmark-print --serve as production software uses it: requests and their answers, the token
// off the loopback, templates read again when their stored text changes, and several clients at
// once each getting every label printed exactly once. Needs the sandbox database.
#include "core/template_format.h"
#include "fake_printer.h"
#include "label_decoder.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "sandbox.h"
#include "service_client.h"
#include "smart_db.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

using namespace tessmark;
using namespace tessreport;
using namespace tessreport::printers;
using namespace service_client;

namespace {

QByteArray printBody(const QString& templ, const QString& profile, const QString& carton,
                     int copies = 1) {
    return QJsonDocument(QJsonObject{{"template", templ},
                                     {"profile", profile},
                                     {"values", packLabelValues(carton)},
                                     {"copies", copies}})
        .toJson(QJsonDocument::Compact);
}

// Every test's service decides when to read a template again before each label.
struct TestService : Service {
    explicit TestService(const QString& configHome, const QStringList& args = {},
                         const QByteArray& token = {})
        : Service(configHome, QStringList{"--check-every", "0"} + args, token) {}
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
    TestService service(config.path());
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
        // As every output refuses it: a character no font has would print as a crossed box.
        {"character no font has", "POST", "/print",
         printBody(db_id(), "line-3", QString::fromUtf8("K-1📦")), 422, "U+1F4E6 \"📦\""},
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
        TestService none(config.path(), {"--listen", "0.0.0.0:0"});
        // waitForFinished answers false for a process that has already ended.
        EXPECT_TRUE(none.proc.state() == QProcess::NotRunning || none.proc.waitForFinished(30000));
        EXPECT_EQ(none.proc.exitCode(), 2);
        EXPECT_TRUE((none.err + none.proc.readAllStandardError()).contains("service token"));
    }
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    TestService service(config.path(), {"--listen", "0.0.0.0:0"}, token);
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
    TestService service(config.path());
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
    EXPECT_EQ(second, ProfilePrinter(t, profile).rawLabel(packLabelValueHash("R-1")));
}

TEST_F(PrintService, ConcurrentClientsPrintEveryLabelExactlyOnce) {
    TestService service(config.path());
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
            expected.push_back(local.rawLabel(
                packLabelValueHash(QStringLiteral("C%1-%2").arg(c).arg(i, 4, 10, QChar('0')))));
            total += expected.back().size();
        }
    all = printer.waitFor(total);
    EXPECT_EQ(all.size(), total);
    for (const QByteArray& job : expected)
        EXPECT_EQ(all.count(job), 1);
}
