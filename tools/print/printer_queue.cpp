/*
 * Runs one journal write for a job and turns any std::exception it throws into a stderr line
 * naming the job's id. It returns whether the write finished.
 */
#include "printer_queue.h"

#include <cstdio>

namespace tessmark {

bool recordOutcome(PrintJob& job, const std::function<void(PrintJob&)>& write) {
    try {
        write(job);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "tessmark-print: the print journal could not record the outcome of job "
                     "%lld: %s\n",
                     (long long)job.id(), e.what());
        return false;
    }
}

} // namespace tessmark
