// Readable failure output of GoogleTest for Qt strings (found by argument-dependent lookup).
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
