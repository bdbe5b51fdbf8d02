// Lays out a batch of labels and makes their output on every core, handing the results back in
// the order the labels came. Each worker thread has a Layout of its own: Qt keeps fonts and
// shaped glyphs per thread, so a label is laid out and painted on one thread.
#pragma once

#include "layout.h"

#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tessreport {

class LabelWorkers {
public:
    // A label as submitted: its number (from 0, in order), its values and where its output
    // goes (a file, say; the caller's to choose).
    struct Label {
        qint64 number = 0;
        Values values;
        QString output;
    };
    // What a worker does with a label laid out on its thread (paint it, read it back, write
    // it). It may throw: that is the label's error.
    using Work = std::function<void(const Page& page, const Label& label)>;
    // Called once on each worker thread, so what a Work keeps (a barcode reader, a buffer)
    // belongs to that thread. Must not throw.
    using MakeWork = std::function<Work()>;

    // How a label ended.
    struct Result {
        qint64 number = 0;
        QStringList missingFields; // of its page (Page::missingFields)
        std::exception_ptr error;  // what Layout::page() or the Work threw, else null
    };
    using Done = std::function<void(const Result&)>;

    // `threads` 0: one per core.
    LabelWorkers(const Template& t, LayoutOptions options, MakeWork make, Done done,
                 int threads = 0);
    // Drops the labels not yet started and waits for the ones in hand.
    ~LabelWorkers();
    LabelWorkers(const LabelWorkers&) = delete;
    LabelWorkers& operator=(const LabelWorkers&) = delete;

    // Hands one label to the workers. Waits while two labels a worker are in hand, so memory
    // does not grow with the batch. Calls `done`, on this thread, for each label that has
    // finished with every earlier one; what `done` throws comes out of here, and no later
    // label is started.
    void submit(Values values, QString output = QString());
    // Waits for every submitted label, calling `done` for each.
    void finish();
    int threads() const { return int(pool.size()); }

private:
    void run(const Template& t, LayoutOptions options);
    // Hands finished labels to `done` in order; waits until at most `inHand` remain.
    void deliver(qint64 inHand);

    MakeWork make;
    Done done;
    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable resultReady;
    std::deque<Label> queue;
    std::map<qint64, Result> results;
    qint64 submitted = 0;
    qint64 delivered = 0;
    bool stopping = false;
    std::vector<std::thread> pool;
};

} // namespace tessreport
