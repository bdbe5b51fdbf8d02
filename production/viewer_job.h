// A label the report component's viewer prints to a printer profile, on the journal like the
// command line's: recorded with its counter numbers before anything is sent.
#pragma once

#include "print_job.h"

namespace tessmark {

// The template the viewer shows, as the store holds it.
struct ShownTemplate {
    qint32 id = 0;
    QString name;
    QByteArray text; // the stored text the viewer loaded
};

// Records one label of `shown` through `profile` (at `address`) with `values`, taking the
// numbers of its counter-bound parameters (no batch item: a per-batch counter is refused) and
// writing them into `values`. Throws ProductionError, or DbError when the journal cannot be
// written: nothing may be sent then.
PrintJob beginViewerJob(TMySQL56ConnEx& db, const ShownTemplate& shown, const QString& profile,
                        const QString& address, tessreport::Values& values);

} // namespace tessmark
