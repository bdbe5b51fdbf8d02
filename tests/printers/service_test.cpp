// tessmark-print --serve as production software uses it: requests and their answers, the token
// off the loopback, templates read again when their stored text changes, and several clients at
// once each getting every label printed exactly once; huge requests refused before their body
// is read, names matched exactly, stopping. Needs the sandbox database.
#include "core/template_format.h"
#include "fake_printer.h"
#include "label_decoder.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"
#include "sandbox.h"
#include "service_client.h"
#include "smart_db.h"
#include "support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tessmark;
using namespace tessreport;
using namespace tessreport::printers;
using namespace service_client;

namespace {

// copies is always written, defaulting to 1. Cases that need it absent or malformed remove it
// first (see the with lambda).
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
    // The caller's arguments come after --check-every 0. A --listen among them still suppresses
    // the default one that Service would add.
    explicit TestService(const QString& configHome, const QStringList& args = {},
                         const QByteArray& token = {})
        : Service(configHome, QStringList{"--check-every", "0"} + args, token) {}
};

class PrintService : public ::testing::Test {
protected:
    // Each test stores its own template under a fresh UUID name, so runs sharing the sandbox
    // database never collide. It then writes three profiles: line-3 (ZPL to printer), tsc (TSPL to
    // tsc) and office (a system printer the service refuses).
    void SetUp() override {
        name = QStringLiteral("服务测试 ") + QUuid::createUuid().toString();
        id = db.AddTemplate(QStringLiteral("打印测试"), name, test_support::packLabelBytes(),
                            QString(), true, false);
        // If the template cannot be added, the test stops here. id is then not positive, so
        // TearDown deletes nothing.
        ASSERT_GT(id, 0);
        PrinterProfile zpl;
        zpl.name = QStringLiteral("line-3");
        zpl.address = printer.address();
        zpl.confirm = false; // confirmed printing: ConfirmedPrinting in confirm_test.cpp
        // tspl and system start as copies of zpl, keeping confirm = false, and then override name,
        // language and address.
        PrinterProfile tspl = zpl;
        tspl.name = QStringLiteral("tsc");
        tspl.language = Language::Tspl;
        tspl.address = tsc.address();
        PrinterProfile system = zpl;
        system.name = QStringLiteral("office");
        system.language = Language::System;
        system.address = QStringLiteral("Office_Laser");
        QString error;
        // Profiles go under the directory each TestService gets as XDG_CONFIG_HOME. Tests that
        // save their own profiles replace this file's contents.
        ASSERT_TRUE(saveProfiles({zpl, tspl, system},
                                 config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
        // profile keeps the ZPL profile, so tests can render the expected bytes locally with
        // ProfilePrinter.
        profile = zpl;
    }
    void TearDown() override {
        if (id > 0)
            db.DeleteTemplate(id);
    }
    // The db:ID form picks the template by id; passing name instead picks it by name, as in the
    // "by name" case.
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
    // noCarton drops the 箱号 value. unknownKey adds 颜色 to those same reduced values, so it also
    // lacks 箱号.
    values.remove("箱号");
    noCarton.insert("values", values);
    QJsonObject unknownKey = noCarton;
    values.insert("颜色", "红");
    unknownKey.insert("values", values);
    // The good request without copies, with one more member as written.
    const auto with = [&](const QByteArray& member) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        o.remove("copies");
        QByteArray b = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // chop(1) removes the closing brace of the compact JSON so a raw member can be appended
        // unparsed. This lets cases send a duplicate key or a non-number copies, which a
        // QJsonObject could not hold.
        b.chop(1);
        return b + ',' + member + '}';
    };
    // Every case runs against the same service, each on a fresh connection. "oversized body" is 2
    // << 20 = 2097152 spaces.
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
         "copies 0 is not a whole number from 1 to 1000"},
        // Each refusal quotes the value as the JSON it was.
        {"copies true", "POST", "/print", with(R"("copies":true)"), 400,
         "copies true is not a whole number from 1 to 1000"},
        {"copies as text", "POST", "/print", with(R"("copies":"2")"), 400,
         "copies \"2\" is not a whole number from 1 to 1000 (a JSON number, not text)"},
        {"copies an object", "POST", "/print", with(R"("copies":{"n":1})"), 400,
         "copies {\"n\":1} is not a whole number"},
        // A misspelt key would print a label without what it meant.
        {"unknown key", "POST", "/print", with(R"("value":{"箱号":"K"})"), 400,
         "\"value\" is not a key of a print request (template, batch, group, profile, values, "
         "copies)"},
        {"key twice", "POST", "/print", with(R"("profile":"tsc")"), 400,
         "\"profile\" is given twice"},
        {"template not text", "POST", "/print", R"({"template":12,"profile":"line-3"})", 400,
         "template 12 is not text"},
        {"oversized body", "POST", "/print", QByteArray(2 << 20, ' '), 413, "at most"},
    };
    // Sums the bytes reported for line-3 labels, so waitFor below knows how much the ZPL printer
    // must receive. An answer without "bytes" adds 0.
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
        // An empty says means no warnings at all for a 200 and no check for a refusal. Otherwise
        // the text must appear in the joined warnings (for 200) or in error.
        EXPECT_TRUE(c.says.isEmpty() ? c.status != 200 || said.isEmpty() : said.contains(c.says))
            << c.what << ": " << QJsonDocument(r.json).toJson().toStdString();
    }
    // A connection is opened while the label is made; a refused request lets it go unused.
    for (FakePrinter* p : {&printer, &tsc}) {
        // After draining, zero open connections on both printers means no request, refused or not,
        // left its printer connection open.
        p->drain();
        EXPECT_EQ(p->openConnections(), 0);
    }
    // The good request's label and the one without a carton number reached the ZPL printer;
    // the first reads back as its carton number.
    const auto job = label_decoder::decodeZpl(printer.waitFor(zplBytes));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    // Only "good" and "missing value" were answered 200 for line-3. "by name" went to tsc, and
    // health prints nothing.
    ASSERT_EQ(job.labels.size(), 2u);
    // The barcode check needs an external decoder tool. Without it the test is skipped, after the
    // ZPL checks above have already passed.
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(job.labels[0].save(dir.filePath("l.png")));
    EXPECT_EQ(test_support::decodeBarcode(dir.filePath("l.png"), false), "K2309A1-000123");
}

