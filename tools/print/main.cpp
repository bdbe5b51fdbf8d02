// tessmark-print: renders a template with parameter values, one label per value set, into a
// PDF, PNG or SVG file or onto a printer. Streams: one label is in memory at a time.
//
// A label is printed exactly as asked or not at all. Exit status: 0 done; 1 a value, row or
// barcode was refused or an output could not be written (nothing is written); 2 the command
// line, the template or the rows file's header is wrong (nothing is started); 3 the printer did
// not confirm every label (the message says how many it did); 128 + N after signal N (nothing
// is written, or the message says how many labels the printer confirmed).
#include "allocator.h"
#include "batch_template.h"
#include "build_info.h"
#include "core/label_workers.h"
#include "core/layout.h"
#include "core/raster.h"
#include "core/render.h"
#include "core/template_format.h"
#include "db_error.h"
#include "journal_run.h"
#include "language.h"
#include "native_output.h"
#include "numbering.h"
#include "pending_outputs.h"
#include "print_service.h"
#include "print_tr.h"
#include "printers/calibration.h"
#include "printers/profile_printer.h"
#include "row_source.h"
#include "said.h"
#include "settings.h"
#include "smart_db.h"
#include "text_input.h"
#include "transaction_retry.h"
#include "verify/barcode_check.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>

