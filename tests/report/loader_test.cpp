// Finding and loading libtessreport.so, and the engine object through the program's interface.
// Each case runs in its own process (one CTest entry per case), so nothing is loaded before.
#include "report_loader.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessmark;

namespace {

// A private HOME and system folder, and no component named by the environment.
class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("TESSMARK_SYSTEM_COMPONENT_DIR", (home.path() + "/system").toUtf8());
        qunsetenv("TESSMARK_REPORT_COMPONENT");
    }
    QString userDir() const { return home.path() + "/data/Brevant/Tessmark/components"; }
    QTemporaryDir home;
};

} // namespace

TEST_F(Loader, FoldersFollowTheEnvironment) {
    EXPECT_EQ(report_loader::userComponentDir(), userDir());
    EXPECT_EQ(report_loader::systemComponentDir(), home.path() + "/system");
    qunsetenv("TESSMARK_SYSTEM_COMPONENT_DIR");
    EXPECT_EQ(report_loader::systemComponentDir(), "/usr/lib/tessmark");
    qputenv("TESSMARK_REPORT_COMPONENT", "/x/libtessreport.so");
    EXPECT_EQ(report_loader::searchPaths().first(), "/x/libtessreport.so");
    EXPECT_EQ(report_loader::searchPaths().size(), 4);
}

TEST_F(Loader, NotFoundNamesEveryPlaceSearched) {
    qputenv("TESSMARK_REPORT_COMPONENT", (home.path() + "/nowhere/libtessreport.so").toUtf8());
    try {
        report_loader::createEngine();
        FAIL() << "no component is installed";
    } catch (const ReportComponentError& e) {
        const QString text = QString::fromUtf8(e.what());
        for (const QString& place : report_loader::searchPaths())
            EXPECT_TRUE(text.contains(place + " (")) << text.toStdString();
        EXPECT_EQ(text.count("not found"), 4) << text.toStdString();
    }
}

TEST_F(Loader, AFileThatIsNoComponentIsRefusedWithItsReason) {
    QDir().mkpath(userDir());
    QFile junk(userDir() + "/libtessreport.so");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an ELF file");
    junk.close();
    try {
        report_loader::component();
        FAIL();
    } catch (const ReportComponentError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(userDir() + "/libtessreport.so (user component folder): not a "
                                              "Tessmark report component"))
            << text.toStdString();
    }
}

TEST_F(Loader, AFailureIsNotRememberedSoAnInstallationIsFoundNextTime) {
    EXPECT_THROW(report_loader::component(), ReportComponentError);
    QDir().mkpath(userDir());
    ASSERT_TRUE(QFile::copy(test_support::pluginPath(), userDir() + "/libtessreport.so"));
    auto engine = report_loader::createEngine();
    ASSERT_TRUE(engine);
}

TEST_F(Loader, EnvironmentVariableWinsAndTheEngineReadsThePackLabel) {
    qputenv("TESSMARK_REPORT_COMPONENT", test_support::pluginPath().toUtf8());
    auto engine = report_loader::createEngine();
    // The resource's bytes as the program hands them over: UTF-16 with the byte-order mark.
    QString text = QString::fromUtf8(test_support::packLabelBytes());
    if (!text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    ASSERT_TRUE(engine->LoadTemplateText(text)) << engine->LastError().toStdString();
    engine->ApplyTextSettings();
    const QString stored = engine->GetTemplateText();
    EXPECT_TRUE(stored.startsWith(u'{')) << "stored text carries no BOM";
    // What is stored (UTF-8) reads back to the same template.
    auto other = report_loader::createEngine();
    ASSERT_TRUE(other->LoadTemplateText(QString::fromUtf8(stored.toUtf8())));
    EXPECT_EQ(other->GetTemplateText(), stored);
    EXPECT_TRUE(stored.contains(QStringLiteral("成品包装标签")));
}

TEST_F(Loader, EngineRefusalLeavesItEmptyWithTheReason) {
    qputenv("TESSMARK_REPORT_COMPONENT", test_support::pluginPath().toUtf8());
    auto engine = report_loader::createEngine();
    auto empty = report_loader::createEngine();
    empty->ClearTemplate();
    ASSERT_TRUE(engine->LoadTemplateText(QString::fromUtf8(test_support::packLabelBytes())));
    EXPECT_FALSE(engine->LoadTemplateText(QStringLiteral("{\"format\":\"tessreport\"")));
    EXPECT_FALSE(engine->LastError().isEmpty());
    EXPECT_EQ(engine->GetTemplateText(), empty->GetTemplateText());
    ASSERT_TRUE(engine->LoadTemplateText(empty->GetTemplateText()));
    EXPECT_TRUE(engine->LastError().isEmpty());
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