// Production software reads the refusal's code, never its words (which follow the locale).
TEST_F(PrintService, RefusalsCarryAStableCode) {
    PrinterProfile gone = profile;
    gone.name = QStringLiteral("gone");
    gone.address = QStringLiteral("127.0.0.1:9"); // nothing listens: the connection is refused
    QString error;
    // Replaces SetUp's three profiles with just line-3 and gone.
    ASSERT_TRUE(
        saveProfiles({profile, gone}, config.path() + "/Brevant/Tessmark-printers.conf", &error))
        << error.toStdString();
    TestService service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const struct {
        const char* what;
        QByteArray method, path, body;
        int status;
        const char* code;
    } cases[] = {
        {"no such path", "GET", "/nothing", {}, 404, "not_found"},
        {"unknown template", "POST", "/print", printBody("db:999999999", "line-3", "K"), 404,
         "not_found"},
        {"bad template id", "POST", "/print", printBody("db:x", "line-3", "K"), 400, "bad_request"},
        {"unknown profile", "POST", "/print", printBody(db_id(), "line-9", "K"), 400,
         "unknown_profile"},
        {"Code 128 takes no Chinese", "POST", "/print", printBody(db_id(), "line-3", "K-1中"), 422,
         "barcode_data"},
        {"character no font has", "POST", "/print",
         printBody(db_id(), "line-3", QString::fromUtf8("K-1📦")), 422, "missing_glyph"},
        {"printer not there", "POST", "/print", printBody(db_id(), "gone", "K-1"), 502,
         "printer_unreachable"},
    };
    for (const auto& c : cases) {
        const Reply r = request(service.port, c.method, c.path, c.body);
        const std::string json = QJsonDocument(r.json).toJson().toStdString();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << json;
        // Each case checks the machine code exactly and only that some error text exists, never
        // its wording.
        EXPECT_EQ(r.json.value("code").toString(), QLatin1String(c.code)) << c.what << ": " << json;
        EXPECT_FALSE(r.json.value("error").toString().isEmpty()) << c.what << ": " << json;
    }
}