namespace tessmark {

using namespace tessreport;

namespace {

constexpr int kRefusedData = 1;
constexpr int kRefusedUsage = 2;
// Every label rendered, but the printer did not take them all: the message says how many it got.
constexpr int kPrinterFailed = 3;

// Ends the run: the message goes to stderr, outputs started so far are removed on the way out.
struct Refused {
    int code;
    QString message;
};

// A template file is read up to this size and refused beyond it, so /dev/zero or a disk image
// given by mistake cannot fill memory.
constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;

// TEMPLATE is a file or db:ID (read from the template store with the program's settings).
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
    // A message after a progress line starts on a line of its own.
    void interrupt() {
        if (shown && tty)
            std::fprintf(stderr, "\n");
        shown = false;
    }

private:
    QElapsedTimer timer;
    qint64 last = 0;
    bool shown = false;
    bool tty = isatty(2);
};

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

struct Job {
    QString templateSource;
    QString outPath; // empty with a printer
    QString ext;     // pdf, png, svg
    bool toPrinter = false;
    QString printerName;
    double dpi = 300;
    bool verify = false;
    std::optional<QString> rowsPath;
    QChar delimiter;
    QString copiesColumn; // --copies-column
    Values fixed;
    // --profile, or the settings a .zpl/.tspl output is written with.
    std::optional<printers::PrinterProfile> profile;
    bool native = false; // raw ZPL or TSPL, into -o or to the profile's printer
    bool calibration = false;
    bool serve = false;
    ServiceOptions service;
    std::optional<QString> batch; // --batch: the store chooses the template
    std::optional<QString> group;
    JournalRequest journal; // --reprint JOB[:LABEL], --resume JOB
};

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
                              QStringLiteral("FILE"));
    QCommandLineOption dpiOpt(QStringLiteral("dpi"),
                              PrintTr::tr("Resolution of PNG output and of barcode module "
                                          "snapping, 50 to 4800 (default 300; a printer "
                                          "uses its own)."),
                              QStringLiteral("N"), QStringLiteral("300"));
    QCommandLineOption rowsOpt(QStringLiteral("rows"),
                               PrintTr::tr("CSV file with a header row of parameter names, or "
                                           ".jsonl file: one label per row."),
                               QStringLiteral("FILE"));
    QCommandLineOption delimiterOpt(QStringLiteral("delimiter"),
                                    PrintTr::tr("Field delimiter of a CSV rows file, or "
                                                "\"tab\" (default: comma, semicolon or tab, "
                                                "told from the header row)."),
                                    QStringLiteral("C"));
    QCommandLineOption copiesOpt(QStringLiteral("copies-column"),
                                 QStringLiteral("With --rows: this column says how many labels "
                                                "of its row to print (a whole number, 0 or "
                                                "more), each with its own counter numbers."),
                                 QStringLiteral("COLUMN"));
    QCommandLineOption printerOpt(QStringLiteral("printer"),
                                  PrintTr::tr("Print to this printer instead of a file."),
                                  QStringLiteral("NAME"));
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
                                  QStringLiteral("NAME"));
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
                                 QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8631"));
    QCommandLineOption checkOpt(QStringLiteral("check-every"),
                                PrintTr::tr("The print service asks the template store whether "
                                            "a template changed at most this often (default "
                                            "2000 ms; 0: before every label)."),
                                QStringLiteral("MS"), QStringLiteral("2000"));
    QCommandLineOption batchOpt(QStringLiteral("batch"),
                                PrintTr::tr("Instead of TEMPLATE: the production-visible "
                                            "template of the store for this batch item "
                                            "(K2309-A1@Z); fills 完整批号 and 捻向 where the "
                                            "values leave them out."),
                                QStringLiteral("ITEM"));
    QCommandLineOption groupOpt(QStringLiteral("group"),
                                PrintTr::tr("With --batch: choose only among this group's "
                                            "templates."),
                                QStringLiteral("G"));
    QCommandLineOption reprintOpt(
        QStringLiteral("reprint"),
        QStringLiteral("Print the labels of print-journal job JOB again (LABEL: only that one, "
                       "counted from 0) with the same values and template text, to the job's "
                       "profile or --profile; recorded as a reprint."),
        QStringLiteral("JOB[:LABEL]"));
    QCommandLineOption resumeOpt(
        QStringLiteral("resume"),
        QStringLiteral("Print the failed labels of print-journal job JOB with the same values, "
                       "once: labels whose outcome was never recorded are named, not printed."),
        QStringLiteral("JOB"));
    cli.addOptions({outOpt, dpiOpt, rowsOpt, delimiterOpt, printerOpt, verifyOpt, profileOpt,
                    calibrationOpt, serveOpt, listenOpt, checkOpt, batchOpt, groupOpt, reprintOpt,
                    resumeOpt, copiesOpt});
    cli.addPositionalArgument(QStringLiteral("TEMPLATE"), PrintTr::tr("Template file or db:ID."));
    cli.addPositionalArgument(QStringLiteral("NAME=VALUE"), PrintTr::tr("Parameter values."),
                              QStringLiteral("[NAME=VALUE ...]"));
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
                          QStringLiteral("--reprint and --resume take a job of the print journal "
                                         "and at most --profile NAME; no template, values, "
                                         "--batch, --rows, -o, --printer, --serve or "
                                         "--calibration")};
        const bool reprint = cli.isSet(reprintOpt);
        const QString text = cli.value(reprint ? reprintOpt : resumeOpt);
        qint64 id = 0;
        if (!parseJournalJob(text, reprint, &id, &job.journal.label))
            throw Refused{kRefusedUsage,
                          QStringLiteral("%1 is not %2")
                              .arg(quoteForMessage(text), reprint ? QStringLiteral("JOB[:LABEL]")
                                                                  : QStringLiteral("JOB"))};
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
            throw Refused{kRefusedUsage,
                          QStringLiteral("--copies-column names a column of --rows")};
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

