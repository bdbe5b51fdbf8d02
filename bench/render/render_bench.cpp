// Renders N carton labels of the base template, each with its own values, into one PDF and
// prints labels per second and peak memory; then the same label through gLabels' batch tool.
//
//   render_bench [--counts 1000,10000,50000] [--glabels 500,1000] [--keep DIR]
//
// Every run is a child process, so each peak (max RSS from wait4) belongs to one run only.
#include "allocator.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/template_format.h"
#include "glabels_export.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tessreport;

namespace {

Template loadPackLabel() {
    QFile f(QStringLiteral(PACK_LABEL_PATH));
    Template t;
    QString error;
    if (!f.open(QIODevice::ReadOnly) || !format::readUtf8(f.readAll(), t, &error)) {
        std::fprintf(stderr, "render_bench: cannot read %s: %s\n", PACK_LABEL_PATH,
                     qUtf8Printable(error));
        std::exit(2);
    }
    return t;
}

// Label i's raw values: every label differs.
Values valuesFor(int i) {
    const int net = 20000 + (i * 7919) % 9000; // grams
    const QString body = QStringLiteral("K%1").arg(2300 + (i / 1000) % 100);
    const QString ext = QStringLiteral("%1%2").arg(QChar(u'A' + i % 26)).arg(i % 10);
    return {{QStringLiteral("批号主体"), body},
            {QStringLiteral("批号扩展码"), ext},
            {QStringLiteral("完整批号"), body + u'-' + ext},
            {QStringLiteral("捻向"), i % 2 ? QStringLiteral("S") : QStringLiteral("Z")},
            {QStringLiteral("箱号"),
             QStringLiteral("%1%2-%3").arg(body, ext).arg(i, 6, 10, QChar(u'0'))},
            {QStringLiteral("筒数"), QString::number(12 + i % 24)},
            {QStringLiteral("净重"),
             QStringLiteral("%1.%2").arg(net / 1000).arg(net % 1000, 3, 10, QChar(u'0'))},
            {QStringLiteral("毛重"),
             QStringLiteral("%1.%2").arg(net / 1000 + 1).arg(net % 1000, 3, 10, QChar(u'0'))},
            {QStringLiteral("生产日期"), QDate(2023, 1, 1).addDays(i % 365).toString(Qt::ISODate)}};
}

int child(int n, const QString& pdfPath) {
    const Template t = loadPackLabel();
    QElapsedTimer timer;
    timer.start();
    const Layout layout(t, LayoutOptions{600});
    PdfOutput pdf(pdfPath);
    QString error;
    for (int i = 1; i <= n; ++i)
        if (!pdf.addPage(layout.page(valuesFor(i)), &error)) {
            std::fprintf(stderr, "render_bench: %s\n", qUtf8Printable(error));
            return 1;
        }
    if (!pdf.finish(&error)) {
        std::fprintf(stderr, "render_bench: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("%.6f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}

struct RunResult {
    bool ok = false;
    double wall = 0;      // whole process, seconds
    double rendering = 0; // our own figure from inside the child (0 for gLabels)
    long peakKb = 0;
    double cpu = 0; // user + system seconds: steadier than wall time on a busy machine
};

RunResult runChild(const std::vector<std::string>& args, bool readSeconds) {
    RunResult r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return r;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        if (!readSeconds) { // keep gLabels' chatter out of the table
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    std::string out;
    char buf[256];
    for (ssize_t k; (k = read(pipeFd[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(k));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wall = timer.nsecsElapsed() / 1e9;
    r.peakKb = usage.ru_maxrss;
    r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (readSeconds)
        r.rendering = std::atof(out.c_str());
    return r;
}

QList<int> counts(const QStringList& args, const QString& option, QList<int> fallback) {
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    QList<int> list;
    for (const QString& s : args[at + 1].split(u',', Qt::SkipEmptyParts))
        if (s.toInt() > 0)
            list << s.toInt();
    return list;
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--child")
        return child(args[2].toInt(), args[3]);

    QTemporaryDir tmp;
    QString dir = tmp.path();
    if (const qsizetype k = args.indexOf(QStringLiteral("--keep")); k >= 0 && k + 1 < args.size()) {
        dir = args[k + 1];
        QDir().mkpath(dir);
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    std::printf("tessmark renderer: base template, one PDF, every label with its own values\n");
    std::printf("%10s %12s %12s %10s %14s %12s\n", "labels", "render s", "process s", "cpu s",
                "labels/s", "peak MiB");
    double oursAt1000 = 0;
    for (int n : counts(args, QStringLiteral("--counts"), {1000, 10000, 50000})) {
        const QString pdf = dir + QStringLiteral("/tessmark-%1.pdf").arg(n);
        const RunResult r = runChild({self, "--child", std::to_string(n), pdf.toStdString()}, true);
        if (!r.ok) {
            std::printf("%10d  failed\n", n);
            continue;
        }
        std::printf("%10d %12.3f %12.3f %10.3f %14.0f %12.1f\n", n, r.rendering, r.wall, r.cpu,
                    n / r.wall, r.peakKb / 1024.0);
        if (n == 1000)
            oursAt1000 = n / r.wall;
        std::fflush(stdout);
    }

    const QString glabels = QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
    if (glabels.isEmpty()) {
        std::printf("\nglabels-3-batch not found (Debian package glabels): no comparison\n");
        return 0;
    }
    const Template t = loadPackLabel();
    std::printf("\ngLabels %s: the same label, CSV merge, one PDF\n", "3 (glabels-3-batch)");
    std::printf("%10s %12s %10s %14s %12s\n", "labels", "process s", "cpu s", "labels/s",
                "peak MiB");
    double glabelsAt1000 = 0;
    for (int n : counts(args, QStringLiteral("--glabels"), {500, 1000})) {
        const QString csv = dir + QStringLiteral("/glabels-%1.csv").arg(n);
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        QStringList names;
        for (const auto& p : t.parameters)
            names << p.name;
        f.write(names.join(u',').toUtf8() + '\n');
        for (int i = 1; i <= n; ++i) {
            const Values v = valuesFor(i);
            QStringList row;
            for (const auto& p : t.parameters)
                row << formatValue(p, v.value(p.name)).replace(u',', QString());
            f.write(row.join(u',').toUtf8() + '\n');
        }
        f.close();
        const QString doc = dir + QStringLiteral("/glabels-%1.glabels").arg(n);
        QFile d(doc);
        if (!d.open(QIODevice::WriteOnly))
            return 2;
        d.write(bench::glabelsDocument(t, csv));
        d.close();
        const QString pdf = dir + QStringLiteral("/glabels-%1.pdf").arg(n);
        const RunResult r =
            runChild({glabels.toStdString(), "-o", pdf.toStdString(), doc.toStdString()}, false);
        if (!r.ok) {
            std::printf("%10d  failed\n", n);
            continue;
        }
        std::printf("%10d %12.3f %10.3f %14.0f %12.1f\n", n, r.wall, r.cpu, n / r.wall,
                    r.peakKb / 1024.0);
        if (n == 1000)
            glabelsAt1000 = n / r.wall;
        std::fflush(stdout);
    }
    if (oursAt1000 > 0 && glabelsAt1000 > 0)
        std::printf("\nat 1,000 labels: %.1fx gLabels' throughput\n", oursAt1000 / glabelsAt1000);
    return 0;
}
