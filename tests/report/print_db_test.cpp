// tessmark-print reading a template from the template store (db:ID) with the program's
// settings, as production software does. Needs the sandbox database.
#include "sandbox.h"
#include "smart_db.h"
#include "support.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace tessmark;

TEST(PrintFromStore, TemplateIdRendersAndAMissingIdIsAClearError) {
    TSmartDB db(sandbox::appSettings());
    const QString name = QStringLiteral("打印测试 ") + QUuid::createUuid().toString();
    const qint32 id = db.AddTemplate(QStringLiteral("打印测试"), name,
                                     test_support::packLabelBytes(), QString(), true, false);
    ASSERT_GT(id, 0);
    QTemporaryDir dir;
    const QString tool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");
    const QString pdf = dir.filePath(QStringLiteral("db.pdf"));
    QByteArray out, err;
    const int code = test_support::run(
        tool, {"-o", pdf, QStringLiteral("db:%1").arg(id), "箱号=DB-0001"}, &out, &err);
    db.DeleteTemplate(id);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));

    EXPECT_EQ(test_support::run(tool, {"-o", pdf, QStringLiteral("db:%1").arg(id)}, &out, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("template %1 not found").arg(id).toUtf8()))
        << err.toStdString();
    EXPECT_EQ(test_support::run(tool, {"-o", pdf, "db:abc"}, &out, &err), 2);
    EXPECT_TRUE(err.contains("is not db:ID")) << err.toStdString();
}
