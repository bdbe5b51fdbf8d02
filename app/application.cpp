#include "application.h"

#include "error_report.h"

TessmarkApplication::TessmarkApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool TessmarkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        error_report::showCurrent(activeWindow());
        return false;
    }
}
