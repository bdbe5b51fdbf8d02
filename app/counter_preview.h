// The designer's preview of a counter-bound parameter: the value the next print job would take,
// read from the template database off the window's thread, never taking the number.
#pragma once

#include "report_engine.h"

#include <QObject>
#include <functional>

namespace tessmark {

class CounterPreview : public QObject, public ICounterPreview {
    Q_OBJECT
public:
    // batchItem: the batch item a per-batch counter is previewed for ("K2309-A1@Z"), empty when
    // there is none.
    explicit CounterPreview(std::function<QString()> batchItem, QObject* parent = nullptr);

    void PreviewCounter(const CounterSpec& wanted,
                        std::function<void(bool ok, const QString& text)> done) override;

private:
    std::function<QString()> batchItem;
};

} // namespace tessmark
