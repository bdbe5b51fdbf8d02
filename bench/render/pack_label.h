// The base template the rendering benchmarks draw, read from the source tree.
#pragma once

#include "core/template_format.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace bench {

// Exits with a message when the file cannot be read: a benchmark without its label is no run.
inline tessreport::Template loadPackLabel(const char* benchName) {
    QFile f(QStringLiteral(PACK_LABEL_PATH));
    tessreport::Template t;
    QString error;
    if (!f.open(QIODevice::ReadOnly) || !tessreport::format::readUtf8(f.readAll(), t, &error)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", benchName, PACK_LABEL_PATH,
                     qUtf8Printable(error));
        std::exit(2);
    }
    return t;
}

} // namespace bench
