// A journaled label as the windows show and print it again: its template text with the values it
// was printed with, and the command that prints it again through the one reprint path we have
// (tessmark-print --reprint, which records the reprint).
#pragma once

#include "journal.h"
#include "two_languages.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace tessmark {

// The template text job `job` printed, each parameter's sample replaced by label `label`'s value:
// what a viewer showing the samples draws is then the label as it was printed. Throws
// ProductionError when the job or the label is unknown, or the text is in neither the store nor
// its history (or the job printed a template file).
QByteArray labelAsPrinted(PrintJournal& journal, qint64 job, int label);

// The names of this workstation's printer profiles, in the file's order.
QStringList printerProfileNames();

// tessmark-print beside the program's executable (`programDir`); empty when it is not there.
QString printToolPath(const QString& programDir);

// The arguments that print label `label` of job `job` again through profile `profile`.
QStringList reprintArguments(qint64 job, int label, const QString& profile);

// The environment tessmark-print runs in for a window: the caller's, its messages in Chinese.
QProcessEnvironment chineseToolEnvironment(QProcessEnvironment env);

} // namespace tessmark