// One label into a PNG file: one bit a dot for a black-and-white label, whose raster the
// read-back then reads too; greys and colour as savePng() writes them. Throws Refused.
void writePng(const Page& page, double dpi, const QString& path, verify::BarcodeReader* reader,
              const Template& templ, const Values& values) {
    QString error;
    if (pageTone(page) == Tone::Mono) {
        const MonoRaster raster = rasterizeMono(page, dpi, &error);
        if (raster.isNull())
            throw Refused{kRefusedData, error};
        if (reader)
            if (const auto misread = reader->check(raster, verify::expectedBarcodes(templ, values)))
                throw Refused{kRefusedData, misread->message()};
        if (!savePng(raster.image(), path, &error))
            throw Refused{kRefusedData, error};
        return;
    }
    if (reader)
        if (const auto misread = reader->check(page, dpi, verify::expectedBarcodes(templ, values)))
            throw Refused{kRefusedData, misread->message()};
    if (!savePng(page, dpi, path, &error))
        throw Refused{kRefusedData, error};
}

Template parseTemplate(const QByteArray& bytes, const QString& source) {
    Template templ;
    QString error;
    if (!format::readUtf8(bytes, templ, &error))
        throw Refused{kRefusedUsage, PrintTr::tr("cannot read template %1: %2").arg(source, error)};
    return templ;
}

// The template the store gives the batch item; a refusal names the templates involved.
BatchTemplate chooseForBatch(const Job& job) {
    try {
        TSmartDB db(settings::load());
        return templateForBatch(db, *job.batch, job.group);
    } catch (const ProductionError& e) {
        throw Refused{kRefusedUsage, said(e.text())};
    } catch (const DbError& e) {
        throw Refused{kRefusedUsage, PrintTr::tr("template store: %1").arg(e.message())};
    }
}

// The labels --reprint or --resume prints again, to the job's profile unless --profile names
// another; nullopt when a resume finds nothing to do.
std::optional<Replay> replayFor(Job& job, TSmartDB& db) {
    std::optional<Replay> r;
    try {
        r = replayFor(db, job.journal);
    } catch (const ProductionError& e) {
        throw Refused{kRefusedUsage, said(e.text())};
    } catch (const DbError& e) {
        throw Refused{kRefusedUsage, QStringLiteral("print journal: %1").arg(e.message())};
    }
    if (!r)
        return r;
    // The command line prints one copy a label; the service's labels with copies are printed
    // again as the service prints them, or not at all.
    for (const PlannedLabel& l : r->labels)
        if (l.copies != 1)
            throw Refused{kRefusedUsage,
                          QStringLiteral("job %1 label %2 was printed with %3 copies, which the "
                                         "command line does not print%4")
                              .arg(r->original.job.id)
                              .arg(l.reprintOf->label)
                              .arg(l.copies)
                              .arg(job.journal.resume
                                       ? QStringLiteral("; resume it through the print service "
                                                        "(POST /jobs/%1/resume)")
                                             .arg(r->original.job.id)
                                       : QString())};
    if (!job.profile) {
        QString error;
        job.profile = profileNamed(r->header.profile, &error);
        if (!job.profile)
            throw Refused{kRefusedUsage,
                          QStringLiteral("job %1: %2").arg(r->original.job.id).arg(error)};
    }
    if (!job.profile->isRaw())
        throw Refused{kRefusedUsage, QStringLiteral("%1 prints through the system's printer "
                                                    "driver; journaled labels print again on "
                                                    "ZPL and TSPL printers")
                                         .arg(job.profile->describe())};
    job.templateSource = QStringLiteral("db:%1").arg(*r->header.templateId);
    return r;
}

// The counter numbers of every label the job prints, taken in one transaction before the first
// label renders. Throws Refused.
std::vector<Values> takeNumbers(const Job& job, const Template& templ,
                                const std::optional<BatchTemplate>& chosen,
                                const RowOptions& rowOptions) {
    try {
        const qint64 labels = job.rowsPath ? RowSource::countLabels(*job.rowsPath, rowOptions) : 1;
        const std::optional<BatchItem> item =
            chosen ? std::optional<BatchItem>(chosen->choice.item) : std::nullopt;
        TSmartDB db(settings::load());
        return runTransaction(db, [&] { return allocateJobNumbers(db, templ, item, labels); });
    } catch (const RowsFileError& e) {
        throw Refused{kRefusedUsage, QString::fromUtf8(e.what())};
    } catch (const RowError& e) {
        throw Refused{kRefusedData, QString::fromUtf8(e.what())};
    } catch (const ProductionError& e) {
        throw Refused{kRefusedUsage, said(e.text())};
    } catch (const DbError& e) {
        throw Refused{kRefusedUsage, QStringLiteral("counters: %1").arg(e.message())};
    }
}

