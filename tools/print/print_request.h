// The body of a print service request, POST /print:
//   {"template": "db:12" | "<name>", "profile": "line-3", "values": {...}, "copies": 1}
// or, instead of "template", "batch": "K2309-A1@Z" with an optional "group": the template store
// chooses the template for that batch item.
// Every key is one of these, once; a misspelt key is refused by name, as a rows file's column
// is, rather than printing a label without what it meant.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <variant>

namespace tessmark {

struct PrintRequest {
    QString templateSource; // db:ID or a template's name; empty with a batch item
    QString batch;          // the batch item as written, checked when resolved
    std::optional<QString> group;
    QString profile;
    // The "values" object as the request wrote it (numbers keep their characters); empty when
    // not given. Its keys are checked against the template's parameters later.
    QByteArray values;
    int copies = 1;
};

constexpr int kMaxCopies = 1000;

// The request, or why it is refused (a 400).
std::variant<PrintRequest, QString> parsePrintRequest(QByteArrayView body);

} // namespace tessmark
