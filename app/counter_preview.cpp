#include "counter_preview.h"

#include "numbering.h"
#include "settings.h"
#include "smart_db.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace tessmark {

CounterPreview::CounterPreview(std::function<QString()> item, QObject* parent)
    : QObject(parent)
    , batchItem(std::move(item)) {}

void CounterPreview::PreviewCounter(const CounterSpec& wanted,
                                    std::function<void(bool, const QString&)> done) {
    const bool sscc = wanted.ssccExtension >= 0;
    std::optional<BatchItem> item;
    QString itemText;
    if (wanted.perBatch && !sscc) {
        itemText = batchItem ? batchItem() : QString();
        if (itemText.isEmpty()) {
            done(false, tr("按批号计数：每个批号各自编号；在适用批号中加入批号后可预览"));
            return;
        }
        try {
            item = parseBatchItem(itemText);
        } catch (const ProductionError& e) {
            done(false, e.text().chinese);
            return;
        }
    }
    using Answer = std::pair<bool, QString>;
    auto* watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done, itemText] {
        const Answer a = watcher->result();
        watcher->deleteLater();
        done(a.first, a.first && !itemText.isEmpty() ? tr("%1（批号 %2）").arg(a.second, itemText)
                                                     : a.second);
    });
    const CounterDefinition counter{wanted.name, wanted.prefix, wanted.width, wanted.perBatch};
    const std::optional<int> extension =
        sscc ? std::optional<int>(wanted.ssccExtension) : std::nullopt;
    // The connection is made, used and dropped on the worker thread.
    watcher->setFuture(QtConcurrent::run([s = settings::load(), counter, extension, item] {
        try {
            TSmartDB db(s);
            return Answer(true,
                          previewCounterValue(db, counter, extension, item, s.gs1CompanyPrefix));
        } catch (const ProductionError& e) {
            return Answer(false, e.text().chinese);
        } catch (const DbError& e) {
            return Answer(false, tr("无法读取计数器：%1").arg(e.message()));
        }
    }));
}

} // namespace tessmark
