// The main window's "按批号查找" box: a batch item typed in, the template production would print
// it with and why, by the same rule `tessmark-print --batch` follows (production/).
#pragma once

#include "template_resolver.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessmark {

class BatchLookup : public QWidget {
    Q_OBJECT
public:
    // resolve: reads the store and applies the rule (it may throw; the error is reported).
    // show: shows a template in the browser.
    BatchLookup(std::function<Resolution(const BatchItem&)> resolve,
                std::function<void(qint32)> show, QWidget* parent = nullptr);

    // What the box says for one answer, in Chinese.
    static QString describe(const Resolution& r);

    void lookUp();

private:
    std::function<Resolution(const BatchItem&)> resolve_;
    std::function<void(qint32)> show_;
    QLineEdit* edit_;
    QLabel* answer_;
    QPushButton* showButton_;
    qint32 found_ = 0;
};

} // namespace tessmark
