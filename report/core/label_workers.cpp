#include "label_workers.h"

namespace tessreport {

LabelWorkers::LabelWorkers(const Template& t, LayoutOptions options, MakeWork makeWork,
                           Done doneWith, int threads)
    : make(std::move(makeWork))
    , done(std::move(doneWith)) {
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    pool.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([this, t, options] { run(t, options); });
}

LabelWorkers::~LabelWorkers() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
    }
    workReady.notify_all();
    for (auto& th : pool)
        th.join();
}

void LabelWorkers::run(const Template& t, LayoutOptions options) {
    // Made here, on the thread that uses them.
    const Layout layout(t, options);
    const Work work = make();
    while (true) {
        Label label;
        {
            std::unique_lock lock(mutex);
            workReady.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            label = std::move(queue.front());
            queue.pop_front();
        }
        Result r;
        r.number = label.number;
        try {
            const Page page = layout.page(label.values);
            r.missingFields = page.missingFields;
            work(page, label);
        } catch (...) {
            r.error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            results.emplace(r.number, std::move(r));
        }
        resultReady.notify_all();
    }
}

void LabelWorkers::deliver(qint64 inHand) {
    while (true) {
        Result r;
        {
            std::unique_lock lock(mutex);
            resultReady.wait(lock, [&] {
                return submitted - delivered <= inHand || results.count(delivered) > 0;
            });
            const auto it = results.find(delivered);
            if (it == results.end())
                return; // few enough in hand, and the next one is not finished yet
            r = std::move(it->second);
            results.erase(it);
            ++delivered;
        }
        try {
            done(r);
        } catch (...) {
            std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
            workReady.notify_all();
            throw;
        }
    }
}

void LabelWorkers::submit(Values values, QString output) {
    deliver(2 * qint64(pool.size()) - 1);
    {
        std::lock_guard lock(mutex);
        queue.push_back(Label{submitted++, std::move(values), std::move(output)});
    }
    workReady.notify_one();
}

void LabelWorkers::finish() {
    deliver(0);
}

} // namespace tessreport
