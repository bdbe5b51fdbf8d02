// The command line as the operating system gave it: parameter 0 is the full path of the running
// executable, parameters 1..N follow.
#pragma once

#include <QString>
#include <QStringList>
#include <climits>

namespace tessmark {

// Keeps argv as given, before QApplication strips the options it knows (-style, -platform...),
// so that an upgrade hands every parameter on unchanged. Call first thing in main().
void captureArguments(int argc, char** argv);

// The captured parameters (else QCoreApplication::arguments()), with parameter 0 replaced by the
// full path of the running executable when a QCoreApplication exists.
QStringList programArguments();

// True when one of the parameters 1..N of args is the option name: one or two leading hyphens;
// in the two-hyphen form anything from the first '=' on is dropped; case-sensitive.
bool hasOption(const QStringList& args, const QString& name);
bool hasOption(const QString& name); // on programArguments()

// Parameters first..last of args, both ends included. A negative index counts from the end
// (-1 is the last parameter) and is then clamped to 0; an index beyond N means N + 1.
QStringList GetParams(const QStringList& args, int first, int last);
QStringList GetParams(int first, int last = INT_MAX); // on programArguments()

} // namespace tessmark
