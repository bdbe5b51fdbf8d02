// Renders N carton labels of the base template, each with its own values, into one PDF, side by
// side with the floor (render_floor: Qt alone writing the same label), and prints both runs'
// times, CPU time, peak memory and ours/floor throughput. Then PNG files at 203 and 300 dpi,
// the way they were first written (RGB, one label after the other) and now (1 bit a dot, on
// every core); then the same label through gLabels' batch tool.
//
//   render_bench [--counts 1000,10000,50000] [--rounds 1] [--png 300] [--glabels 500,1000]
//                [--keep DIR]
//
// Every run is a child process, so each peak (max RSS from wait4) belongs to one run only.
// Ours and the floor take turns; with --rounds R each figure is the best of R runs.
#include "allocator.h"
#include "bench_values.h"
#include "core/label_workers.h"
#include "core/layout.h"
#include "core/raster.h"
#include "core/render.h"
#include "core/template_format.h"
#include "glabels_export.h"
#include "pack_label.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

Values valuesFor(int i) {
    return bench::valuesFor(i);
}

int child(int n, const QString& pdfPath) {
    const Template t = bench::loadPackLabel("render_bench");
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

// n PNG files at dpi into dir: "before" as the first version wrote them (RGB, one thread), or
// "now" as tessmark-print does (the fewest bits a dot, on every core).
int pngChild(bool now, double dpi, int n, const QString& dir) {
    const Template t = bench::loadPackLabel("render_bench");
    QElapsedTimer timer;
    timer.start();
    const auto path = [&](qint64 i) {
        return dir + QStringLiteral("/label-%1.png").arg(i, 5, 10, QChar(u'0'));
    };
    if (!now) {
        const Layout layout(t, LayoutOptions{dpi});
        for (int i = 1; i <= n; ++i)
            if (!renderImage(layout.page(valuesFor(i)), dpi).save(path(i), "PNG"))
                return 1;
    } else {
        bool failed = false;
        LabelWorkers workers(
            t, LayoutOptions{dpi},
            [&]() -> LabelWorkers::Work {
                return [dpi](const Page& page, const LabelWorkers::Label& label) {
                    if (!savePng(page, dpi, label.output))
                        throw std::runtime_error("cannot write");
                };
            },
            [&](const LabelWorkers::Result& r) { failed = failed || r.error; });
        for (int i = 1; i <= n; ++i)
            workers.submit(valuesFor(i), path(i));
        workers.finish();
        if (failed)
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
    if (args.size() == 6 && args[1] == u"--png-child")
        return pngChild(args[2] == u"now", args[3].toDouble(), args[4].toInt(), args[5]);

    QTemporaryDir tmp;
    QString dir = tmp.path();
    if (const qsizetype k = args.indexOf(QStringLiteral("--keep")); k >= 0 && k + 1 < args.size()) {
        dir = args[k + 1];
        QDir().mkpath(dir);
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const int rounds = std::max(1, int(counts(args, QStringLiteral("--rounds"), {1}).value(0)));
    const auto best = [](RunResult a, const RunResult& b) {
        if (!a.ok)
            return b;
        a.wall = std::min(a.wall, b.wall);
        a.cpu = std::min(a.cpu, b.cpu);
        a.rendering = std::min(a.rendering, b.rendering);
        a.peakKb = std::max(a.peakKb, b.peakKb);
        return a;
    };

    std::printf("PDF: base template, one file, every label with its own values; the floor is Qt "
                "alone writing the same label (render_floor)\n");
    std::printf("%8s %10s %10s %10s %10s %10s %10s %9s %9s\n", "labels", "ours s", "floor s",
                "ours cpu", "floor cpu", "wall o/f", "cpu o/f", "ours MiB", "floor MiB");
    double oursAt1000 = 0;
    for (int n : counts(args, QStringLiteral("--counts"), {1000, 10000, 50000})) {
        const QString pdf = dir + QStringLiteral("/tessmark-%1.pdf").arg(n);
        const QString floorPdf = dir + QStringLiteral("/floor-%1.pdf").arg(n);
        RunResult ours, floor;
        for (int r = 0; r < rounds; ++r) {
            ours =
                best(ours, runChild({self, "--child", std::to_string(n), pdf.toStdString()}, true));
            floor = best(floor, runChild({RENDER_FLOOR_PATH, std::to_string(n),
                                          floorPdf.toStdString(), PACK_LABEL_PATH},
                                         true));
        }
        if (!ours.ok || !floor.ok) {
            std::printf("%8d  failed (%s)\n", n, ours.ok ? "floor" : "ours");
            continue;
        }
        // Throughput ratios: the floor's time over ours (1.0 = as fast as the floor).
        std::printf("%8d %10.3f %10.3f %10.3f %10.3f %10.2f %10.2f %9.1f %9.1f\n", n, ours.wall,
                    floor.wall, ours.cpu, floor.cpu, floor.wall / ours.wall, floor.cpu / ours.cpu,
                    ours.peakKb / 1024.0, floor.peakKb / 1024.0);
        if (n == 1000)
            oursAt1000 = n / ours.wall;
        std::fflush(stdout);
    }

    const int pngLabels = counts(args, QStringLiteral("--png"), {300}).value(0);
    if (pngLabels > 0) {
        std::printf("\nPNG: %d files of the base template; before = RGB, one label after the "
                    "other; now = 1 bit a dot on every core\n",
                    pngLabels);
        std::printf("%8s %14s %14s %10s %12s %12s\n", "dpi", "before lbl/s", "now lbl/s",
                    "now/before", "before KiB", "now KiB");
        for (const double dpi : {203.0, 300.0}) {
            RunResult before, now;
            qint64 bytes[2] = {0, 0};
            for (int r = 0; r < rounds; ++r)
                for (const bool isNow : {false, true}) {
                    const QString out =
                        dir + QStringLiteral("/png-%1-%2").arg(isNow ? "now" : "before").arg(dpi);
                    QDir(out).removeRecursively();
                    QDir().mkpath(out);
                    const RunResult res = runChild({self, "--png-child", isNow ? "now" : "before",
                                                    std::to_string(dpi), std::to_string(pngLabels),
                                                    out.toStdString()},
                                                   true);
                    (isNow ? now : before) = best(isNow ? now : before, res);
                    QFileInfo first(out + QStringLiteral("/label-00001.png"));
                    bytes[isNow] = first.size();
                }
            if (!before.ok || !now.ok) {
                std::printf("%8.0f  failed\n", dpi);
                continue;
            }
            std::printf("%8.0f %14.0f %14.0f %9.1fx %12.1f %12.1f\n", dpi,
                        pngLabels / before.rendering, pngLabels / now.rendering,
                        before.rendering / now.rendering, bytes[0] / 1024.0, bytes[1] / 1024.0);
            std::fflush(stdout);
        }
    }

    if (!args.contains(QStringLiteral("--glabels")))
        return 0;
    const QString glabels = QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
    if (glabels.isEmpty()) {
        std::printf("\nglabels-3-batch not found (Debian package glabels): no comparison\n");
        return 0;
    }
    const Template t = bench::loadPackLabel("render_bench");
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
