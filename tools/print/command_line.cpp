// What a tessmark-print command line asks for, checked before anything starts.
#include "command_line.h"

#include "db_error.h"
#include "native_output.h"
#include "print_tr.h"
#include "settings.h"
#include "smart_db.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cmath>

namespace tessmark {

using namespace tessreport;

namespace {

// A template file is read up to this size and refused beyond it, so /dev/zero or a disk image
// given by mistake cannot fill memory.
constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;

// --delimiter: one character, or "tab".
QChar parseDelimiter(const QString& s) {
    if (s == u"tab" || s == u"\\t")
        return u'\t';
    if (s.size() != 1 || s[0] == u'"' || s[0] == u'\r' || s[0] == u'\n')
        throw Refused{kRefusedUsage,
                      PrintTr::tr("--delimiter %1 is not one character other than a quote "
                                  "or a line break (or \"tab\")")
                          .arg(quoteForMessage(s))};
    return s[0];
}

} // namespace

Job parseCommandLine(const QGuiApplication& app, const QStringList& notUtf8) {
    QCommandLineParser cli;
    cli.setApplicationDescription(PrintTr::tr(
        "Renders a label template with parameter values.\n"
        "TEMPLATE is a template file or db:ID (a template of the template store); with --batch "
        "the store chooses it.\n"
        "Values are NAME=VALUE pairs; with --rows, one label per row (the pairs fill what a row "
        "leaves out).\nA batch into .png/.svg writes NAME-00001.png, NAME-00002.png, ...\n"
        "Outputs appear whole or not at all. Exit status: 0 done, 1 a value, row, barcode or "
        "output refused, 2 command line, template or rows header wrong, 3 the printer confirmed "
        "fewer labels than were sent (the message says how many)."));
    const QCommandLineOption helpOpt = cli.addHelpOption();
    cli.addVersionOption(); // answered at the top of main()
    QCommandLineOption outOpt({QStringLiteral("o"), QStringLiteral("output")},
                              PrintTr::tr("Output file: .pdf, .png or .svg."),
                              PrintTr::tr("FILE", "--help placeholder"));
    QCommandLineOption dpiOpt(QStringLiteral("dpi"),
                              PrintTr::tr("Resolution of PNG output and of barcode module "
                                          "snapping, 50 to 4800 (default 300; a printer "
                                          "uses its own)."),
                              PrintTr::tr("N", "--help placeholder"), QStringLiteral("300"));
    QCommandLineOption rowsOpt(QStringLiteral("rows"),
                               PrintTr::tr("CSV file with a header row of parameter names, or "
                                           ".jsonl file: one label per row."),
                               PrintTr::tr("FILE", "--help placeholder"));
    QCommandLineOption delimiterOpt(QStringLiteral("delimiter"),
                                    PrintTr::tr("Field delimiter of a CSV rows file, or "
                                                "\"tab\" (default: comma, semicolon or tab, "
                                                "told from the header row)."),
                                    PrintTr::tr("C", "--help placeholder"));
    QCommandLineOption copiesOpt(QStringLiteral("copies-column"),
                                 PrintTr::tr("With --rows: this column says how many labels "
                                             "of its row to print (a whole number, 0 or "
                                             "more), each with its own counter numbers."),
                                 PrintTr::tr("COLUMN", "--help placeholder"));
    QCommandLineOption printerOpt(QStringLiteral("printer"),
                                  PrintTr::tr("Print to this printer instead of a file."),
                                  PrintTr::tr("NAME", "--help placeholder"));
    QCommandLineOption verifyOpt(QStringLiteral("verify"),
                                 PrintTr::tr("Read every barcode back from each label's "
                                             "raster at the output resolution; a barcode "
                                             "that does not read as its data stops the run. "
                                             "Always done for ZPL and TSPL unless the "
                                             "profile has read_back=false."));
    QCommandLineOption profileOpt(QStringLiteral("profile"),
                                  PrintTr::tr("Print through this printer profile (its printer, "
                                              "resolution, offset and media); with -o, write "
                                              "its .zpl or .tspl into the file."),
                                  PrintTr::tr("NAME", "--help placeholder"));
    QCommandLineOption calibrationOpt(
        QStringLiteral("calibration"),
        PrintTr::tr("Print the profile's calibration label (frame 2 mm inside the edges, "
                    "rulers, centre cross) instead of a template."));
    QCommandLineOption serveOpt(QStringLiteral("serve"),
                                PrintTr::tr("Run the print service: POST /print, GET /health "
                                            "(HTTP with JSON)."));
    QCommandLineOption listenOpt(QStringLiteral("listen"),
                                 PrintTr::tr("Address and port of the print service (default "
                                             "127.0.0.1:8631; another address needs the "
                                             "settings' service token)."),
                                 PrintTr::tr("HOST:PORT", "--help placeholder"),
                                 QStringLiteral("127.0.0.1:8631"));
    QCommandLineOption checkOpt(QStringLiteral("check-every"),
                                PrintTr::tr("The print service asks the template store whether "
                                            "a template changed at most this often (default "
                                            "2000 ms; 0: before every label)."),
                                PrintTr::tr("MS", "--help placeholder"), QStringLiteral("2000"));
    QCommandLineOption batchOpt(QStringLiteral("batch"),
                                PrintTr::tr("Instead of TEMPLATE: the production-visible "
                                            "template of the store for this batch item "
                                            "(K2309-A1@Z); fills 完整批号 and 捻向 where the "
                                            "values leave them out."),
                                PrintTr::tr("ITEM", "--help placeholder"));
    QCommandLineOption groupOpt(QStringLiteral("group"),
                                PrintTr::tr("With --batch: choose only among this group's "
                                            "templates."),
                                PrintTr::tr("G", "--help placeholder"));
    QCommandLineOption reprintOpt(
        QStringLiteral("reprint"),
        PrintTr::tr("Print the labels of print-journal job JOB again (LABEL: only that one, "
                    "counted from 0) with the same values and template text, to the job's "
                    "profile or --profile; recorded as a reprint."),
        PrintTr::tr("JOB[:LABEL]", "--help placeholder"));
    QCommandLineOption resumeOpt(
        QStringLiteral("resume"),
        PrintTr::tr("Print the failed labels of print-journal job JOB with the same values, "
                    "once: labels whose outcome was never recorded are named, not printed."),
        PrintTr::tr("JOB", "--help placeholder"));
    cli.addOptions({outOpt, dpiOpt, rowsOpt, delimiterOpt, printerOpt, verifyOpt, profileOpt,
                    calibrationOpt, serveOpt, listenOpt, checkOpt, batchOpt, groupOpt, reprintOpt,
                    resumeOpt, copiesOpt});
    cli.addPositionalArgument(PrintTr::tr("TEMPLATE", "--help placeholder"),
                              PrintTr::tr("Template file or db:ID."));
    cli.addPositionalArgument(PrintTr::tr("NAME=VALUE", "--help placeholder"),
                              PrintTr::tr("Parameter values."),
                              PrintTr::tr("[NAME=VALUE ...]", "--help placeholder"));
    if (!cli.parse(app.arguments()))
        throw Refused{kRefusedUsage, cli.errorText()};
    if (cli.isSet(helpOpt))
        cli.showHelp(0);

    Job job;
    QStringList args = cli.positionalArguments();
    if (cli.isSet(reprintOpt) || cli.isSet(resumeOpt)) {
        // The journal holds the template, the values and the profile.
        if (cli.isSet(reprintOpt) == cli.isSet(resumeOpt) || !args.isEmpty() ||
            cli.isSet(batchOpt) || cli.isSet(rowsOpt) || cli.isSet(outOpt) ||
            cli.isSet(printerOpt) || cli.isSet(serveOpt) || cli.isSet(calibrationOpt))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--reprint and --resume take a job of the print journal "
                                      "and at most --profile NAME; no template, values, "
                                      "--batch, --rows, -o, --printer, --serve or "
                                      "--calibration")};
        const bool reprint = cli.isSet(reprintOpt);
        const QString text = cli.value(reprint ? reprintOpt : resumeOpt);
        qint64 id = 0;
        if (!parseJournalJob(text, reprint, &id, &job.journal.label))
            throw Refused{kRefusedUsage, (reprint ? PrintTr::tr("%1 is not JOB[:LABEL]")
                                                  : PrintTr::tr("%1 is not JOB"))
                                             .arg(quoteForMessage(text))};
        (reprint ? job.journal.reprint : job.journal.resume) = id;
        if (cli.isSet(profileOpt)) {
            QString error;
            job.profile = profileNamed(cli.value(profileOpt), &error);
            if (!job.profile)
                throw Refused{kRefusedUsage, error};
        }
        job.native = true;
        return job;
    }
    if (cli.isSet(groupOpt) && !cli.isSet(batchOpt))
        throw Refused{kRefusedUsage, PrintTr::tr("--group narrows --batch ITEM")};
    if (cli.isSet(batchOpt)) {
        if (cli.isSet(serveOpt) || cli.isSet(calibrationOpt))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--batch is not taken with --serve or --calibration")};
        // Every argument is a value: a template named as well would leave two choices.
        if (!args.isEmpty() && args[0].indexOf(u'=') <= 0)
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--batch chooses the template; %1 is not taken with it")
                              .arg(quoteForMessage(args[0]))};
        job.batch = cli.value(batchOpt);
        if (cli.isSet(groupOpt))
            job.group = cli.value(groupOpt);
        args.prepend(QStringLiteral("batch"));
    }
    if (cli.isSet(serveOpt)) {
        if (!args.isEmpty() || cli.isSet(outOpt) || cli.isSet(printerOpt) ||
            cli.isSet(profileOpt) || cli.isSet(rowsOpt) || cli.isSet(calibrationOpt))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--serve takes no template, values, -o, --printer, "
                                      "--profile or --rows: each request names its own")};
        job.serve = true;
        if (QString why;
            !parseListen(cli.value(listenOpt), &job.service.address, &job.service.port, &why))
            throw Refused{kRefusedUsage, why};
        bool ok = false;
        job.service.checkEveryMs = cli.value(checkOpt).toInt(&ok);
        if (!ok || job.service.checkEveryMs < 0)
            throw Refused{kRefusedUsage, PrintTr::tr("--check-every %1 is not a number of "
                                                     "milliseconds")
                                             .arg(quoteForMessage(cli.value(checkOpt)))};
        return job;
    }
    job.calibration = cli.isSet(calibrationOpt);
    if (job.calibration && !cli.isSet(profileOpt))
        throw Refused{kRefusedUsage, PrintTr::tr("--calibration prints through --profile NAME")};
    if (args.isEmpty() && !job.calibration)
        throw Refused{kRefusedUsage, PrintTr::tr("no template given (see --help)")};
    if (job.calibration && !args.isEmpty())
        throw Refused{kRefusedUsage, PrintTr::tr("--calibration takes no template or values")};
    job.templateSource = job.calibration ? QStringLiteral("calibration") : args[0];
    job.toPrinter = cli.isSet(printerOpt);
    job.printerName = cli.value(printerOpt);
    job.outPath = cli.value(outOpt);
    const bool toProfile = cli.isSet(profileOpt) && job.outPath.isEmpty();
    if (int(job.toPrinter) + int(!job.outPath.isEmpty()) + int(toProfile) != 1)
        throw Refused{kRefusedUsage, PrintTr::tr("give exactly one of -o FILE, --printer NAME and "
                                                 "--profile NAME")};
    job.ext = QFileInfo(job.outPath).suffix().toLower();
    job.native = job.ext == u"zpl" || job.ext == u"tspl";
    if (!job.toPrinter && !toProfile && !job.native && job.ext != u"pdf" && job.ext != u"png" &&
        job.ext != u"svg")
        throw Refused{kRefusedUsage, PrintTr::tr("unknown output type %1 (use .pdf, .png, "
                                                 ".svg, .zpl or .tspl)")
                                         .arg(quoteForMessage(job.outPath))};
    bool dpiOk = false;
    job.dpi = cli.value(dpiOpt).toDouble(&dpiOk);
    // toDouble takes "nan" and "inf".
    if (!dpiOk || !std::isfinite(job.dpi) || job.dpi < 50 || job.dpi > 4800)
        throw Refused{kRefusedUsage, PrintTr::tr("--dpi %1 is not a number from 50 to 4800")
                                         .arg(quoteForMessage(cli.value(dpiOpt)))};
    if (cli.isSet(profileOpt)) {
        QString error;
        job.profile = profileNamed(cli.value(profileOpt), &error);
        if (!job.profile)
            throw Refused{kRefusedUsage, error};
        if (cli.isSet(dpiOpt))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--dpi is the profile's own (%1 dpi)").arg(job.profile->dpi)};
        if (!job.outPath.isEmpty() && !job.native)
            throw Refused{kRefusedUsage, PrintTr::tr("with --profile, -o writes a .zpl or "
                                                     ".tspl file")};
        job.native = job.native || job.profile->isRaw();
        if (job.profile->language == printers::Language::System) {
            job.toPrinter = true;
            job.printerName = job.profile->address;
        }
    } else if (job.native) {
        printers::PrinterProfile p;
        p.name = QFileInfo(job.outPath).fileName();
        p.target = printers::Target::File;
        p.address = job.outPath;
        p.dpi = int(job.dpi);
        if (p.dpi != job.dpi || !p.problems().isEmpty())
            throw Refused{kRefusedUsage, PrintTr::tr("--dpi %1: a printer's resolution is "
                                                     "203, 300 or 600")
                                             .arg(quoteForMessage(cli.value(dpiOpt)))};
        job.profile = p;
    }
    // The file's suffix says the language; the profile says the rest.
    if (job.native && !job.outPath.isEmpty())
        job.profile->language =
            job.ext == u"tspl" ? printers::Language::Tspl : printers::Language::Zpl;
    job.verify = cli.isSet(verifyOpt);
    if (cli.isSet(rowsOpt))
        job.rowsPath = cli.value(rowsOpt);
    if (cli.isSet(delimiterOpt)) {
        const QString ext = job.rowsPath ? QFileInfo(*job.rowsPath).suffix().toLower() : QString();
        if (!job.rowsPath || ext == u"jsonl" || ext == u"ndjson")
            throw Refused{kRefusedUsage,
                          PrintTr::tr("--delimiter is for a CSV rows file (--rows)")};
        job.delimiter = parseDelimiter(cli.value(delimiterOpt));
    }
    if (cli.isSet(copiesOpt)) {
        job.copiesColumn = cli.value(copiesOpt);
        if (!job.rowsPath || job.copiesColumn.isEmpty())
            throw Refused{kRefusedUsage, PrintTr::tr("--copies-column names a column of --rows")};
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(u'=');
        if (eq <= 0)
            throw Refused{kRefusedUsage,
                          PrintTr::tr("%1 is not NAME=VALUE").arg(quoteForMessage(args[i]))};
        const QString name = args[i].left(eq);
        if (notUtf8.contains(args[i]))
            throw Refused{kRefusedData,
                          PrintTr::tr("%1: the value is not valid UTF-8 text").arg(name)};
        if (job.fixed.contains(name))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("%1 is given twice").arg(quoteForMessage(name))};
        job.fixed.insert(name, args[i].mid(eq + 1));
    }
    return job;
}

