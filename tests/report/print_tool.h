// Runs tessmark-print in a fresh folder, as production software does, and reads what it left.
#pragma once

#include "support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace print_test {

inline const QString kTool = QStringLiteral(TESSMARK_BINARY_DIR "/bin/tessmark-print");

inline const QByteArray kHeader =
    "批号主体,批号扩展码,完整批号,捻向,箱号,筒数,净重,毛重,生产日期\n";

inline QByteArray csvRow(int i, const char* net = "23.525") {
    return QStringLiteral("K2309,A1,K2309-A1,Z,K2309A1-%1,24,%2,25.1,2023-09-04\n")
        .arg(i, 6, 10, QChar(u'0'))
        .arg(QLatin1String(net))
        .toUtf8();
}

// Every value of the base template but the carton number.
inline QStringList baseValues() {
    return {"净重=23.525",    "毛重=25",       "筒数=24",           "生产日期=2023-09-04",
            "批号主体=K2309", "批号扩展码=A1", "完整批号=K2309-A1", "捻向=Z"};
}

// The base template as JSON, to build variants of.
inline QJsonObject baseTemplate() {
    QByteArray bytes = test_support::packLabelBytes();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QJsonDocument::fromJson(bytes).object();
}

inline QByteArray withObject(const QJsonObject& object) {
    QJsonObject t = baseTemplate();
    QJsonArray objects = t.value("objects").toArray();
    objects.append(object);
    t.insert("objects", objects);
    return QJsonDocument(t).toJson();
}

inline QJsonObject barcodeObject(const QString& name, const char* symbology, const QString& data,
                                 double width, double height) {
    return {{"kind", "barcode"}, {"name", name},    {"symbology", symbology},
            {"data", data},      {"x", 2},          {"y", 2},
            {"width", width},    {"height", height}};
}

class PrintTool : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        inputs << name;
        return path(name);
    }
    int print(const QStringList& args, const QProcessEnvironment& env = {}) {
        out.clear();
        err.clear();
        if (env.isEmpty())
            return test_support::run(kTool, args, &out, &err);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kTool, args);
        if (!p.waitForStarted(10000))
            return -1;
        p.waitForFinished(120000);
        out = p.readAllStandardOutput();
        err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    int pdfPages(const QString& pdf) {
        QByteArray info;
        if (test_support::run(QStringLiteral("pdfinfo"), {pdf}, &info) != 0)
            return -1;
        const auto m = QRegularExpression("Pages: +(\\d+)").match(QString::fromUtf8(info));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString error() const { return QString::fromUtf8(err); }
    // What is in the folder besides what the test put there (outputs, temporary folders).
    QStringList leftBehind() const {
        QStringList names =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const auto& in : inputs)
            names.removeAll(in);
        return names;
    }
    // Files of a run under way, in its hidden folder beside the outputs.
    qsizetype pendingFiles() const {
        qsizetype n = 0;
        for (const auto& folder :
             QDir(dir.path()).entryList({".tessmark-print.*"}, QDir::Dirs | QDir::Hidden))
            n += QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden).size();
        return n;
    }

    QTemporaryDir dir;
    mutable QStringList inputs;
    QByteArray out, err;
};

} // namespace print_test
