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
#include "command_line.h"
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
        std::fprintf(stderr, "%s%s%s", tty ? "\r" : "",
                     qUtf8Printable(PrintTr::tr("%1 labels, %2/s")
                                        .arg(n)
                                        .arg(n * 1000.0 / std::max<qint64>(1, last), 0, 'f', 0)),
                     tty ? "" : "\n");
        shown = true;
    }
    void done(qint64 n) {
        if (shown)
            std::fprintf(stderr, "%s%s\n", tty ? "\r" : "",
                         qUtf8Printable(PrintTr::tr("%1 labels done").arg(n)));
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
        throw Refused{kRefusedUsage, PrintTr::tr("print journal: %1").arg(e.message())};
    }
    if (!r)
        return r;
    // The command line prints one copy a label; the service's labels with copies are printed
    // again as the service prints them, or not at all.
    for (const PlannedLabel& l : r->labels)
        if (l.copies != 1)
            throw Refused{kRefusedUsage,
                          (job.journal.resume
                               ? PrintTr::tr("job %1 label %2 was printed with %3 copies, which "
                                             "the command line does not print; resume it "
                                             "through the print service (POST /jobs/%1/resume)")
                               : PrintTr::tr("job %1 label %2 was printed with %3 copies, which "
                                             "the command line does not print"))
                              .arg(r->original.job.id)
                              .arg(l.reprintOf->label)
                              .arg(l.copies)};
    if (!job.profile) {
        QString error;
        job.profile = profileNamed(r->header.profile, &error);
        if (!job.profile)
            throw Refused{kRefusedUsage,
                          PrintTr::tr("job %1: %2").arg(r->original.job.id).arg(error)};
    }
    if (!job.profile->isRaw())
        throw Refused{kRefusedUsage, PrintTr::tr("%1 prints through the system's printer "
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
        throw Refused{kRefusedUsage, PrintTr::tr("counters: %1").arg(e.message())};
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
            throw Refused{kRefusedData, where + PrintTr::tr("the rows file changed while "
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
                whereOfLabel.push_back(
                    PrintTr::tr("job %1 label %2: ").arg(l.reprintOf->job).arg(l.reprintOf->label));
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
                throw Refused{kRefusedData,
                              PrintTr::tr("print journal: %1; nothing printed").arg(e.message())};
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
            std::fprintf(stderr, "tessmark-print: %s\n",
                         qUtf8Printable(PrintTr::tr("the print journal could not record the "
                                                    "outcome of job %1: %2")
                                            .arg(printJob->id())
                                            .arg(QString::fromUtf8(e.what()))));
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
                              ? PrintTr::tr("every row asks for 0 copies; nothing printed")
                              : PrintTr::tr("the rows file has no rows; nothing printed")};
        if (numbers && submitted != qint64(numbers->size()))
            throw Refused{kRefusedData, PrintTr::tr("the rows file changed while printing; "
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
        std::fprintf(stderr, "tessmark-print: %s\n",
                     qUtf8Printable(PrintTr::tr("printed with template %1: %2")
                                        .arg(describeTemplate(chosen->choice.chosen),
                                             said(chosen->choice.why))));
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