// Runs until SIGINT, SIGTERM or SIGHUP: the requests already taken are finished and answered,
// then it ends with 128 + the signal's number. A second signal ends it at once.
int serve(const QGuiApplication& app, Job job) {
    const AppSettings settings = settings::load();
    job.service.token = settings.serviceToken;
    PrintService service(job.service, settings);
    QString error;
    if (!service.listen(&error))
        throw Refused{kRefusedUsage, error};
    static std::atomic<int> stoppedBy = 0;
    PendingOutputs::onStopSignal([](int sig, const char* name) {
        // Queued: runs between two requests.
        if (stoppedBy.exchange(sig) == 0) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                Qt::QueuedConnection);
            return;
        }
        std::fprintf(stderr, "tessmark-print: %s\n",
                     qUtf8Printable(PrintTr::tr("stopped by %1 again; the print service ended at "
                                                "once, a request in hand may not have been "
                                                "printed whole")
                                        .arg(QLatin1String(name))));
        std::_Exit(128 + sig);
    });
    std::fprintf(stderr, "tessmark-print: %s\n",
                 qUtf8Printable(PrintTr::tr("serving on %1 port %2")
                                    .arg(job.service.address.toString())
                                    .arg(service.port())));
    app.exec();
    std::fprintf(stderr, "tessmark-print: %s\n",
                 qUtf8Printable(PrintTr::tr("stopped by %1; the print service finished the "
                                            "requests in hand and took no more")
                                    .arg(QLatin1String(PendingOutputs::signalName(stoppedBy)))));
    return 128 + stoppedBy;
}

