// The program's general error report: an error that no handler expected ends that handler, its
// text is shown in a message box and the program goes on.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace error_report {

// The readable text of an error (the server's message for a database error).
QString text(const std::exception& e);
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
