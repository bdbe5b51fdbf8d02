// Tessmark: the label-template designer of the mill.
#include "application.h"
#include "command_line.h"
#include "main_window.h"
#include "simple_install.h"
#include "upgrade.h"

int main(int argc, char** argv) {
    captureArguments(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));
    TessmarkApplication app(argc, argv);
    perUserDataFolder(); // created with its parents at every start

    const QStringList args = programArguments();
    if (hasOption(args, QStringLiteral("u")) && args.size() - 1 > 1) {
        RunUpgrade();
        return 0;
    }
    TfmMain window(args);
    window.show();
    return app.exec();
}
