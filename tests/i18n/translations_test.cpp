// The windows speak Chinese: every English text of the sources has its Chinese in the catalogs
// (lupdate is run on the sources as they are now, so a new text without one fails here), and a
// translation keeps the placeholders of its source. tessmark-print and tessmark-sign follow the
// locale.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

struct Entry {
    QString source;
    QString translation;
    bool unfinished = false;
};

std::vector<Entry> readCatalog(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<Entry> out;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"message") {
            out.emplace_back();
        } else if (xml.name() == u"source") {
            out.back().source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            out.back().unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            out.back().translation = xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

// A text written in Chinese is its own translation; one with English in it needs Chinese, also
// a mixed one such as "颜色太浅，标签打印机打不出 (its bars leave no dots ...)".
bool needsChinese(const QString& s) {
    static const QRegularExpression chinese(
        QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    static const QRegularExpression words(QStringLiteral("[a-z]{2,}[,;:]? [a-z]{2,}"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    return chinese.match(s).hasMatch() ? words.match(s).hasMatch() : letter.match(s).hasMatch();
}

QSet<QString> placeholders(const QString& s) {
    QSet<QString> out;
    static const QRegularExpression mark(QStringLiteral("%\\d+"));
    for (const auto& m : mark.globalMatch(s))
        out.insert(m.captured());
    return out;
}

QStringList catalogs() {
    return QString::fromUtf8(CATALOGS).split(u',', Qt::SkipEmptyParts);
}

TEST(Translations, EveryEnglishTextOfTheSourcesHasChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& ts : catalogs()) {
        const QString name = QFileInfo(ts).fileName().chopped(QStringLiteral("_zh_CN.ts").size());
        const QString fresh = dir.filePath(QFileInfo(ts).fileName());
        ASSERT_TRUE(QFile::copy(ts, fresh));
        QProcess lupdate;
        lupdate.start(QStringLiteral(LUPDATE),
                      {QStringLiteral("@" TESSMARK_BINARY_DIR "/i18n/%1.lst").arg(name),
                       QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                       QStringLiteral("none"), QStringLiteral("-ts"), fresh});
        ASSERT_TRUE(lupdate.waitForFinished(300000));
        ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
        QStringList missing;
        for (const Entry& e : readCatalog(fresh))
            if (needsChinese(e.source) && (e.unfinished || e.translation.isEmpty()))
                missing << e.source;
        EXPECT_TRUE(missing.isEmpty())
            << name.toStdString() << ": no Chinese for these texts (run the target "
            << "update_translations, then translate them in i18n/" << name.toStdString()
            << "_zh_CN.ts):\n  " << missing.join(QStringLiteral("\n  ")).toStdString();
    }
}

TEST(Translations, KeepThePlaceholdersOfTheirSource) {
    for (const QString& ts : catalogs()) {
        for (const Entry& e : readCatalog(ts)) {
            if (!e.translation.isEmpty()) {
                EXPECT_EQ(placeholders(e.source), placeholders(e.translation))
                    << QFileInfo(ts).fileName().toStdString() << ": " << e.source.toStdString()
                    << " -> " << e.translation.toStdString();
            }
        }
    }
}

// The locale's variables in the order the C library reads them: LC_ALL over LC_MESSAGES over
// LANG.
struct LocaleCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    bool chinese;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintToolLanguage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(PrintToolLanguage, FollowsTheLocale) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : GetParam().env)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    const bool zh = GetParam().chinese;

    // The command line's own refusal.
    auto [status, err] =
        run({QStringLiteral("db:abc"), QStringLiteral("-o"), QStringLiteral("x.pdf")});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.contains(zh ? QStringLiteral("不是 db:ID") : QStringLiteral("is not db:ID")))
        << err.toStdString();

    // A reason of the report component: Code 128 takes no Chinese.
    std::tie(status, err) =
        run({QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"),
             QStringLiteral("箱号=K2309A1-中文"), QStringLiteral("-o"), QStringLiteral("x.pdf")});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.contains(zh ? QStringLiteral("只能容纳 ASCII 字符")
                                : QStringLiteral("holds ASCII characters only")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(zh ? QStringLiteral("第 9 个字符") : QStringLiteral("at character 9")))
        << err.toStdString();

    // The print journal's command line.
    std::tie(status, err) = run({QStringLiteral("--reprint"), QStringLiteral("7:x")});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.contains(zh ? QStringLiteral("不是 任务[:标签]（打印记录中的任务号")
                                : QStringLiteral("is not JOB[:LABEL]")))
        << err.toStdString();

    // tessmark-sign: its own refusal, and the signature library's.
    const auto sign = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-sign"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    QFile existing(dir.filePath(QStringLiteral("key.pem")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    std::tie(status, err) =
        sign({QStringLiteral("keygen"), QStringLiteral("key.pem"), QStringLiteral("pub.pem")});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.contains(zh ? QStringLiteral("不会覆盖私钥")
                                : QStringLiteral("not overwriting a private key")))
        << err.toStdString();
    std::tie(status, err) =
        sign({QStringLiteral("sign"), QStringLiteral("key.pem"), QStringLiteral("missing")});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(
        err.contains(zh ? QStringLiteral("没有 PEM 私钥") : QStringLiteral("no PEM private key")))
        << err.toStdString();
    std::tie(status, err) = sign({QStringLiteral("bogus")});
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err.startsWith(zh ? QStringLiteral("用法：") : QStringLiteral("Usage:")))
        << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, PrintToolLanguage,
    ::testing::Values(
        LocaleCase{"ChineseLang", {{"LANG", "zh_CN.UTF-8"}}, true},
        LocaleCase{"CLang", {{"LANG", "C"}}, false}, LocaleCase{"NoLocale", {}, false},
        LocaleCase{"TaiwanLang", {{"LANG", "zh_TW.UTF-8"}}, true},
        LocaleCase{"MessagesOverLang", {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "C"}}, false},
        LocaleCase{
            "AllOverMessages", {{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
