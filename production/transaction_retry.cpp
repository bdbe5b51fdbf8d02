#include "transaction_retry.h"

#include <QRandomGenerator>
#include <QThread>
#include <algorithm>

namespace tessmark {

namespace {

void rollbackQuietly(TMySQL56ConnEx& db) {
    try {
        db.Rollback();
    } catch (const DbError&) {
        // A lost session took the transaction with it; the caller hears of the first error.
    }
}

} // namespace

bool isTransactionConflict(const DbError& e) {
    return e.code() == 1213 || e.code() == 1205;
}

void runTransactionVoid(TMySQL56ConnEx& db, const std::function<void()>& body,
                        const RetryPolicy& policy, int* attemptsMade) {
    auto pause = policy.pause;
    for (int attempt = 1;; ++attempt) {
        if (attemptsMade)
            *attemptsMade = attempt;
        bool committing = false;
        try {
            db.StartTransaction();
            body();
            committing = true;
            db.Commit();
            return;
        } catch (const DbError& e) {
            const bool lost = isServerLost(e.code());
            if (lost)
                db.dropLostSession(); // the server ended the transaction with the session
            else
                rollbackQuietly(db);
            if (lost && committing)
                throw DbError(QStringLiteral("The connection to the server was lost (or its "
                                             "node left the cluster) during COMMIT; whether the "
                                             "transaction was saved is unknown: %1")
                                  .arg(e.message()),
                              e.code());
            if (!(lost || isTransactionConflict(e)) || attempt >= policy.attempts)
                throw;
        } catch (...) {
            rollbackQuietly(db);
            throw;
        }
        // Conflicting clients that retry in step would collide again: wait a random part of
        // a growing pause.
        const auto ms =
            pause.count() > 0 ? QRandomGenerator::global()->bounded(qint64(pause.count()) + 1) : 0;
        QThread::msleep(static_cast<unsigned long>(ms));
        pause = std::min(pause * 2, policy.maxPause);
    }
}

} // namespace tessmark
