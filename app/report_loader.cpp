// Finds libtessreport.so in the places the component can be installed and loads it as a Qt
// plugin. A failed search is not cached: an installation may have put the file in place since.
#include "report_loader.h"
#include "program_tr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>
#include <QPluginLoader>

namespace tessmark {

namespace report_loader {
namespace {

QMutex lock;
// The plugin stays loaded for the life of the process: a QPluginLoader going away unloads
// nothing, and its root object is not deleted with it.
IReportComponent* instance = nullptr;

QString executableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

struct Candidate {
    QString place; // how the place is described in the error
    QString file;  // empty when the place is not set
};

std::vector<Candidate> candidates() {
    std::vector<Candidate> list;
    const QString env = qEnvironmentVariable("TESSMARK_REPORT_COMPONENT");
    list.push_back({QStringLiteral("TESSMARK_REPORT_COMPONENT"), env});
    const QString name = QLatin1String(kPluginFileName);
    list.push_back({ProgramTr::tr("user component folder"), userComponentDir() + u'/' + name});
    list.push_back({ProgramTr::tr("system component folder"), systemComponentDir() + u'/' + name});
    list.push_back({ProgramTr::tr("program folder"), executableDir() + u'/' + name});
    return list;
}

} // namespace

QString userComponentDir() {
    // QStandardPaths' AppLocalDataLocation for "Brevant"/"Tessmark", worked out here so it is
    // right even before the application names are set.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Brevant/Tessmark/components");
}

QString systemComponentDir() {
    const QString dir = qEnvironmentVariable("TESSMARK_SYSTEM_COMPONENT_DIR");
    return dir.isEmpty() ? QStringLiteral("/usr/lib/tessmark") : dir;
}

QStringList searchPaths() {
    QStringList paths;
    for (const auto& c : candidates())
        if (!c.file.isEmpty())
            paths << c.file;
    return paths;
}

IReportComponent& component() {
    QMutexLocker guard(&lock);
    if (instance)
        return *instance;
    QStringList reasons;
    for (const auto& c : candidates()) {
        if (c.file.isEmpty()) {
            reasons << ProgramTr::tr("%1: not set").arg(c.place);
            continue;
        }
        const QString where = QStringLiteral("%1 (%2)").arg(c.file, c.place);
        if (!QFileInfo(c.file).isFile()) {
            reasons << ProgramTr::tr("%1: not found").arg(where);
            continue;
        }
        QPluginLoader loader(c.file);
        const QString iid = loader.metaData().value(QStringLiteral("IID")).toString();
        if (iid != QLatin1String(TessmarkReportComponent_iid)) {
            reasons << ProgramTr::tr("%1: not a Tessmark report component (%2)")
                           .arg(where, iid.isEmpty() ? loader.errorString()
                                                     : QStringLiteral("interface ") + iid);
            continue;
        }
        QObject* object = loader.instance();
        auto* component = qobject_cast<IReportComponent*>(object);
        if (!component) {
            reasons << ProgramTr::tr("%1: cannot load: %2")
                           .arg(where,
                                object ? ProgramTr::tr("wrong interface") : loader.errorString());
            continue;
        }
        instance = component;
        return *instance;
    }
    throw ReportComponentError(
        ProgramTr::tr(
            "The report component %1 is not installed or cannot be loaded. Searched:\n  %2")
            .arg(QLatin1String(kPluginFileName), reasons.join(QStringLiteral("\n  ")))
            .toStdString());
}

} // namespace report_loader

} // namespace tessmark