int run(const QGuiApplication& app, const QStringList& notUtf8) {
    Job job = parseCommandLine(app, notUtf8);
    if (job.serve)
        return serve(app, job);
    // Labels of the template store that go to a label printer are on the print journal. Files
    // and system printers are not (nothing there says what reached paper), nor template files:
    // the store keeps no copy of them to reprint from, and they print without a database.
    const bool journaled = job.native && job.outPath.isEmpty() &&
                           (job.templateSource.startsWith(u"db:") || job.batch ||
                            job.journal.reprint || job.journal.resume);
    std::unique_ptr<TSmartDB> journalDb;
    if (journaled)
        journalDb = std::make_unique<TSmartDB>(settings::load());
    std::optional<Replay> replay;
    if (job.journal.reprint || job.journal.resume) {
        replay = replayFor(job, *journalDb);
        if (!replay)
            return 0;
    }
    std::optional<BatchTemplate> chosen;
    if (job.batch) {
        chosen = chooseForBatch(job);
        job.templateSource = QStringLiteral("db:%1").arg(chosen->choice.chosen.id);
    }
    const QByteArray templateText = job.calibration ? QByteArray()
                                    : replay        ? replay->templateText
                                    : chosen        ? chosen->content
                                                    : readTemplateBytes(job.templateSource);
    const Template templ = job.calibration ? printers::calibrationTemplate(*job.profile)
                                           : parseTemplate(templateText, job.templateSource);

    QStringList parameterNames;
    for (const auto& p : templ.parameters)
        parameterNames << p.name;
    for (auto it = job.fixed.cbegin(); it != job.fixed.cend(); ++it)
        if (!templ.parameter(it.key()))
            throw Refused{kRefusedUsage, PrintTr::tr("%1 is not a parameter of the template")
                                             .arg(quoteForMessage(it.key()))};

    try {
        refuseGivenCounterValues(templ, job.fixed.keys());
    } catch (const ProductionError& e) {
        throw Refused{kRefusedUsage, said(e.text())};
    }
    const RowOptions rowOptions{parameterNames, job.delimiter, job.copiesColumn,
                                counterParameters(templ)};
    std::optional<RowSource> rows;
    try {
        if (job.rowsPath)
            rows.emplace(*job.rowsPath, rowOptions);
    } catch (const RowsFileError& e) {
        throw Refused{kRefusedUsage, QString::fromUtf8(e.what())};
    }
    // A journaled run takes its numbers with the job's rows (below); a reprint or a resume keeps
    // the numbers it printed with.
    std::optional<std::vector<Values>> numbers;
    if (usesCounters(templ) && !journaled)
        numbers = takeNumbers(job, templ, chosen, rowOptions);

    std::unique_ptr<QPrinter> printer;
    double layoutDpi = job.dpi;
    if (job.toPrinter) {
        if (!QPrinterInfo::availablePrinterNames().contains(job.printerName))
            throw Refused{kRefusedUsage,
                          PrintTr::tr("no printer named %1").arg(quoteForMessage(job.printerName))};
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setPrinterName(job.printerName);
        printer->setFullPage(true);
        printer->setDocName(QFileInfo(job.templateSource).fileName());
        layoutDpi = printer->resolution();
    } else if (job.native) {
        layoutDpi = job.profile->dpi; // exactly the printer's dots
    }
    // A system printer's calibration: every page moved by whole dots of its resolution.
    const int shiftX =
        job.profile && printer ? int(std::lround(job.profile->offsetXMm * layoutDpi / 25.4)) : 0;
    const int shiftY =
        job.profile && printer ? int(std::lround(job.profile->offsetYMm * layoutDpi / 25.4)) : 0;
    // PNG files are made on every core, each label by one worker from layout to file; the
    // rest goes label by label through this thread.
    const bool onWorkers = job.ext == u"png" && !printer;
    // A label printer's dots, or barcodes read back from dots: colours judged for one bit a dot.
    const LayoutOptions options{layoutDpi, job.native   ? OneBit::All
                                           : job.verify ? OneBit::Barcodes
                                                        : OneBit::None};
    std::optional<Layout> layout;
    try {
        if (!onWorkers)
            layout.emplace(templ, options);
    } catch (const std::exception& e) {
        throw Refused{
            kRefusedUsage,
            PrintTr::tr("template %1: %2").arg(job.templateSource, QString::fromUtf8(e.what()))};
    }
    // A label printer's labels are read back from the very dots it gets, by default.
    const bool readBackNative = job.native && (job.verify || job.profile->readBack);
    std::optional<verify::BarcodeReader> reader;
    if (job.verify && !onWorkers && !job.native)
        reader.emplace();

    // Declared before the outputs that write into its files, so those are closed first.
    PendingOutputs outputs;
    // An output that cannot be written is refused like one that fails later (status 1).
    const auto newFile = [&](const QString& finalPath) {
        QString error;
        const QString temp = outputs.add(finalPath, &error);
        if (temp.isEmpty())
            throw Refused{kRefusedData, error};
        return temp;
    };
    std::unique_ptr<PdfOutput> pdf;
    std::unique_ptr<PagedOutput> paged;
    std::unique_ptr<NativeOutput> native;
    if (job.native && !job.outPath.isEmpty()) {
        native = std::make_unique<NativeOutput>(*job.profile, newFile(job.outPath));
    } else if (job.native) {
        // Raw labels for a printer, spooled until every one rendered.
        native = std::make_unique<NativeOutput>(*job.profile);
        if (QString error; !native->open(&error))
            throw Refused{kRefusedUsage, error};
    } else if (printer)
        paged = std::make_unique<PagedOutput>(printer.get());
    else if (job.ext == u"pdf")
        pdf = std::make_unique<PdfOutput>(newFile(job.outPath),
                                          QFileInfo(job.templateSource).completeBaseName());

    Progress progress;
    QStringList warned;
    qint64 submitted = 0; // labels started
    qint64 count = 0;     // labels done
    // What a label's failure means for the run: `where` names its row.
    const auto refusal = [&](std::exception_ptr error, const QString& where) -> Refused {
        try {
            std::rethrow_exception(error);
        } catch (const TemplateError& e) {
            // The template itself cannot print, whatever the row holds.
            return Refused{kRefusedUsage,
                           PrintTr::tr("template %1: %2")
                               .arg(job.templateSource, QString::fromUtf8(e.what()))};
        } catch (const Refused& r) {
            return Refused{r.code, where + r.message};
        } catch (const std::exception& e) {
            return Refused{kRefusedData, where + QString::fromUtf8(e.what())};
        }
    };
    const auto labelDone = [&](const QString& where, const QStringList& missingFields) {
        for (const auto& f : missingFields) {
            if (warned.contains(f))
                continue;
            warned << f;
            progress.interrupt();
            // A field of no parameter never gets here: the layout refuses the template.
            std::fprintf(
                stderr, "tessmark-print: %s%s\n", qUtf8Printable(where),
                qUtf8Printable(
                    PrintTr::tr("no value for %1; printed empty").arg(quoteForMessage(f))));
        }
        ++count;
        progress.tick(count);
    };

    std::unique_ptr<LabelWorkers> workers;
    std::map<qint64, QString> whereOf; // rows of the labels the workers hold
    if (onWorkers) {
        const auto makeWork = [&]() -> LabelWorkers::Work {
            auto reader = job.verify ? std::make_shared<verify::BarcodeReader>() : nullptr;
            return [reader, &templ, &job](const Page& page, const LabelWorkers::Label& label) {
                writePng(page, job.dpi, label.output, reader.get(), templ, label.values);
            };
        };
        workers = std::make_unique<LabelWorkers>(
            templ, options, makeWork,
            [&](const LabelWorkers::Result& r) {
                const QString where = whereOf[r.number];
                whereOf.erase(r.number);
                if (r.error)
                    throw refusal(r.error, where);
                labelDone(where, r.missingFields);
            },
            // One label: one worker, one set of fonts.
            rows ? 0 : 1);
    }

    qint64 taken = 0;
    // The next label's values and where a message says it is; false after the last.
    const auto next = [&](Values& values, QString& where) {
        if (rows) {
            QHash<QString, QString> row;
            try {
                if (!rows->nextLabel(row))
                    return false;
            } catch (const std::exception& e) {
                throw Refused{kRefusedData, QString::fromUtf8(e.what())};
            }
            values = job.fixed;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                values.insert(it.key(), it.value());
            where = PrintTr::tr("row %1: ").arg(rows->rowNumber());
        } else {
            if (taken == 1)
                return false;
            values = job.fixed;
        }
        if (chosen)
            fillBatchValues(templ, chosen->choice.item, values);
        if (numbers && taken >= qint64(numbers->size()))
            throw Refused{kRefusedData, where + QStringLiteral("the rows file changed while "
                                                               "printing; nothing printed")};
        if (numbers)
            values.insert((*numbers)[size_t(taken)]);
        ++taken;
        return true;
    };

    // A journaled run records every label before the first renders: the counter numbers are
    // taken then, and a journal that cannot be written stops the run before anything is sent.
    std::optional<PrintJob> printJob;
    std::vector<QString> whereOfLabel;
    int rendering = -1; // the journaled label being rendered
    if (journaled) {
        std::vector<PlannedLabel> planned;
        if (replay) {
            planned = replay->labels;
            for (const auto& l : planned)
                whereOfLabel.push_back(QStringLiteral("job %1 label %2: ")
                                           .arg(l.reprintOf->job)
                                           .arg(l.reprintOf->label));
        } else {
            Values v;
            for (QString where; next(v, where); where.clear()) {
                planned.push_back({v, 1, std::nullopt});
                whereOfLabel.push_back(where);
            }
        }
        if (!planned.empty()) {
            try {
                JobRecord header =
                    replay ? replay->header
                           : storeJobRecord(
                                 *journalDb, job.templateSource.mid(3).toInt(), templateText,
                                 chosen ? std::optional(chosen->choice.item) : std::nullopt);
                header.profile = job.profile->name;
                header.address = job.profile->address;
                NumbersHook counterNumbers;
                if (!replay && usesCounters(templ))
                    counterNumbers = [&](TMySQL56ConnEx& db, qint64 labels) {
                        return allocateJobNumbers(
                            db, templ, chosen ? std::optional(chosen->choice.item) : std::nullopt,
                            labels);
                    };
                printJob = PrintJob::begin(*journalDb, header, std::move(planned), counterNumbers);
            } catch (const ProductionError& e) {
                throw Refused{kRefusedData, said(e.text())};
            } catch (const DbError& e) {
                throw Refused{
                    kRefusedData,
                    QStringLiteral("print journal: %1; nothing printed").arg(e.message())};
            }
        }
    }
    // An outcome the journal cannot take leaves the labels without one: a resume then prints
    // none of them again, which is the safe side.
    const auto record = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const std::exception& e) {
            progress.interrupt();
            std::fprintf(stderr,
                         "tessmark-print: the print journal could not record the outcome of job "
                         "%lld: %s\n",
                         (long long)printJob->id(), e.what());
        }
    };

    Values values;
    bool confirmedByPrinter = false; // the printer said it printed every label
    try {
        while (true) {
            QString where;
            if (printJob) {
                if (submitted == qint64(printJob->labels().size()))
                    break;
                rendering = int(submitted);
                values = printJob->labels()[size_t(submitted)].values;
                where = whereOfLabel[size_t(submitted)];
            } else if (!next(values, where)) {
                break;
            }
            if (workers) {
                const QString temp =
                    newFile(numberedPath(job.outPath, submitted + 1, rows.has_value()));
                whereOf[submitted++] = where;
                workers->submit(std::move(values), temp);
                continue;
            }
            ++submitted;
            try {
                const Page page = layout->page(values);
                if (reader)
                    if (const auto misread =
                            reader->check(page, layoutDpi, verify::expectedBarcodes(templ, values)))
                        throw Refused{kRefusedData, misread->message()};
                QString error;
                bool ok = true;
                if (pdf) {
                    ok = pdf->addPage(page, &error);
                } else if (native) {
                    const auto expected = readBackNative ? verify::expectedBarcodes(templ, values)
                                                         : std::vector<verify::ExpectedBarcode>{};
                    ok = native->add(page, &error, readBackNative ? &expected : nullptr);
                } else if (paged) {
                    ok = paged->addPage(printers::shiftedPage(page, shiftX, shiftY, layoutDpi),
                                        &error);
                } else {
                    const QString temp =
                        newFile(numberedPath(job.outPath, submitted, rows.has_value()));
                    ok = saveSvg(page, temp, &error);
                }
                if (!ok)
                    throw Refused{kRefusedData, error};
                labelDone(where, page.missingFields);
                rendering = -1;
            } catch (...) {
                throw refusal(std::current_exception(), where);
            }
        }
        if (workers)
            workers->finish();
        if (submitted == 0)
            throw Refused{kRefusedData,
                          rows && rows->rowNumber() > 0
                              ? QStringLiteral("every row asks for 0 copies; nothing printed")
                              : PrintTr::tr("the rows file has no rows; nothing printed")};
        if (numbers && submitted != qint64(numbers->size()))
            throw Refused{kRefusedData, QStringLiteral("the rows file changed while printing; "
                                                       "nothing printed")};
        QString error;
        if (pdf && !pdf->finish(&error))
            throw Refused{kRefusedData, error};
        if (native && !native->finish(&error))
            throw Refused{kRefusedData, error};
        printers::SendWatch watch;
        const bool toSend = native && job.outPath.isEmpty();
        struct Watched {
            bool on;
            ~Watched() {
                if (on)
                    PendingOutputs::watchSend(nullptr);
            }
        } watched{toSend};
        if (toSend)
            PendingOutputs::watchSend(&watch);
        if (!outputs.commit(&error))
            throw Refused{kRefusedData, error};
        if (paged && !paged->finish(&error))
            throw Refused{kRefusedData, error};
        if (toSend) {
            // Every label rendered: now the printer gets them. A failure here is not undone;
            // the message says how many labels the printer confirmed.
            const printers::SendResult sent = native->send({}, &watch);
            if (printJob)
                record([&] { printJob->outcome(sent); });
            if (!sent.ok)
                throw Refused{
                    kPrinterFailed,
                    printJob ? QStringLiteral("%1 (%2)").arg(
                                   sent.error, journalOutcomeText(sent, printJob->id(),
                                                                  int(printJob->labels().size())))
                             : sent.error};
            confirmedByPrinter = sent.confirmed == native->labels();
        }
    } catch (const Refused& r) {
        progress.interrupt();
        if (printJob && r.code != kPrinterFailed)
            record([&] {
                if (rendering >= 0)
                    printJob->refused(rendering, r.message);
                else
                    printJob->stopped(r.message);
            });
        workers.reset(); // no label is still being written when the outputs are removed
        if (printer)
            printer->abort(); // nothing of the job reaches the printer
        throw;
    }
    progress.done(count);
    if (printJob)
        std::fprintf(stderr, "tessmark-print: %s\n",
                     qUtf8Printable((confirmedByPrinter
                                         ? PrintTr::tr("print journal job %1: %2 labels printed, "
                                                       "confirmed by the printer")
                                         : PrintTr::tr("print journal job %1: %2 labels sent"))
                                        .arg(printJob->id())
                                        .arg(count)));
    // Said once labels exist, on stderr: stdout stays the caller's.
    if (chosen)
        std::fprintf(stderr, "tessmark-print: printed with template %s: %s\n",
                     qUtf8Printable(describeTemplate(chosen->choice.chosen)),
                     qUtf8Printable(said(chosen->choice.why)));
    return 0;
}

} // namespace

