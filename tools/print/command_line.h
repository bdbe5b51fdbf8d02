// What a tessmark-print command line asks for: the job it describes, checked before anything
// starts, and the refusal that ends a run with its exit status.
#pragma once

#include "core/values.h"
#include "journal_run.h"
#include "print_service.h"
#include "printers/profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QGuiApplication;

namespace tessmark {

constexpr int kRefusedData = 1;
constexpr int kRefusedUsage = 2;
// Every label rendered, but the printer did not take them all: the message says how many it got.
constexpr int kPrinterFailed = 3;

// Ends the run: the message goes to stderr, outputs started so far are removed on the way out.
struct Refused {
    int code;
    QString message;
};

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
    tessreport::Values fixed;
    // --profile, or the settings a .zpl/.tspl output is written with.
    std::optional<tessreport::printers::PrinterProfile> profile;
    bool native = false; // raw ZPL or TSPL, into -o or to the profile's printer
    bool calibration = false;
    bool serve = false;
    ServiceOptions service;
    std::optional<QString> batch; // --batch: the store chooses the template
    std::optional<QString> group;
    JournalRequest journal; // --reprint JOB[:LABEL], --resume JOB
};

// Throws Refused; --help prints and exits.
Job parseCommandLine(const QGuiApplication& app, const QStringList& notUtf8);

// TEMPLATE is a file or db:ID (read from the template store with the program's settings).
// Throws Refused.
QByteArray readTemplateBytes(const QString& source);

} // namespace tessmark