QByteArray readTemplateBytes(const QString& source) {
    if (source.startsWith(u"db:")) {
        bool ok = false;
        const qint32 id = source.mid(3).toInt(&ok);
        if (!ok || id <= 0)
            throw Refused{
                kRefusedUsage,
                PrintTr::tr("%1 is not db:ID with a positive number").arg(quoteForMessage(source))};
        try {
            TSmartDB db(settings::load());
            const QByteArray content = db.GetContent(id);
            if (content.isEmpty())
                throw Refused{kRefusedUsage,
                              PrintTr::tr("template %1 not found in the template store").arg(id)};
            return content;
        } catch (const DbError& e) {
            throw Refused{kRefusedUsage, PrintTr::tr("template store: %1").arg(e.message())};
        }
    }
    QFile f(source);
    QByteArray bytes;
    // A file's size is known; a device or pipe is read in parts into a buffer that grows to
    // one byte over the cap at most, so one without an end costs no more than the cap.
    if (f.open(QIODevice::ReadOnly) && !(f.size() > kMaxTemplateBytes && !f.isSequential())) {
        constexpr qint64 kPart = 1 << 20;
        while (bytes.size() <= kMaxTemplateBytes) {
            const qint64 room = std::min(kPart, kMaxTemplateBytes + 1 - bytes.size());
            if (bytes.capacity() < bytes.size() + room)
                bytes.reserve(std::min(kMaxTemplateBytes + 1,
                                       std::max(2 * bytes.capacity(), bytes.size() + room)));
            const qsizetype at = bytes.size();
            bytes.resize(at + room);
            const qint64 n = f.read(bytes.data() + at, room);
            bytes.resize(at + std::max<qint64>(n, 0));
            if (n <= 0)
                break;
        }
    }
    if (f.error() != QFileDevice::NoError)
        throw Refused{kRefusedUsage,
                      PrintTr::tr("cannot open template %1: %2").arg(source, f.errorString())};
    if (bytes.size() > kMaxTemplateBytes || f.size() > kMaxTemplateBytes)
        throw Refused{kRefusedUsage, PrintTr::tr("template %1 is larger than %2 bytes (64 MB), "
                                                 "the most a template file holds")
                                         .arg(source)
                                         .arg(kMaxTemplateBytes)};
    return bytes;
}

} // namespace tessmark
