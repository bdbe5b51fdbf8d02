// Tessmark: the label-template designer of the mill.
#include "allocator.h"
#include "application.h"
#include "build_info.h"
#include "command_line.h"
#include "main_window.h"
#include "settings.h"
#include "simple_install.h"
#include "upgrade.h"

#include <cstdio>

namespace tessmark {

namespace {

QString versionLine() {
    return QStringLiteral("Tessmark %1 [%2版，构建时间 %3]")
        .arg(QStringLiteral(TESSMARK_VERSION), QLatin1String(BuildTarget),
             QLatin1String(BuildTime));
}

QString helpText() {
    return versionLine() + QStringLiteral(R"(
成品包装外标签的模板设计程序。

用法：tessmark [--admin]
      tessmark --help | --version

选项（以一个或两个减号开头，区分大小写）：
  --admin     显示管理员命令（上传新版本、上传报表控件），可以修改和删除固定模板
  --help, -h  显示这段说明，然后退出
  --version   显示版本和构建时间（UTC），然后退出

连接设置（数据库和文件服务器的地址、端口、用户、密码）保存在
  %1
也可以在程序设置菜单的“连接设置…”里修改；环境变量 TESSMARK_DB_HOST 等优先于文件。
)")
                               .arg(settings::filePath());
}

} // namespace

} // namespace tessmark

int main(int argc, char** argv) {
    using namespace tessmark;
    tessmark::tuneAllocator();
    captureArguments(argc, argv);
    const QStringList args = programArguments();
    const bool upgrade = hasOption(args, QStringLiteral("u")) && args.size() - 1 > 1;
    // Answered on the terminal before anything needs a display.
    if (!upgrade &&
        (hasOption(args, QStringLiteral("help")) || hasOption(args, QStringLiteral("h")))) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (!upgrade && hasOption(args, QStringLiteral("version"))) {
        std::fputs((versionLine() + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }

    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));
    TessmarkApplication app(argc, argv);
    perUserDataFolder(); // created with its parents at every start

    if (upgrade) {
        RunUpgrade();
        return 0;
    }
    TfmMain window(programArguments());
    window.show();
    return app.exec();
}
