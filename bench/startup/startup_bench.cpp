// Start-up, measured from outside: the time from starting a process to its "shown" line, for
// the program (startup_probe: the main window with the first template's preview painted) and
// for a plain Qt window running the same queries (startup_floor), taking turns; then
// tessmark-print from process start to one label's file written, PDF and PNG.
// Needs the sandbox database and its settings (the settings file or the TESSMARK_* variables).
// Without DISPLAY the windows are drawn offscreen. Prints its figures; asserts nothing.
//   startup_bench [rounds=7]
#include "allocator.h"
#include "bench_values.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessmark;

namespace {

struct Figures {
    std::vector<double> ms;
    QString shown;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

QString binary(const char* name) {
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

// Milliseconds from start to the process's first line (a window) or its exit (a command).
double timeOnce(const QString& program, const QStringList& args, bool untilLine, QString* line) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        std::exit(1);
    }
    if (untilLine) {
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(30000);
        if (!p.canReadLine()) {
            std::fprintf(stderr, "%s never painted (exit %d)\n", qPrintable(program), p.exitCode());
            std::exit(1);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        *line = QString::fromUtf8(p.readLine()).trimmed();
        p.waitForFinished(10000);
        return ms;
    }
    p.waitForFinished(60000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed (exit %d)\n", qPrintable(program),
                     qPrintable(args.join(u' ')), p.exitCode());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    tuneAllocator();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    // Both windows connect with the workstation's settings; the floor reads them from here.
    const AppSettings s = settings::load();
    qputenv("TESSMARK_DB_HOST", s.dbHost.toUtf8());
    qputenv("TESSMARK_DB_PORT", QByteArray::number(s.dbPort));
    qputenv("TESSMARK_DB_USER", s.dbUser.toUtf8());
    qputenv("TESSMARK_DB_PASSWORD", s.dbPassword.toUtf8());
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY")) {
        platform = QStringLiteral("offscreen");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::printf("platform: %s; rounds: %d (one warm-up each first, who starts alternates)\n",
                platform.isEmpty() ? "xcb" : qPrintable(platform), rounds);

    const QString probe = binary("startup_probe"), floor = binary("startup_floor");
    Figures ours, bare;
    QString line;
    timeOnce(probe, {}, true, &line); // a first start seeds an empty store
    timeOnce(floor, {}, true, &line);
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            Figures& f = (side + r) % 2 == 0 ? ours : bare;
            f.ms.push_back(timeOnce(&f == &ours ? probe : floor, {}, true, &f.shown));
        }
    }
    std::printf("\nstart to first preview painted    best ms  median ms   (%s)\n",
                qPrintable(ours.shown));
    std::printf("  tessmark main window           %8.1f  %9.1f\n", ours.best(), ours.median());
    std::printf("  plain Qt window, same queries  %8.1f  %9.1f\n", bare.best(), bare.median());
    std::printf("  ours/bare                      %8.2f  %9.2f   (goal <= 1.5)\n",
                ours.best() / bare.best(), ours.median() / bare.median());

    // One label from the command line, process start to the file written.
    QTemporaryDir out;
    QStringList values;
    const auto v = bench::valuesFor(1);
    for (auto it = v.begin(); it != v.end(); ++it)
        values << it.key() + u'=' + it.value();
    const QString print = binary("tessmark-print");
    std::printf("\ntessmark-print, one label         best ms  median ms\n");
    for (const char* ext : {"pdf", "png"}) {
        Figures f;
        const QString file = out.filePath(QStringLiteral("label.") + QLatin1String(ext));
        const QStringList args =
            QStringList{QStringLiteral(PACK_LABEL_PATH), QStringLiteral("-o"), file} + values;
        timeOnce(print, args, false, nullptr);
        for (int r = 0; r < rounds; ++r)
            f.ms.push_back(timeOnce(print, args, false, nullptr));
        if (!QFileInfo(file).size()) {
            std::fprintf(stderr, "tessmark-print wrote no %s\n", ext);
            return 1;
        }
        std::printf("  %s                            %8.1f  %9.1f\n", ext, f.best(), f.median());
    }
    const QStringList version{QStringLiteral("--version")};
    Figures bareCommand;
    for (int r = 0; r < rounds; ++r)
        bareCommand.ms.push_back(timeOnce(print, version, false, nullptr));
    std::printf("  --version (libraries only)     %8.1f  %9.1f\n", bareCommand.best(),
                bareCommand.median());
    return 0;
}
