// The designer window's check lists at a mill's size: 全选, 反选 and 添加所选 on 30,000 items,
// each against the per-item way (sorting left on) in the same run. Run under xvfb-run or with
// QT_QPA_PLATFORM=offscreen; prints milliseconds, asserts nothing.
//   check_list_bench [items=30000]
#include "allocator.h"
#include "check_lists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessmark;

namespace {

// The reference, as the window did it before: every item changed on its own while the list
// keeps itself sorted; added items appended one by one, then one sort.
void perItemSetAll(QListWidget* list, Qt::CheckState state) {
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(state);
    list->viewport()->update();
}

void perItemToggleAll(QListWidget* list) {
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    list->viewport()->update();
}

QListWidgetItem* uncheckedItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

void perItemFill(QListWidget* list, const QStringList& items) {
    QSignalBlocker block(list);
    list->setUpdatesEnabled(false);
    list->clear();
    for (const QString& t : items)
        list->addItem(uncheckedItem(t));
    list->setUpdatesEnabled(true);
}

void perItemAdd(QListWidget* list, const QStringList& items) {
    QSet<QString> held;
    for (int i = 0; i < list->count(); ++i)
        held.insert(list->item(i)->text().toCaseFolded());
    QStringList added;
    for (const QString& t : items)
        if (!held.contains(t.toCaseFolded())) {
            held.insert(t.toCaseFolded());
            added << t;
        }
    QSignalBlocker block(list);
    list->setSortingEnabled(false);
    for (const QString& t : added)
        list->addItem(uncheckedItem(t));
    list->setSortingEnabled(true);
    list->sortItems(Qt::AscendingOrder);
}

// Batch items as the ERP query gives them (ordered by batch number, "S" before "Z"), which is
// close to, but not, the apply-to list's own order.
QStringList batchItems(int n) {
    QStringList r;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r << QStringLiteral("2%1%2%3-%4@%5")
                 .arg(3 + i / 10000)
                 .arg(QChar('A' + (i / 2000) % 5))
                 .arg(i % 2000, 4, 10, QLatin1Char('0'))
                 .arg(i % 3 ? QStringLiteral("40S") : QStringLiteral("40s"))
                 .arg(i % 2 ? QStringLiteral("Z") : QStringLiteral("S"));
    return r;
}

// A shown, sorted apply-to list holding items (as loaded from a stored template: in order).
std::unique_ptr<QListWidget> appliedList(const QStringList& items, bool old) {
    auto list = std::make_unique<QListWidget>();
    list->setUniformItemSizes(true);
    list->setSortingEnabled(true);
    list->resize(256, 400);
    list->show();
    QStringList sorted = items;
    sorted.sort();
    if (old)
        perItemFill(list.get(), sorted);
    else
        check_lists::fill(list.get(), sorted);
    QApplication::processEvents();
    return list;
}

// Best of three runs, each on a fresh list, including the repaint that follows.
double bestMs(const QStringList& items, bool old, const std::function<void(QListWidget*)>& op) {
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        auto list = appliedList(items, old);
        QElapsedTimer t;
        t.start();
        op(list.get());
        QApplication::processEvents();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    const QStringList items = batchItems(n);
    const QStringList half = items.mid(0, n / 2);
    std::printf("check lists, %d items (best of 3, ms)      per item   in bulk\n", n);
    const auto row = [&](const char* what, const QStringList& held,
                         const std::function<void(QListWidget*)>& old,
                         const std::function<void(QListWidget*)>& now) {
        std::printf("  %-34s %10.1f %9.1f\n", what, bestMs(held, true, old),
                    bestMs(held, false, now));
    };
    row(
        "全选 (check all)", items, [](QListWidget* l) { perItemSetAll(l, Qt::Checked); },
        [](QListWidget* l) { check_lists::setAll(l, Qt::Checked); });
    row(
        "反选 (toggle all)", items, [](QListWidget* l) { perItemToggleAll(l); },
        [](QListWidget* l) { check_lists::toggleAll(l); });
    row(
        "添加所选 into an empty list", {}, [&](QListWidget* l) { perItemAdd(l, items); },
        [&](QListWidget* l) { check_lists::addMissing(l, items); });
    row(
        "添加所选 into a half-full list", half, [&](QListWidget* l) { perItemAdd(l, items); },
        [&](QListWidget* l) { check_lists::addMissing(l, items); });
    row(
        "添加所选, all already there", items, [&](QListWidget* l) { perItemAdd(l, items); },
        [&](QListWidget* l) { check_lists::addMissing(l, items); });
    // After an addition into the middle, as a user goes on: add half, then check all.
    row(
        "添加所选 of a half, then 全选", half,
        [&](QListWidget* l) {
            perItemAdd(l, items);
            perItemSetAll(l, Qt::Checked);
        },
        [&](QListWidget* l) {
            check_lists::addMissing(l, items);
            check_lists::setAll(l, Qt::Checked);
        });
    return 0;
}