// Qt's notes for developers (e.g. about XDG_RUNTIME_DIR) are not for the operator's terminal;
// warnings of our own go through fprintf.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tessmark-print: %s\n", qUtf8Printable(message));
}

} // namespace tessmark

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::puts(qUtf8Printable(tessmark::versionLine(QStringLiteral("tessmark-print"))));
            return 0;
        }
    tessmark::PendingOutputs::removeOnSignals();
    qInstallMessageHandler(tessmark::quietQtMessages);
    // Rendering and printing need fonts but no display: also on a desktop, connecting to it
    // would only add to the time of a single label.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tessmark::tuneAllocator();
    // Qt decodes arguments with replacement characters; remember which ones were not UTF-8.
    QStringList notUtf8;
    for (int i = 1; i < argc; ++i)
        if (QString text; !tessmark::strictUtf8(argv[i], text))
            notUtf8 << text;
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevant"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessmark"));
    if (tessmark::chineseLocale()) {
        tessmark::installQtChinese();
        tessmark::installChinese({QStringLiteral("tessreport"), QStringLiteral("tessmark"),
                                  QStringLiteral("tessmark_print")});
    }
    try {
        return tessmark::run(app, notUtf8);
    } catch (const tessmark::Refused& r) {
        std::fprintf(stderr, "tessmark-print: %s\n", qUtf8Printable(r.message));
        return r.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessmark-print: %s\n", e.what());
        return tessmark::kRefusedData;
    }
}
