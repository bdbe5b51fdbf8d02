/*
 * Rebuilds a journaled label for the journal windows and sets up its reprint. labelAsPrinted gets
 * the recorded template text and values through planReprint and writes each value into its
 * parameter's sample. The other functions list printer profiles, locate tessmark-print beside the
 * program, and build its reprint arguments and a Chinese-message environment.
 */
#include "journal_label.h"

#include "print_job.h"
#include "printers/profile_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessmark {

QByteArray labelAsPrinted(PrintJournal& journal, qint64 job, int label) {
    const Replay r = planReprint(journal, job, label);
    QByteArray text = r.templateText;
    // A leading UTF-8 byte order mark is dropped, so a template stored with one still parses as
    // JSON.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QJsonParseError e;
    QJsonDocument doc = QJsonDocument::fromJson(text, &e);
    if (!doc.isObject())
        throw ProductionError({QStringLiteral("job %1: the template it printed does not read as "
                                              "a JSON object (%2)")
                                   .arg(job)
                                   .arg(e.errorString()),
                               QStringLiteral("任务 %1：打印时的模板内容不是 JSON 对象（%2）")
                                   .arg(job)
                                   .arg(e.errorString())});
    // The values come from the first label of the replay plan planReprint builds for this job and
    // label.
    const tessreport::Values& values = r.labels.front().values;
    QJsonObject root = doc.object();
    QJsonArray parameters = root.value(QStringLiteral("parameters")).toArray();
    // On a non-const QJsonArray, auto deduces QJsonValueRef, so assigning p writes the changed
    // object back into the array.
    for (auto p : parameters) {
        QJsonObject o = p.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        // A parameter the label had no value for printed empty: so is it shown.
        o.insert(QStringLiteral("sample"), values.value(name));
        p = o;
    }
    // The array was taken out of root by value, so the edited copy must be put back.
    root.insert(QStringLiteral("parameters"), parameters);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QStringList printerProfileNames() {
    QStringList names;
    for (const auto& p : tessreport::printers::loadProfiles())
        names << p.name;
    return names;
}

QString printToolPath(const QString& programDir) {
    const QFileInfo tool(QDir(programDir).filePath(QStringLiteral("tessmark-print")));
    // The path is absolute, and it is returned only for a regular executable file. A directory or
    // a non-executable file gives an empty string.
    return tool.isFile() && tool.isExecutable() ? tool.absoluteFilePath() : QString();
}

QStringList reprintArguments(qint64 job, int label, const QString& profile) {
    // Job 42, label 3 and profile "line1" give --reprint 42:3 --profile line1.
    return {QStringLiteral("--reprint"), QStringLiteral("%1:%2").arg(job).arg(label),
            QStringLiteral("--profile"), profile};
}

QProcessEnvironment chineseToolEnvironment(QProcessEnvironment env) {
    // tessmark-print takes its language from the first of LC_ALL, LC_MESSAGES and LANG; LC_ALL
    // goes (its character set stays, as LC_CTYPE) so LC_MESSAGES can speak.
    if (env.contains(QStringLiteral("LC_ALL"))) {
        // An LC_CTYPE that is already set is kept as it is.
        if (!env.contains(QStringLiteral("LC_CTYPE")))
            env.insert(QStringLiteral("LC_CTYPE"), env.value(QStringLiteral("LC_ALL")));
        env.remove(QStringLiteral("LC_ALL"));
    }
    // This overrides any LC_MESSAGES the caller had set.
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("zh_CN.UTF-8"));
    return env;
}

} // namespace tessmark
