// tessmark-print: renders a template with parameter values, one label per value set, into a
// PDF, PNG or SVG file or onto a printer. Streams: one label is in memory at a time.
#include "build_info.h"
#include "core/layout.h"
#include "core/render.h"
#include "core/template_format.h"
#include "db_error.h"
#include "row_source.h"
#include "settings.h"
#include "smart_db.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace tessreport;

namespace {

int failWith(const QString& message, int code = 2) {
    std::fprintf(stderr, "tessmark-print: %s\n", qUtf8Printable(message));
    return code;
}

// TEMPLATE is a file or db:ID (read from the template store with the program's settings).
QString readTemplateText(const QString& source) {
    if (source.startsWith(u"db:")) {
        bool ok = false;
        const qint32 id = source.mid(3).toInt(&ok);
        if (!ok || id <= 0)
            throw std::runtime_error(QStringLiteral("\"%1\" is not db:ID with a positive number")
                                         .arg(source)
                                         .toStdString());
        try {
            TSmartDB db(settings::load());
            const QByteArray content = db.GetContent(id);
            if (content.isEmpty())
                throw std::runtime_error(
                    QStringLiteral("template %1 not found in the template store")
                        .arg(id)
                        .toStdString());
            return QString::fromUtf8(content);
        } catch (const DbError& e) {
            throw std::runtime_error(
                QStringLiteral("template store: %1").arg(e.message()).toStdString());
        }
    }
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot open template %1: %2")
                                     .arg(source, f.errorString())
                                     .toStdString());
    return QString::fromUtf8(f.readAll());
}

// Where a label's PNG/SVG goes: the name itself for one label, name-00001.png for a batch.
QString numberedPath(const QString& path, qint64 n, bool batch) {
    if (!batch)
        return path;
    const QFileInfo fi(path);
    return fi.path() + u'/' + fi.completeBaseName() +
           QStringLiteral("-%1.").arg(n, 5, 10, QChar(u'0')) + fi.suffix();
}

class Progress {
public:
    void tick(qint64 n) {
        if (!timer.isValid())
            timer.start();
        if (timer.elapsed() - last < 1000)
            return;
        last = timer.elapsed();
        std::fprintf(stderr, "%s%lld labels, %.0f/s%s", tty ? "\r" : "", (long long)n,
                     n * 1000.0 / std::max<qint64>(1, last), tty ? "" : "\n");
        shown = true;
    }
    void done(qint64 n) {
        if (shown)
            std::fprintf(stderr, "%s%lld labels done\n", tty ? "\r" : "", (long long)n);
    }

private:
    QElapsedTimer timer;
    qint64 last = 0;
    bool shown = false;
    bool tty = isatty(2);
};

} // namespace