// A printer that misbehaves: the service answers 200 only for labels the printer got whole
// (after the service is stopped the printer reads what its system still held for it).
struct Misbehaving {
    const char* name;
    FakePrinter::Behaviour behaviour;
    // Passed to FakePrinter's constructor; only the CloseAfter case uses a nonzero count here.
    qsizetype closeAfter;
    bool exact; // else fewer may be answered (a reset hides what the printer read)
};

TEST_F(PrintService, AnswersPrintedOnlyForLabelsThePrinterGot) {
    constexpr int kRequests = 6;
    // Each behaviour gets its own FakePrinter, profile file and service. The service lives in an
    // inner block so it is stopped before the printer is drained.
    for (const Misbehaving c :
         {Misbehaving{"never accepts", FakePrinter::Behaviour::NeverAccept, 0, true},
          Misbehaving{"reads nothing", FakePrinter::Behaviour::TakeNothing, 0, true},
          Misbehaving{"reads slowly", FakePrinter::Behaviour::Slow, 0, true},
          // Mid-label: each label has a connection of its own.
          Misbehaving{"closes after 3000 bytes", FakePrinter::Behaviour::CloseAfter, 3000,
                      false}}) {
        FakePrinter fake(c.behaviour, c.closeAfter);
        PrinterProfile p = profile;
        p.name = QStringLiteral("fake");
        p.address = fake.address();
        QString error;
        ASSERT_TRUE(saveProfiles({p}, config.path() + "/Brevant/Tessmark-printers.conf", &error))
            << error.toStdString();
        int printed = 0;
        QStringList failures;
        {
            TestService service(config.path());
            ASSERT_NE(service.port, 0) << service.err.toStdString();
            // Requests stop at the first failure. Every behaviour except Slow expects exactly one
            // failure, a 502, so the requests after it are never sent.
            for (int i = 1; i <= kRequests && failures.isEmpty(); ++i) {
                const Reply r = request(service.port, "POST", "/print",
                                        printBody(db_id(), "fake", QStringLiteral("K-%1").arg(i)));
                if (r.status == 200)
                    printed += r.json.value("printed").toInt();
                else
                    failures << QStringLiteral("%1 %2").arg(r.status).arg(
                        r.json.value("error").toString());
            }
        }
        // Whole labels are counted by their ^XZ terminators in everything the printer received.
        const int whole = int(fake.drain().count("^XZ"));
        if (c.exact) {
            EXPECT_EQ(printed, whole) << c.name;
        } else {
            // Here the printer may hold more whole labels than were answered 200, but never fewer.
            EXPECT_LE(printed, whole) << c.name;
        }
        if (c.behaviour == FakePrinter::Behaviour::Slow) {
            EXPECT_EQ(printed, kRequests) << c.name << ": " << failures.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(failures.size(), 1) << c.name;
            EXPECT_TRUE(failures[0].startsWith("502 "))
                << c.name << ": " << failures[0].toStdString();
        }
    }
}

