// The print service's answers: HTTP statuses, the JSON of a refusal and the stable codes
// production software reads instead of the reasons' words (README, "The print service").
#pragma once

#include "core/problems.h"
#include "http_front.h"
#include "print_job.h"
#include "printers/printer_link.h"

#include <QJsonObject>
#include <QString>

namespace tessmark {

namespace Status {
constexpr int Ok = 200, BadRequest = 400, Unauthorized = 401, NotFound = 404, Conflict = 409,
              PayloadTooLarge = 413, UnprocessableEntity = 422, BadGateway = 502,
              ServiceUnavailable = 503;
} // namespace Status

// A refused request: its status, the reason, and the stable code production software reads
// instead of the reason's words.
struct Answer {
    int status;
    QString message;
    const char* code = "bad_request";
};

HttpAnswer json(const QJsonObject& o, int status = Status::Ok);
HttpAnswer error(const Answer& a);
// A job its printer did not print whole: the reason, the stable code, and what the journal
// holds of its labels (numbered from 0), as PrintJob::outcome recorded them.
HttpAnswer printerTrouble(const tessreport::printers::SendResult& sent, const PrintJob& job);
// Said when asked, after the locale's catalog is loaded.
Answer noToken();
const char* codeOf(tessreport::ProblemKind kind);
// A label error names its problem when an object (or the label) is the cause; the others are
// the printer's dots: a barcode that does not read back, or the offset pushing dots off the
// media.
const char* codeOf(const tessreport::LabelError& e);

} // namespace tessmark
