// What a raw printer says of itself when asked: ZPL's host status (~HS, three framed strings)
// or TSPL's status byte (<ESC>!?). Parsing only, no I/O.
#pragma once

#include "profile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessreport::printers {

struct PrinterStatus {
    // Conditions that keep the printer from printing.
    bool paperOut = false;
    bool ribbonOut = false;
    bool headOpen = false;
    bool paused = false;
    bool bufferFull = false;
    bool paperJam = false;    // TSPL
    bool coverOpen = false;   // TSPL (an option of some models)
    bool temperature = false; // TSPL: the surroundings too hot or cold
    bool printing = false;    // TSPL: a label is being printed
    // ZPL only (-1 from TSPL, whose byte has no counts): formats received and not yet begun,
    // and the labels still to print of the format being printed.
    int formatsWaiting = -1;
    int labelsRemaining = -1;

    bool counts() const { return formatsWaiting >= 0; }
    // Why it cannot print now ("paper out, paused"), in the user's language; empty when it can.
    QString stopReason() const;
    // Nothing waiting and nothing printing (TSPL: nothing printing and nothing wrong).
    bool idle() const;
};

// The question that asks a printer of `language` its status.
QByteArray statusQuestion(Language language);

enum class StatusParse { Done, NeedMore, Malformed };
// Reads a whole answer at the start of `bytes`: Done with *status and *used (its length);
// NeedMore while it has not ended; Malformed with *error naming what was wrong.
StatusParse parseStatus(Language language, QByteArrayView bytes, PrinterStatus* status,
                        qsizetype* used, QString* error);

} // namespace tessreport::printers
