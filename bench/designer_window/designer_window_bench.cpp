// The designer window with a mill's data: 10,000 templates and 26,000 ERP batches (added to the
// sandbox for the run and removed afterwards), the real report component, in the order the
// program has it: the main window up and idle, then the designer opened from it.
//
// 1. Opening: the longest gap of the window's event loop (a 1 ms timer that notes how long it
//    waited) from the call until the batch list is there and painted, for a few openings. The
//    first one in the process is the one a user meets after the start; run the bench several
//    times for its median.
// 2. Memory: the window opened (with its batch list) and closed many times; every 10 cycles the
//    resident size, the bytes malloc has from the system (all arenas) and the bytes in use. In
//    use flat while the system bytes grow is fragmentation; in use growing is a leak.
//
// Needs the sandbox (scripts/sandbox-db start) and the TESSMARK_* settings; run under
// xvfb-run -a (or QT_QPA_PLATFORM=offscreen). Asserts nothing.
//   designer_window_bench [cycles=100] [batches=26000] [templates=10000] [openings=5]
#include "allocator.h"
#include "application.h"
#include "main_window.h"
#include "message_box.h"
#include "mill_rows.h"
#include "pack_label_designer.h"
#include "smart_db.h"
#include "warm_up.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace tessmark;

namespace {

// The heartbeat of the window's thread: the longest wait between two ticks of a 1 ms timer.
// Beside the wall-clock gap it notes the CPU time the thread spent in the longest stretch: on a
// machine shared with other work the wall clock also counts the time others had the cores, the
// thread's CPU time only the window's own work.
class Heartbeat {
public:
    Heartbeat() {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            longest_ = std::max(longest_, now - last_);
            longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        lastCpu_ = threadCpuNs();
        longestCpu_ = 0;
        beat_.start();
    }
    struct Gap {
        double wallMs;
        double cpuMs; // the window's thread's CPU time in its longest stretch between ticks
    };
    Gap stop() {
        beat_.stop();
        return {double(longest_) / 1e6, double(longestCpu_) / 1e6};
    }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestCpu_ = 0;
};

// Opens the window on the template from the main window, waits until it is prepared, its batch
// list is there and painted, then closes it.
void openAndClose(QWidget* main, qint32 id) {
    TfmPackLabelDesigner d(main);
    auto* poll = new QTimer(&d);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (!d.isPrepared() || d.isLoadingBatches())
            return;
        poll->stop();
        // One more turn of the loop paints the list, then the window goes.
        QTimer::singleShot(20, &d, [&] { d.done(QDialog::Rejected); });
    });
    poll->start();
    d.EditTemplate(id);
}

struct Memory {
    double rssKiB = 0;
    double systemKiB = 0; // what malloc holds from the system, every arena
    double inUseKiB = 0;  // of that, in use
};

double vmRssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

Memory memory() {
    Memory m;
    m.rssKiB = vmRssKiB();
#ifdef __GLIBC__
    // malloc_info's totals cover every arena (mallinfo2 only the main one).
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const QByteArray xml(text, qsizetype(size));
    std::free(text);
    // The totals follow the last </heap>.
    const QByteArray totals = xml.mid(xml.lastIndexOf("</heap>"));
    const auto attribute = [&](const QByteArray& tag) {
        const qsizetype at = totals.indexOf(tag);
        if (at < 0)
            return 0.0;
        const qsizetype sizeAt = totals.indexOf("size=\"", at) + 6;
        return totals.mid(sizeAt, totals.indexOf('"', sizeAt) - sizeAt).toDouble();
    };
    const double free = attribute("<total type=\"fast\"") + attribute("<total type=\"rest\"");
    const double mapped = attribute("<total type=\"mmap\"");
    const double system = attribute("<system type=\"current\"");
    m.systemKiB = (system + mapped) / 1024;
    m.inUseKiB = (system + mapped - free) / 1024;
#endif
    return m;
}

