#pragma once

#include <QString>
#include <stdexcept>

namespace tessmark {

// A failure of the server, the network or a statement. Carries the server's message and code.
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString())
        , message_(message)
        , code_(code) {}
    const QString& message() const { return message_; }
    int code() const { return code_; }

private:
    QString message_;
    int code_;
};

// A failure the program can explain: message() is the whole sentence for the user (what failed
// and what to do), detail() the server's own words, if any.
class ExplainedDbError : public DbError {
public:
    ExplainedDbError(const QString& message, const QString& detail, int code = 0)
        : DbError(message, code)
        , detail_(detail) {}
    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

} // namespace tessmark
