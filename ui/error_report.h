// The program's general error report: an error that no handler expected ends that handler, its
// text is shown in a message box and the program goes on.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace tessmark {

class DbError;

namespace error_report {

// What kind of database failure a DbError is, as far as the user can act on it.
enum class DbFailure {
    Unreachable,  // no server answers, the connection broke, the host is unknown
    LoginRefused, // user name or password wrong, or this computer is not let in
    Missing,      // the database or a table the program needs is not there
    NoRights,     // the user may not do this
    Other,
};
DbFailure classify(const DbError& e);
// True for the failures a change of the connection settings can mend.
bool isConnectionFailure(const DbError& e);

// A Chinese sentence saying what failed and what to do, then the server's own text below it.
QString text(const std::exception& e);
// What a file-server operation that answered false shows: "failed：" (failed names what did not
// work, "上传失败"), then the reason; a server's text gets a sentence on what to do above it.
QString fileServerText(const QString& failed, const QString& detail);

// Shows the error currently being handled; call only inside a catch block.
void showCurrent(QWidget* parent = nullptr);

// Runs f; an escaping error is shown and swallowed. Returns false when f raised.
template <typename F> bool guarded(QWidget* parent, F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        showCurrent(parent);
        return false;
    }
}

} // namespace error_report

} // namespace tessmark