// Qt's notes for developers (e.g. about XDG_RUNTIME_DIR) are not for the operator's terminal;
// warnings of our own go through fprintf.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tessmark-print: %s\n", qUtf8Printable(message));
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::puts(qUtf8Printable(versionLine(QStringLiteral("tessmark-print"))));
            return 0;
        }
    qInstallMessageHandler(quietQtMessages);
    // Rendering needs fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tuneAllocatorForBatches();
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Renders a label template with parameter values.\n"
        "TEMPLATE is a template file or db:ID (a template of the template store).\n"
        "Values are NAME=VALUE pairs; with --rows, one label per row (the pairs fill what a row "
        "leaves out).\nA batch into .png/.svg writes NAME-00001.png, NAME-00002.png, ..."));
    cli.addHelpOption();
    cli.addVersionOption(); // answered at the top of main()
    QCommandLineOption outOpt({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Output file: .pdf, .png or .svg."),
                              QStringLiteral("FILE"));
    QCommandLineOption dpiOpt(QStringLiteral("dpi"),
                              QStringLiteral("Resolution of PNG output and of barcode module "
                                             "snapping (default 300; a printer uses its own)."),
                              QStringLiteral("N"), QStringLiteral("300"));
    QCommandLineOption rowsOpt(QStringLiteral("rows"),
                               QStringLiteral("CSV file with a header row of parameter names, or "
                                              ".jsonl file: one label per row."),
                               QStringLiteral("FILE"));
    QCommandLineOption printerOpt(QStringLiteral("printer"),
                                  QStringLiteral("Print to this printer instead of a file."),
                                  QStringLiteral("NAME"));
    cli.addOptions({outOpt, dpiOpt, rowsOpt, printerOpt});
    cli.addPositionalArgument(QStringLiteral("TEMPLATE"),
                              QStringLiteral("Template file or db:ID."));
    cli.addPositionalArgument(QStringLiteral("NAME=VALUE"), QStringLiteral("Parameter values."),
                              QStringLiteral("[NAME=VALUE ...]"));
    cli.process(app);

    const QStringList args = cli.positionalArguments();
    if (args.isEmpty())
        return failWith(QStringLiteral("no template given (see --help)"));
    const bool toPrinter = cli.isSet(printerOpt);
    const QString outPath = cli.value(outOpt);
    if (toPrinter == !outPath.isEmpty())
        return failWith(QStringLiteral("give exactly one of -o FILE and --printer NAME"));
    const QString ext = QFileInfo(outPath).suffix().toLower();
    if (!toPrinter && ext != u"pdf" && ext != u"png" && ext != u"svg")
        return failWith(
            QStringLiteral("unknown output type \"%1\" (use .pdf, .png or .svg)").arg(outPath));
    bool dpiOk = false;
    const double dpi = cli.value(dpiOpt).toDouble(&dpiOk);
    if (!dpiOk || dpi < 50 || dpi > 4800)
        return failWith(QStringLiteral("--dpi must be a number from 50 to 4800"));

    Values fixed;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(u'=');
        if (eq <= 0)
            return failWith(QStringLiteral("\"%1\" is not NAME=VALUE").arg(args[i]));
        fixed.insert(args[i].left(eq), args[i].mid(eq + 1));
    }

    Template templ;
    try {
        QString error;
        if (!format::read(readTemplateText(args[0]), templ, &error))
            return failWith(QStringLiteral("cannot read template %1: %2").arg(args[0], error));
    } catch (const std::exception& e) {
        return failWith(QString::fromUtf8(e.what()));
    }

    std::optional<RowSource> rows;
    try {
        if (cli.isSet(rowsOpt))
            rows.emplace(cli.value(rowsOpt));
    } catch (const std::exception& e) {
        return failWith(QString::fromUtf8(e.what()));
    }

    std::unique_ptr<QPrinter> printer;
    double layoutDpi = dpi;
    if (toPrinter) {
        const QString name = cli.value(printerOpt);
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            return failWith(QStringLiteral("no printer named \"%1\"").arg(name));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(name);
        printer->setFullPage(true);
        printer->setDocName(QFileInfo(args[0]).fileName());
        layoutDpi = printer->resolution();
    }
    const Layout layout(templ, LayoutOptions{layoutDpi});

    std::unique_ptr<PdfOutput> pdf;
    std::unique_ptr<PagedOutput> paged;
    if (printer)
        paged = std::make_unique<PagedOutput>(printer.get());
    else if (ext == u"pdf")
        pdf = std::make_unique<PdfOutput>(outPath, QFileInfo(args[0]).completeBaseName());

    // A failed batch leaves no half-written PDF behind.
    const auto abandon = [&](const QString& message) {
        pdf.reset();
        if (ext == u"pdf")
            QFile::remove(outPath);
        return failWith(message, 1);
    };

    Progress progress;
    QStringList warned;
    qint64 count = 0;
    Values values;
    while (true) {
        QString where;
        if (rows) {
            QHash<QString, QString> row;
            try {
                if (!rows->next(row))
                    break;
            } catch (const std::exception& e) {
                return abandon(QString::fromUtf8(e.what()));
            }
            values = fixed;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                values.insert(it.key(), it.value());
            where = QStringLiteral("row %1: ").arg(rows->rowNumber());
        } else {
            if (count == 1)
                break;
            values = fixed;
        }
        Page page;
        try {
            page = layout.page(values);
        } catch (const std::exception& e) {
            return abandon(where + QString::fromUtf8(e.what()));
        }
        for (const auto& f : page.missingFields) {
            if (warned.contains(f))
                continue;
            warned << f;
            std::fprintf(
                stderr, "tessmark-print: %s%s\n", qUtf8Printable(where),
                qUtf8Printable(templ.parameter(f)
                                   ? QStringLiteral("no value for \"%1\"; printed empty").arg(f)
                                   : QStringLiteral("\"%1\" is not a parameter of the "
                                                    "template; printed empty")
                                         .arg(f)));
        }
        QString error;
        bool ok = true;
        if (pdf)
            ok = pdf->addPage(page, &error);
        else if (paged)
            ok = paged->addPage(page, &error);
        else if (ext == u"png")
            ok = savePng(page, dpi, numberedPath(outPath, count + 1, rows.has_value()), &error);
        else
            ok = saveSvg(page, numberedPath(outPath, count + 1, rows.has_value()), &error);
        if (!ok)
            return abandon(error);
        ++count;
        progress.tick(count);
    }
    QString error;
    if (pdf && !pdf->finish(&error))
        return abandon(error);
    if (paged && !paged->finish(&error))
        return failWith(error, 1);
    progress.done(count);
    if (count == 0)
        return failWith(QStringLiteral("the rows file has no rows; nothing printed"), 1);
    return 0;
}
