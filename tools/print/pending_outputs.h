// Output files appear whole or not at all. They are written into a hidden folder of their own
// beside their final place (.tessmark-print.XXXXXX) and moved to their names when the whole run
// has succeeded; a failed or interrupted run removes that folder with what it holds, and any
// older file of an output's name stays as it was.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace tessreport::printers {
class SendWatch;
}

namespace tessmark {

class PendingOutputs {
public:
    PendingOutputs() = default;
    // Removes what was not committed.
    ~PendingOutputs();
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;

    // Creates a new empty temporary file for `finalPath` and returns its path, or an empty
    // string with *error set. One run writes into one folder.
    QString add(const QString& finalPath, QString* error);
    // Moves every temporary file to its final name: all of them, or none (on failure the ones
    // already moved are taken back and every older file of those names is as it was).
    bool commit(QString* error);
    // Removes every temporary file and the hidden folder.
    void discard();

    // Call first thing in main(), before any thread exists, so every thread inherits the
    // blocked signals: from then on SIGINT, SIGTERM and SIGHUP remove every pending file and end
    // the process with 128 + the signal's number, even while it waits for input.
    static void removeOnSignals();
    // From the last label's spooling to the end of the printer's send: a signal then says how
    // many labels the printer confirmed, and it gets nothing more. nullptr afterwards.
    static void watchSend(tessreport::printers::SendWatch* watch);
    // A long-running command (the print service) stops on its own terms: from now on each of
    // those signals calls `stop` on the watcher's thread instead of ending the process.
    static void onStopSignal(std::function<void(int sig, const char* name)> stop);
    static const char* signalName(int sig); // "SIGTERM"

private:
    struct File {
        QString temp;
        QString final;
    };
    QString folder; // the hidden one, once made
    std::vector<File> files;
};

} // namespace tessmark
