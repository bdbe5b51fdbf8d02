// A printer's own thread for the print service, and how a job's outcome reaches the journal.
#pragma once

#include "print_job.h"
#include "printers/printer_link.h"
#include "settings.h"
#include "smart_db.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tessmark {

// An outcome the journal cannot take leaves the labels without one: no resume prints them
// again, the safe side. Said on stderr: the request's answer is the printer's. False when it
// was not written (the connection is to be opened again).
bool recordOutcome(PrintJob& job, const std::function<void(PrintJob&)>& write);

// A printer's own thread: its link's connections are opened, written and waited on there, one
// task after the other as they came, while the service's thread makes the next label. Gone,
// it has finished every task given to it.
class PrinterQueue {
public:
    using Task = std::function<void(tessreport::printers::PrinterLink&)>;
    PrinterQueue(const tessreport::printers::PrinterProfile& p,
                 const tessreport::printers::LinkTimeouts& t, const AppSettings& settings)
        : link(p, t)
        , settings(settings)
        , thread([this] { run(); }) {}
    ~PrinterQueue() {
        {
            std::lock_guard lock(m);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }
    PrinterQueue(const PrinterQueue&) = delete;
    PrinterQueue& operator=(const PrinterQueue&) = delete;

    // Set once: safe from the service's thread.
    const tessreport::printers::PrinterProfile& profile() const { return link.profile(); }
    void post(Task task) {
        {
            std::lock_guard lock(m);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    // On the printer's thread: writes a job's outcome through this thread's own connection.
    void record(PrintJob& job, const std::function<void(PrintJob&)>& write) {
        const bool written = recordOutcome(job, [&](PrintJob& j) {
            if (!journal)
                journal = std::make_unique<TSmartDB>(settings);
            j.useConnection(*journal);
            write(j);
        });
        if (!written)
            journal.reset(); // opened again by the next outcome
    }

private:
    void run() {
        while (true) {
            Task task;
            {
                std::unique_lock lock(m);
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    break;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task(link);
        }
        journal.reset(); // a connection is closed on the thread that opened it
    }

    tessreport::printers::PrinterLink link;
    const AppSettings& settings;
    std::unique_ptr<TSmartDB> journal; // the printer thread's own, opened at its first outcome
    std::mutex m;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread thread; // last: started when the rest is ready
};

} // namespace tessmark
