#include "warm_up.h"

#include <QFontDatabase>
#include <QThreadPool>
#include <atomic>

namespace tessmark::warm_up {

namespace {
std::atomic<bool> started = false;
std::atomic<bool> finished = false;
} // namespace

void start() {
    if (started.exchange(true))
        return;
    // The designer's font boxes list every installed family; the font database's first answer
    // to that reads each family's details (tens of milliseconds with a CJK font set). It
    // answers on any thread and keeps what it read for the process.
    QThreadPool::globalInstance()->start([] {
        QFontDatabase::families();
        finished = true;
    });
}

bool done() {
    return finished;
}

} // namespace tessmark::warm_up
