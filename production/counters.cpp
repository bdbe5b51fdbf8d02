#include "counters.h"

#include <stdexcept>

namespace tessmark {

namespace {

QString scopeOf(const CounterDefinition& counter, const std::optional<BatchItem>& item) {
    // Never a null text: it would be bound as NULL.
    return counter.perBatch ? item->text() : QStringLiteral("");
}

} // namespace

QString formatCounter(const CounterDefinition& counter, qint64 number) {
    const QString digits = QString::number(number);
    if (counter.width > 0 && digits.size() > counter.width)
        throw ProductionError(
            {QStringLiteral("Counter \"%1\": number %2 has more than %3 digits; widen the counter "
                            "or start a new one")
                 .arg(counter.name, digits)
                 .arg(counter.width),
             QStringLiteral("计数器“%1”：号码 %2 超过 %3 位；请加大位数或改用新的计数器")
                 .arg(counter.name, digits)
                 .arg(counter.width)});
    return counter.prefix + digits.rightJustified(counter.width, QLatin1Char('0'));
}

QString CounterBlock::text(qint64 i) const {
    return formatCounter(counter, number(i));
}

void checkCounter(const CounterDefinition& counter, const std::optional<BatchItem>& item) {
    const QString& n = counter.name;
    // Blanks at the ends are refused: the key's collation would not tell "A " from "A".
    if (n.isEmpty() || n.trimmed() != n || n.size() > kMaxCounterKeyLength)
        throw ProductionError(
            {QStringLiteral("Counter name \"%1\" must be 1 to %2 characters, without blanks at "
                            "either end")
                 .arg(n)
                 .arg(kMaxCounterKeyLength),
             QStringLiteral("计数器名称“%1”应为 1 到 %2 个字符，首尾不能有空格")
                 .arg(n)
                 .arg(kMaxCounterKeyLength)});
    if (counter.width < 0 || counter.width > kMaxCounterWidth)
        throw ProductionError({QStringLiteral("Counter \"%1\": width %2 is not between 0 and %3")
                                   .arg(n)
                                   .arg(counter.width)
                                   .arg(kMaxCounterWidth),
                               QStringLiteral("计数器“%1”：位数 %2 不在 0 到 %3 之间")
                                   .arg(n)
                                   .arg(counter.width)
                                   .arg(kMaxCounterWidth)});
    if (counter.perBatch && !item)
        throw ProductionError({QStringLiteral("Counter \"%1\" counts per batch item and no batch "
                                              "item was given")
                                   .arg(n),
                               QStringLiteral("计数器“%1”按批号计数，但没有给出批号").arg(n)});
    if (counter.perBatch && item->text().size() > kMaxCounterKeyLength)
        throw ProductionError(
            {QStringLiteral("Counter \"%1\": batch item \"%2\" is longer than %3 characters")
                 .arg(n, item->text())
                 .arg(kMaxCounterKeyLength),
             QStringLiteral("计数器“%1”：批号“%2”超过 %3 个字符")
                 .arg(n, item->text())
                 .arg(kMaxCounterKeyLength)});
}

CounterBlock allocateCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                             const std::optional<BatchItem>& item, qint64 count) {
    checkCounter(counter, item);
    if (count < 1)
        throw std::invalid_argument("allocateCounter: count < 1");
    // Outside a transaction the numbers would be committed before anyone could record them.
    if (!db.inExplicitTransaction())
        throw std::logic_error("allocateCounter needs the caller's explicit transaction");

    CounterBlock block{counter, scopeOf(counter, item), 0, count};
    // One statement takes the block: it creates or raises the row and locks it until the
    // transaction ends, so concurrent takers queue here (or, on a cluster, one of them is refused
    // with 1213 at commit and runs again). LAST_INSERT_ID(expr) hands the new value to this
    // session alone, and the server sends it back with the statement's own answer. On an
    // existing row the upsert locks that row only (a duplicate of the primary key), so takers of
    // a neighbouring counter never wait for it.
    auto q = db.NewQuery();
    q->setText(
        QStringLiteral("INSERT INTO print_counter (pc_name, pc_scope, pc_next) "
                       "VALUES (:name, :scope, LAST_INSERT_ID(1 + :count_new)) "
                       "ON DUPLICATE KEY UPDATE pc_next = LAST_INSERT_ID(pc_next + :count)"));
    q->bind(QStringLiteral("name"), counter.name);
    q->bind(QStringLiteral("scope"), block.scope);
    q->bind(QStringLiteral("count_new"), count);
    q->bind(QStringLiteral("count"), count);
    q->exec();
    const qint64 next = q->lastInsertId().toLongLong();
    if (next <= count)
        throw DbError(QStringLiteral("The counter's new value could not be read"));
    block.first = next - count;
    try {
        formatCounter(counter, block.number(count - 1)); // throws when the last one does not fit
    } catch (const ProductionError&) {
        // The block is handed back at once, leaving the caller's transaction as it was (the
        // caller may still record the refusal in it). The row stays locked by this transaction,
        // so nobody took a number meanwhile and lowering it restores it exactly.
        auto back = db.NewQuery();
        back->setText(QStringLiteral("UPDATE print_counter SET pc_next = pc_next - :count "
                                     "WHERE pc_name = :name AND pc_scope = :scope"));
        back->bind(QStringLiteral("count"), count);
        back->bind(QStringLiteral("name"), counter.name);
        back->bind(QStringLiteral("scope"), block.scope);
        back->exec();
        throw;
    }
    return block;
}

qint64 peekCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                   const std::optional<BatchItem>& item) {
    checkCounter(counter, item);
    auto q = db.NewQuery();
    q->setText(QStringLiteral(
        "SELECT pc_next FROM print_counter WHERE pc_name = :name AND pc_scope = :scope"));
    q->bind(QStringLiteral("name"), counter.name);
    q->bind(QStringLiteral("scope"), scopeOf(counter, item));
    q->open();
    return q->next() ? q->value(0).toLongLong() : 1;
}

QString previewCounter(TMySQL56ConnEx& db, const CounterDefinition& counter,
                       const std::optional<BatchItem>& item) {
    return formatCounter(counter, peekCounter(db, counter, item));
}

} // namespace tessmark