// The main window has its templates and has done what it does after the start; a user then
// takes a moment before opening the designer.
void waitUntilIdle(const TfmMain& window) {
    while (!window.isActivated() || !warm_up::done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void settle() {
    // Deferred deletions (the watcher of the batch query, the window's children) run now.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

qint32 storeBaseTemplate() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the base template is missing");
    TSmartDB db;
    return db.AddTemplate(QStringLiteral("bench-designer-window"),
                          QStringLiteral("bench-designer-window 基础模板"), f.readAll(),
                          QStringLiteral(""), true, false);
}

void removeBaseTemplate() {
    TSmartDB db;
    if (auto t = db.FindTemplateByName(QStringLiteral("bench-designer-window 基础模板")))
        db.DeleteTemplate(t->pt_id);
}

void benchOpening(QWidget* main, qint32 id, int openings) {
    std::printf("opening the window (edit of the base template), %d times\n", openings);
    std::vector<double> gaps;
    std::vector<double> cpus;
    Heartbeat heart;
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer t;
        t.start();
        heart.start();
        openAndClose(main, id);
        const Heartbeat::Gap gap = heart.stop();
        gaps.push_back(gap.wallMs);
        cpus.push_back(gap.cpuMs);
        std::printf("  opening %d: longest gap of the event loop %.1f ms, longest CPU stretch of "
                    "the window's thread %.1f ms (open and closed in %.0f ms)\n",
                    i + 1, gap.wallMs, gap.cpuMs, double(t.nsecsElapsed()) / 1e6);
        settle();
    }
    const auto summary = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %s: best %.1f ms, median %.1f ms, worst %.1f ms\n", what, v.front(),
                    v[v.size() / 2], v.back());
    };
    summary("longest gap", gaps);
    summary("longest CPU stretch", cpus);
    // The first opening pays what a process pays once (the plugin, fonts, icons); the others
    // are what every later opening costs.
    if (gaps.size() > 2) {
        summary("longest gap, openings after the first",
                std::vector<double>(gaps.begin() + 1, gaps.end()));
        summary("longest CPU stretch, openings after the first",
                std::vector<double>(cpus.begin() + 1, cpus.end()));
    }
    std::printf("\n");
}

void benchMemory(QWidget* main, qint32 id, int cycles) {
    std::printf("memory over %d open/close cycles (KiB)\n", cycles);
    std::printf("  %6s %10s %12s %10s\n", "cycle", "resident", "malloc-held", "in use");
    const auto print = [](int cycle, const Memory& m) {
        std::printf("  %6d %10.0f %12.0f %10.0f\n", cycle, m.rssKiB, m.systemKiB, m.inUseKiB);
    };
    // The first openings fill Qt's caches (fonts, styles, the plugin): measured after them.
    openAndClose(main, id);
    openAndClose(main, id);
    settle();
    const Memory first = memory();
    print(0, first);
    Memory last = first;
    for (int c = 1; c <= cycles; ++c) {
        openAndClose(main, id);
        settle();
        if (c % 10 == 0 || c == cycles) {
            last = memory();
            print(c, last);
        }
    }
    std::printf("  per cycle: resident %+.1f KiB, malloc-held %+.1f KiB, in use %+.1f KiB\n",
                (last.rssKiB - first.rssKiB) / cycles, (last.systemKiB - first.systemKiB) / cycles,
                (last.inUseKiB - first.inUseKiB) / cycles);
#ifdef __GLIBC__
    malloc_trim(0);
    const Memory trimmed = memory();
    std::printf("  after malloc_trim(0): resident %.0f, malloc-held %.0f, in use %.0f\n\n",
                trimmed.rssKiB, trimmed.systemKiB, trimmed.inUseKiB);
#endif
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    // The program's application object: its fonts and catalogs are part of what a window costs.
    TessmarkApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int batches = argc > 2 ? std::max(1, atoi(argv[2])) : 26000;
    const int templates = argc > 3 ? std::max(1, atoi(argv[3])) : 10000;
    const int openings = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    if (qEnvironmentVariableIsEmpty("TESSMARK_REPORT_COMPONENT")) {
        const QString plugin = QCoreApplication::applicationDirPath() + "/libtessreport.so";
        if (QFileInfo::exists(plugin))
            qputenv("TESSMARK_REPORT_COMPONENT", plugin.toUtf8());
    }
    message_box::setHandler([](const message_box::Request& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return message_box::Answer::Ok;
    });
    try {
        bench::Admin admin(settings::load());
        bench::removeRows(admin); // what an interrupted run left
        removeBaseTemplate();
        bench::addRows(admin, batches, templates);
        const qint32 id = storeBaseTemplate();
        std::printf("sandbox: %d ERP batches and %d templates added for the run\n\n", batches,
                    templates);
        try {
            QElapsedTimer started;
            started.start();
            TfmMain window({});
            window.show();
            waitUntilIdle(window);
            std::printf("main window up and idle after %.0f ms\n\n",
                        double(started.nsecsElapsed()) / 1e6);
            benchOpening(&window, id, openings);
            benchMemory(&window, id, cycles);
        } catch (...) {
            removeBaseTemplate();
            bench::removeRows(admin);
            throw;
        }
        removeBaseTemplate();
        bench::removeRows(admin);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "designer_window_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
