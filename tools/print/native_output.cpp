#include "native_output.h"
#include "print_tr.h"

#include "core/layout.h"
#include "printers/native_language.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"

#include <QDir>
#include <QTemporaryFile>

namespace tessmark {

using namespace tessreport;
using namespace tessreport::printers;

NativeOutput::NativeOutput(PrinterProfile profile, const QString& spoolPath)
    : p(std::move(profile)) {
    if (spoolPath.isEmpty()) {
        // Qt makes it with O_TMPFILE and names it only when asked its name: never ask.
        spool = std::make_unique<QTemporaryFile>();
        where = QDir::tempPath();
    } else {
        spool = std::make_unique<QFile>(spoolPath);
        where = spoolPath;
    }
}

NativeOutput::~NativeOutput() = default;

bool NativeOutput::open(QString* error) {
    if (spool->isOpen())
        return true;
    auto* temporary = qobject_cast<QTemporaryFile*>(spool.get());
    if (temporary ? temporary->open() : spool->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    *error = PrintTr::tr("cannot write %1: %2").arg(where, spool->errorString());
    return false;
}

bool NativeOutput::add(const Page& page, QString* error,
                       const std::vector<verify::ExpectedBarcode>* expected) {
    if (!open(error))
        return false;
    const std::optional<Dots> placed = printerDots(page, p, expected, error);
    if (!placed)
        return false;
    const QByteArray job = nativeLabel(*placed, p);
    if (spool->write(job) != job.size()) {
        *error = PrintTr::tr("cannot write %1: %2").arg(where, spool->errorString());
        return false;
    }
    size += job.size();
    ends.push_back(size);
    return true;
}

bool NativeOutput::finish(QString* error) {
    if (spool->isOpen() && (!spool->flush() || spool->error() != QFileDevice::NoError)) {
        *error = PrintTr::tr("cannot write %1: %2").arg(where, spool->errorString());
        return false;
    }
    // The unnamed one stays open: closing it would be its end.
    if (!qobject_cast<QTemporaryFile*>(spool.get()))
        spool->close();
    return true;
}

SendResult NativeOutput::send(const LinkTimeouts& t, SendWatch* watch) {
    // Mapped, not read: a batch of many labels costs no memory of its own.
    const uchar* data = size > 0 && spool->isOpen() ? spool->map(0, size) : nullptr;
    if (size > 0 && !data)
        return {false, 0, PrintTr::tr("cannot read %1: %2").arg(where, spool->errorString())};
    PrinterLink link(p, t);
    return link.send(QByteArrayView(data, size), ends, watch);
}

std::optional<PrinterProfile> profileNamed(const QString& name, QString* error) {
    return profileNamed(loadProfiles(), name, error);
}

std::optional<PrinterProfile> profileNamed(const std::vector<PrinterProfile>& profiles,
                                           const QString& name, QString* error) {
    if (const PrinterProfile* p = findProfile(profiles, name)) {
        if (const QStringList problems = p->problems(); !problems.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(p->describe(), problems.join(u"; "));
            return std::nullopt;
        }
        return *p;
    }
    QStringList names;
    for (const auto& p : profiles)
        names << p.name;
    *error = PrintTr::tr("no printer profile named \"%1\" in %2 (%3)")
                 .arg(name, profilesFilePath(),
                      names.isEmpty() ? PrintTr::tr("it has none")
                                      : PrintTr::tr("it has ") + names.join(u", "));
    return std::nullopt;
}

} // namespace tessmark
