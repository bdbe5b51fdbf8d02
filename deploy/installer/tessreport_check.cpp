// Installed with the report component: answers whether a plugin file is the report component
// and loads on this machine. Exit code 0 when it does.
#include "report_engine.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPluginLoader>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tessreport-check PLUGIN_FILE\n");
        return 2;
    }
    QPluginLoader loader(args[1]);
    const QString iid = loader.metaData().value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(TessmarkReportComponent_iid)) {
        std::fprintf(stderr, "tessreport-check: %s is not the report component (%s)\n",
                     qPrintable(args[1]), qPrintable(iid.isEmpty() ? loader.errorString() : iid));
        return 1;
    }
    if (!loader.instance()) {
        std::fprintf(stderr, "tessreport-check: %s does not load: %s\n", qPrintable(args[1]),
                     qPrintable(loader.errorString()));
        return 1;
    }
    return 0;
}
