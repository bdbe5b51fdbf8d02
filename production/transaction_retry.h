// Runs a transaction whole, again, when the server refused it for a conflict with another one:
// deadlock 1213 (also how a Galera cluster reports a failed certification, often at COMMIT)
// and lock wait timeout 1205; and when the server connection was lost before COMMIT (a cluster
// node gone: the transaction went with it) or its node left the cluster (1047), on the next
// server of the list. Counters and the
// print journal write through here, so a refused transaction never leaves half a job behind and
// is never given up on a first conflict.
#pragma once

#include "mysql56_ex.h"

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

namespace tessmark {

struct RetryPolicy {
    int attempts = 10;                  // in all, the first included
    std::chrono::milliseconds pause{2}; // before the second attempt; doubles, with jitter
    std::chrono::milliseconds maxPause{200};
};

// 1213 or 1205: nothing of the transaction stays, running it again is safe.
bool isTransactionConflict(const DbError& e);

// START TRANSACTION, body, COMMIT. On a conflict, or a server lost before COMMIT, the
// transaction is rolled back (or gone) and body runs again from the start (so it must do
// nothing outside the transaction that it cannot repeat); on any other error it is rolled back
// and the error goes to the caller, as does the last conflict when the attempts are used up.
// A server lost during COMMIT is not retried: it may have committed, and running the body
// again could do its work twice. The caller gets a DbError with the server's code
// (isServerLost) saying so; numbers a counter took in it are then never printed.
// `attemptsMade`, when given, receives how many runs it took.
void runTransactionVoid(TMySQL56ConnEx& db, const std::function<void()>& body,
                        const RetryPolicy& policy = {}, int* attemptsMade = nullptr);

template <class Body>
auto runTransaction(TMySQL56ConnEx& db, Body&& body, const RetryPolicy& policy = {},
                    int* attemptsMade = nullptr) {
    using Result = std::invoke_result_t<Body&>;
    if constexpr (std::is_void_v<Result>) {
        runTransactionVoid(db, body, policy, attemptsMade);
    } else {
        std::optional<Result> result;
        runTransactionVoid(
            db, [&] { result.emplace(body()); }, policy, attemptsMade);
        return std::move(*result);
    }
}

} // namespace tessmark