TEST_F(PrintService, AnotherAddressTakesOnlyRequestsWithTheToken) {
    {
        // Listening on all addresses without a token must refuse to start, with exit code 2 and a
        // message about the service token.
        TestService none(config.path(), {"--listen", "0.0.0.0:0"});
        // waitForFinished answers false for a process that has already ended.
        EXPECT_TRUE(none.proc.state() == QProcess::NotRunning || none.proc.waitForFinished(30000));
        EXPECT_EQ(none.proc.exitCode(), 2);
        // err holds what the constructor read before the process ended; whatever stderr still
        // holds is read here.
        EXPECT_TRUE((none.err + none.proc.readAllStandardError()).contains("service token"));
    }
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    TestService service(config.path(), {"--listen", "0.0.0.0:0"}, token);
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const QByteArray body = printBody(db_id(), "line-3", "T-1");
    // Off the loopback, a missing token, a wrong token and even /health are all answered 401.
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
    // readAll reads the process's current read channel, which Service set to stderr.
    EXPECT_FALSE((service.err + service.proc.readAll()).contains(token));
}

TEST_F(PrintService, AChangedStoredTemplateIsReadAgain) {
    TestService service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    const QByteArray body = printBody(db_id(), "line-3", "R-1");
    const Reply one = request(service.port, "POST", "/print", body);
    ASSERT_EQ(one.status, 200);
    // waitFor takes a cumulative count of everything received, so the second label starts at
    // first.size().
    const QByteArray first = printer.waitFor(one.json.value("bytes").toInteger());
    // Someone edits the template: the title changes.
    QByteArray changed = test_support::packLabelBytes();
    // Changes the title text in the template's bytes. UpdateTemplate stores them under the same
    // id, so the same request body now names the changed template.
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
    // The second label must equal a local render of the changed template with the same values.
    // This shows the service read the template again rather than reusing the first version.
    EXPECT_EQ(second, ProfilePrinter(t, profile).rawLabel(packLabelValueHash("R-1")));
}

