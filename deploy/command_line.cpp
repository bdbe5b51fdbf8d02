#include "command_line.h"

#include <QCoreApplication>

namespace tessmark {

namespace {
QStringList& captured() {
    static QStringList args;
    return args;
}
} // namespace

void captureArguments(int argc, char** argv) {
    QStringList& args = captured();
    args.clear();
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
}

QStringList programArguments() {
    QStringList args = captured();
    if (args.isEmpty())
        args = QCoreApplication::arguments();
    // argv[0] may be a bare name found through PATH; the hand-over needs the real file.
    if (QCoreApplication::instance()) {
        const QString self = QCoreApplication::applicationFilePath();
        if (args.isEmpty())
            args << self;
        else
            args[0] = self;
    }
    return args;
}

bool hasOption(const QStringList& args, const QString& name) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString p = args[i];
        if (p.startsWith(QLatin1String("--"))) {
            p = p.mid(2);
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            if (eq >= 0)
                p.truncate(eq);
        } else if (p.startsWith(QLatin1Char('-'))) {
            p = p.mid(1);
        } else {
            continue;
        }
        if (p == name)
            return true;
    }
    return false;
}

bool hasOption(const QString& name) {
    return hasOption(programArguments(), name);
}

QStringList GetParams(const QStringList& args, int first, int last) {
    // N is the count of parameters after parameter 0.
    const qint64 n = args.isEmpty() ? 0 : args.size() - 1;
    const auto normalise = [n](qint64 i) {
        if (i < 0)
            i += n + 1;
        if (i < 0)
            i = 0;
        if (i > n)
            i = n + 1;
        return i;
    };
    const qint64 from = normalise(first);
    const qint64 to = std::min(normalise(last), n);
    QStringList result;
    for (qint64 i = from; i <= to && i < args.size(); ++i)
        result << args[i];
    return result;
}

QStringList GetParams(int first, int last) {
    return GetParams(programArguments(), first, last);
}

} // namespace tessmark