// "batch" instead of "template": the store chooses among production-visible templates, in
// groups of this test's own; a refusal is 404 when none applies and 409 when several do.
TEST_F(PrintService, ABatchItemChoosesTheTemplate) {
    // A 12-character tag from a UUID keeps this run's item, template names and groups apart from
    // any other run's.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString item = QStringLiteral("S%1-A1@Z").arg(tag);
    // batch is the item before the @; for "S<tag>-A1@Z" it is "S<tag>-A1". The printed barcode is
    // expected to read this.
    const QString batch = item.section(u'@', 0, 0);
    const auto group = [&](const char* g) {
        return QStringLiteral("test-service-batch-%1-%2").arg(tag, QString::fromUtf8(g));
    };
    // The pack label with the batch number in its barcode, to read back what was printed.
    QByteArray content = test_support::packLabelBytes();
    const QByteArray carton = QStringLiteral("\"data\": \"[#{箱号}#]\"").toUtf8();
    // Guards that the template still has this exact data field; otherwise replace would change
    // nothing and the barcode check would test the wrong value.
    ASSERT_TRUE(content.contains(carton));
    content.replace(carton, QStringLiteral("\"data\": \"[#{完整批号}#]\"").toUtf8());
    QStringList ids;
    sandbox::Admin admin;
    // Deletes the added templates and their history rows as admin at scope exit, including when an
    // assertion returns early. TearDown removes only the fixture's own template.
    struct Cleanup {
        sandbox::Admin& admin;
        QStringList& ids;
        ~Cleanup() {
            if (ids.isEmpty())
                return;
            const QString list = ids.join(u',');
            admin.exec(
                QStringLiteral("DELETE FROM smart_production.print_template WHERE pt_id IN (%1)")
                    .arg(list));
            admin.exec(QStringLiteral("DELETE FROM smart_production.print_template_history "
                                      "WHERE pt_id IN (%1)")
                           .arg(list));
        }
    } cleanup{admin, ids};
    // Each returned id is recorded for Cleanup before it is returned.
    const auto add = [&](const char* g, const char* n, const QString& applyTo) {
        const qint32 added =
            db.AddTemplate(group(g), QString::fromUtf8(n) + tag, content, applyTo, true, false);
        EXPECT_GT(added, 0);
        ids << QString::number(added);
        return added;
    };
    // Group one has one template listing item and one with no applyTo. Group two has two listing
    // item. Group none has one listing only another item.
    const qint32 chosen = add("one", "explicit", item);
    add("one", "any", QString());
    add("two", "first", item);
    add("two", "second", item);
    add("none", "other", QStringLiteral("X1@Z"));

    TestService service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    // Each request prints to line-3 with only 箱号 given. Members of extra are added, replacing
    // defaults of the same key.
    const auto body = [&](const QJsonObject& extra) {
        QJsonObject o{{"profile", "line-3"}, {"values", QJsonObject{{"箱号", "B-1"}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const struct {
        const char* what;
        QJsonObject extra;
        int status;
        QStringList says; // in "why" for 200, else in "error"
    } cases[] = {
        {"explicit wins",
         {{"batch", item}, {"group", group("one")}},
         200,
         {QStringLiteral("explicit") + tag, "lists batch item"}},
        {"two explicit",
         {{"batch", item}, {"group", group("two")}},
         409,
         {QStringLiteral("first") + tag, QStringLiteral("second") + tag}},
        {"none",
         {{"batch", item}, {"group", group("none")}},
         404,
         {"No production-visible template", item}},
        {"bad item", {{"batch", "K2309-A1@Q"}, {"group", group("one")}}, 400, {"K2309-A1@Q"}},
        {"both", {{"batch", item}, {"template", db_id()}}, 400, {"give either template or batch"}},
        {"group alone", {{"template", db_id()}, {"group", group("one")}}, 400, {"no batch given"}},
        {"batch not text", {{"batch", 7}}, 400, {"batch 7 is not text"}},
    };
    for (const auto& c : cases) {
        const Reply r = request(service.port, "POST", "/print", body(c.extra));
        const QString json = QString::fromUtf8(QJsonDocument(r.json).toJson());
        EXPECT_EQ(r.status, c.status) << c.what << ": " << json.toStdString();
        // For 200 the reason for the choice is in "why"; for a refusal it is in "error".
        const QString said = r.json.value(c.status == 200 ? "why" : "error").toString();
        for (const QString& part : c.says)
            EXPECT_TRUE(said.contains(part)) << c.what << ": " << json.toStdString();
        if (c.status == 200) {
            // In "explicit wins", the template listing the item must be chosen over the one in the
            // same group with no applyTo.
            EXPECT_EQ(r.json.value("template").toString(), QStringLiteral("db:%1").arg(chosen));
            EXPECT_EQ(r.json.value("batch").toString(), item);
        }
    }
    // The one label printed carries the batch number the request left out.
    const Reply printed =
        request(service.port, "POST", "/print", body({{"batch", item}, {"group", group("one")}}));
    ASSERT_EQ(printed.status, 200);
    const auto job =
        label_decoder::decodeZpl(printer.waitFor(2 * printed.json.value("bytes").toInteger()));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    ASSERT_EQ(job.labels.size(), 2u);
    if (!test_support::haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(job.labels[1].save(dir.filePath("l.png")));
    EXPECT_EQ(test_support::decodeBarcode(dir.filePath("l.png"), false), batch);
}

TEST_F(PrintService, ConcurrentClientsPrintEveryLabelExactlyOnce) {
    TestService service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    // 4 clients × 15 requests = 60 labels, each with a distinct carton such as C2-0007; the index
    // is padded to four digits.
    constexpr int kClients = 4, kEach = 15;
    std::vector<std::thread> clients;
    // Each thread writes only its own ok slot, so no locking is needed.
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
    // The expected bytes come from rendering each label locally with the same template and profile
    // the service uses.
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
    // waitFor gathers the exact total of all expected labels. Matching that size, with each label
    // found exactly once, means none is missing, repeated or interleaved with another.
    all = printer.waitFor(total);
    EXPECT_EQ(all.size(), total);
    for (const QByteArray& job : expected)
        EXPECT_EQ(all.count(job), 1);
}

namespace {

// The process's peak resident memory so far in KiB, from /proc; -1 when it cannot be read.
long peakKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmHWM:   12345 kB". After the prefix is dropped and the rest trimmed, the
    // first space-separated field is the number.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Writes `head`, then up to `pieces` times `piece` as the service takes them, stopping once it
// has answered or closed the connection; then reads the answer. Plain sockets: a QTcpSocket
// drops what it had read when a write fails, as one does once the service stops reading.
Reply sendHuge(quint16 port, const QByteArray& head, const QByteArray& piece, int pieces) {
    // SOCK_CLOEXEC keeps this socket out of processes started later, such as the next case's
    // service.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply r;
    // A socket or connect that fails returns the default Reply, whose status is -1.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        if (fd >= 0)
            ::close(fd);
        return r;
    }
    const timeval wait{30, 0}; // a service that never answers fails the case, not the run
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto sendAll = [&](const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            // Readable input, an error or a hangup before all bytes are sent means the service has
            // answered or given up. Sending stops there rather than blocking on a full buffer.
            pollfd p{fd, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 30000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP)))
                return false; // answered, or closed
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                return false;
            done += std::max<ssize_t>(n, 0);
        }
        return true;
    };
    // The head goes first. Pieces follow only while each whole piece was taken, up to pieces
    // times.
    if (sendAll(head))
        for (int i = 0; i < pieces && sendAll(piece); ++i) {
        }
    QByteArray all;
    qsizetype end = -1, length = -1;
    char buf[4096];
    // Reads until the declared body is in, the peer closes, or the 30-second receive timeout makes
    // recv fail.
    for (ssize_t n; (length < 0 || all.size() < end + 4 + length) &&
                    (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        all.append(buf, n);
        static const QRegularExpression field(QStringLiteral("content-length: *(\\d+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (length < 0 && (end = all.indexOf("\r\n\r\n")) >= 0)
            length = field.match(QString::fromLatin1(all.left(end))).captured(1).toLongLong();
    }
    ::close(fd);
    if (!all.startsWith("HTTP/1.1 ") || end < 0)
        return r;
    r.status = all.mid(9, 3).toInt();
    // Unlike readReply, this cuts the body to the declared length, dropping anything that follows
    // it.
    r.json = QJsonDocument::fromJson(all.mid(end + 4, length)).object();
    return r;
}

} // namespace

// One unauthenticated 300 MB POST once took the service to about 1 GB: the whole body was read
// before the token and the length were looked at.
TEST_F(PrintService, AHugeRequestIsRefusedBeforeItsBodyIsRead) {
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    TestService service(config.path(), {"--listen", "0.0.0.0:0"}, token);
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    // Fifty pieces of 1 MiB declare 52428800 bytes, the number the 413 message quotes.
    constexpr int kMiB = 1 << 20, kPieces = 50;
    const QByteArray mib(kMiB, 'x');
    // One chunk of chunked encoding: the size in hex (100000), CRLF, the data, then CRLF.
    const QByteArray chunk = QByteArray::number(kMiB, 16) + "\r\n" + mib + "\r\n";
    const QByteArray start = "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray auth = "Authorization: Bearer " + token + "\r\n";
    const QByteArray fifty = "Content-Length: " + QByteArray::number(kPieces * kMiB) + "\r\n\r\n";
    const struct {
        const char* what;
        QByteArray head, piece;
        int status;
        QString says;
    } cases[] = {
        {"no token, 50 MB said", start + fifty, mib, 401, "only with its token"},
        {"no token, 50 MB unsaid", start + "Transfer-Encoding: chunked\r\n\r\n", chunk, 401,
         "only with its token"},
        {"50 MB said", start + auth + fifty, mib, 413,
         "the request is 52428800 bytes; at most 1048576 are taken"},
        {"50 MB unsaid", start + auth + "Transfer-Encoding: chunked\r\n\r\n", chunk, 413,
         "the request is more than 1048576 bytes; at most 1048576 are taken"},
        // What follows the said length is the next request's head, refused at its limit.
        {"longer than said", start + auth + "Content-Length: 2\r\n\r\n{}", mib, 400,
         "no template given"},
        {"a head without end", start + auth + "X-Filler: ", mib, 431, "head is more than"},
    };
    for (const auto& c : cases) {
        const Reply r = sendHuge(service.port, c.head, c.piece, kPieces);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.json.value("error").toString().contains(c.says))
            << c.what << ": " << QJsonDocument(r.json).toJson().toStdString();
    }
    // After all the refusals, the same service still prints an authorised request of normal size.
    EXPECT_EQ(
        request(service.port, "POST", "/print", printBody(db_id(), "line-3", "H-1"), auth).status,
        200);
    // Peak memory is read while the service still runs. Under 100 MiB, it cannot have held any of
    // the 50 MiB bodies whole.
    const long peak = peakKb(service.proc.processId());
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 100 * 1024) << "the service's peak: " << peak / 1024 << " MiB";
}

// The store's unique key takes "ｐａｃｋ_ｌａｂｅｌ" for "pack_label"; the service prints only the
// template of exactly the name asked for, and says which look-alike there is.
// A label printer behind a CUPS queue or a file gets its label from the printer's own thread
// as a TCP one does: lp is run (a stand-in here) and the file written before the answer.
TEST_F(PrintService, QueueAndFileTargetsPrintBeforeTheAnswer) {
    QTemporaryDir dir;
    QFile lp(dir.filePath("lp"));
    ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
    // The lp script writes its stdin to queued.zpl beside itself, so the test can read what the
    // queue target was given.
    lp.write("#!/bin/sh\ncat > \"$(dirname \"$0\")/queued.zpl\"\n");
    lp.close();
    lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PrinterProfile queue = profile;
    queue.name = QStringLiteral("queue");
    queue.target = Target::CupsQueue;
    queue.address = QStringLiteral("line_3");
    PrinterProfile file = profile;
    file.name = QStringLiteral("file");
    file.target = Target::File;
    file.address = dir.filePath("written.zpl");
    QString error;
    ASSERT_TRUE(
        saveProfiles({queue, file}, config.path() + "/Brevant/Tessmark-printers.conf", &error))
        << error.toStdString();
    const QByteArray path = qgetenv("PATH");
    // PATH is prefixed only while the service starts, because Service copies the environment at
    // construction. The test's own PATH is restored right after.
    qputenv("PATH", dir.path().toUtf8() + ':' + path);
    TestService service(config.path());
    qputenv("PATH", path);
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    // Each output file is opened right after its answer, without waiting, so a 200 must mean the
    // label was already written.
    for (const auto& [name, out] : {std::pair{"queue", "queued.zpl"}, {"file", "written.zpl"}}) {
        const Reply r = request(service.port, "POST", "/print", printBody(db_id(), name, "Q-1"));
        EXPECT_EQ(r.status, 200) << name << ": " << QJsonDocument(r.json).toJson().toStdString();
        QFile got(dir.filePath(out));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << out;
        const auto job = label_decoder::decodeZpl(got.readAll());
        EXPECT_TRUE(job.error.isEmpty()) << name << ": " << job.error.toStdString();
        EXPECT_EQ(job.labels.size(), 1u) << name;
    }
}

TEST_F(PrintService, ATemplateNameMatchesOnlyExactly) {
    TestService service(config.path());
    ASSERT_NE(service.port, 0) << service.err.toStdString();
    QString wide;
    for (const QChar c : name)
        wide += c.unicode() < 0x80 && c.isLetterOrNumber() ? QChar(c.unicode() - 0x21 + 0xFF01) : c;
    // Each near miss must name the stored template in its error.
    const QString lookAlike = QStringLiteral("; it has \"%1\", which differs only").arg(name);
    const struct {
        const char* what;
        QString asked;
        int status;
        QString says;
    } cases[] = {
        {"exact", name, 200, ""},
        {"letter case", name.toUpper(), 404, lookAlike},
        {"full width", wide, 404, lookAlike},
        {"trailing blank", name + u' ', 404, lookAlike},
        {"nothing alike", name + u'x', 404, "not found in the template store"},
    };
    for (const auto& c : cases) {
        const Reply r = request(service.port, "POST", "/print", printBody(c.asked, "line-3", "N"));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.json.value("error").toString().contains(c.says))
            << c.what << ": " << QJsonDocument(r.json).toJson().toStdString();
    }
}

TEST_F(PrintService, ListenTakesTheLoopbackByName) {
    const struct {
        const char* listen;
        bool starts;
        QString says; // on stderr
    } cases[] = {
        {"localhost:0", true, "serving on 127.0.0.1 port"},
        {"localhost:65536", false,
         "--listen \"localhost:65536\": the port \"65536\" is not a number from 0 to 65535"},
        {"127.0.0.1:port", false, "the port \"port\" is not a number from 0 to 65535"},
    };
    for (const auto& c : cases) {
        TestService service(config.path(), {"--listen", c.listen});
        if (c.starts) {
            ASSERT_NE(service.port, 0) << c.listen << ": " << service.err.toStdString();
            EXPECT_EQ(request(service.port, "GET", "/health").status, 200) << c.listen;
        } else {
            // A refused --listen ends the process with exit code 2. It may already have ended by
            // this check.
            EXPECT_TRUE(service.proc.state() == QProcess::NotRunning ||
                        service.proc.waitForFinished(30000));
            EXPECT_EQ(service.proc.exitCode(), 2) << c.listen;
        }
        // The first case checks the "serving on" line; the failing cases check the reason the
        // address was refused.
        const QString said = QString::fromUtf8(service.err + service.proc.readAllStandardError());
        EXPECT_TRUE(said.contains(c.says)) << c.listen << ": " << said.toStdString();
    }
}

// A stopped service finishes what it took: the request whose label reached the printer is
// answered, and it says it stopped as a service does (no "nothing was written").
TEST_F(PrintService, AStopSignalFinishesTheRequestsInHand) {
    Template t;
    QString error;
    ASSERT_TRUE(format::readUtf8(test_support::packLabelBytes(), t, &error));
    const ProfilePrinter local(t, profile);
    const struct {
        int sig;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        TestService service(config.path());
        ASSERT_NE(service.port, 0) << service.err.toStdString();
        const QString carton = QStringLiteral("S-%1").arg(c.name);
        // received() is cumulative, so this case's label has arrived once the printer holds before
        // plus the label's size.
        const qsizetype before = printer.received().size();
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), service.port);
        ASSERT_TRUE(s.waitForConnected(10000));
        write(s, "POST", "/print", printBody(db_id(), "line-3", carton));
        // Waiting for the whole label means the signal arrives while the request is taken, before
        // its answer is read.
        printer.waitFor(before + local.rawLabel(packLabelValueHash(carton)).size());
        ::kill(pid_t(service.proc.processId()), c.sig);
        // The answer read after the signal must still be 200, so the service finished the request
        // it held before exiting.
        EXPECT_EQ(readReply(s).status, 200) << c.name;
        ASSERT_TRUE(service.proc.waitForFinished(30000)) << c.name;
        // The exit code is 128 plus the signal number; for example SIGTERM, 15 on Linux, gives
        // 143.
        EXPECT_EQ(service.proc.exitCode(), 128 + c.sig);
        const QString said = QString::fromUtf8(service.err + service.proc.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("stopped by %1; the print service finished the "
                                                 "requests in hand and took no more")
                                      .arg(c.name)))
            << said.toStdString();
        EXPECT_FALSE(said.contains("nothing was written")) << said.toStdString();
    }
}
