#include "print_request.h"
#include "print_tr.h"

#include "core/json_text.h"
#include "core/values.h"

#include <QStringList>
#include <optional>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace tessmark {

using tessreport::quoteForMessage;
using namespace Qt::StringLiterals;

namespace {

const QStringList& requestKeys() {
    static const QStringList keys{"template", "batch", "group", "profile", "values", "copies"};
    return keys;
}

// A value as the request wrote it, for a message: a string quoted as elsewhere, anything else
// as its JSON text, cut to a few dozen characters with its length.
QString shown(const QByteArray& json, const std::optional<QString>& string) {
    if (string)
        return quoteForMessage(*string);
    const QString text = QString::fromUtf8(json);
    constexpr qsizetype kShown = 40;
    if (text.size() <= kShown)
        return text;
    return PrintTr::tr("%1… (%2 characters)").arg(text.left(kShown)).arg(text.size());
}

// Reads the request's top-level object; each top-level value is taken as the request wrote it
// (the stream's position brackets it), so numbers and escapes reach the values' own reader
// untouched. Numbers arrive as their text (RapidJSON's numbers-as-strings mode).
struct RequestHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RequestHandler> {
    RequestHandler(const rapidjson::MemoryStream& s, QByteArrayView b)
        : in(s)
        , body(b) {}

    const rapidjson::MemoryStream& in;
    QByteArrayView body;
    int depth = 0;
    QString key;
    QStringList seen;
    size_t valueFrom = 0;
    bool number = false;           // the top-level value is a number
    std::optional<QString> string; // the top-level value is text
    QString error;
    std::optional<PrintRequest> request;
    bool hasTemplate = false, hasProfile = false;

    bool fail(const QString& reason) {
        error = reason;
        return false;
    }

    // A value starts: at the top level, remember its kind.
    void begin(bool isNumber, std::optional<QString> text = std::nullopt) {
        if (depth != 1)
            return;
        number = isNumber;
        string = std::move(text);
    }
    // A value ended: at the top level, take it.
    bool end() { return depth != 1 || take(); }

    bool take() {
        QByteArray json =
            body.sliced(qsizetype(valueFrom), qsizetype(in.Tell() - valueFrom)).toByteArray();
        // What lies between the key and its value.
        json = json.trimmed();
        if (json.startsWith(':'))
            json = json.mid(1).trimmed();
        PrintRequest& r = *request;
        if (key == u"template" || key == u"profile" || key == u"batch" || key == u"group") {
            if (!string)
                return fail(PrintTr::tr("%1 %2 is not text").arg(key, shown(json, string)));
            if (key == u"group")
                r.group = *string;
            else
                (key == u"template" ? r.templateSource
                 : key == u"batch"  ? r.batch
                                    : r.profile) = *string;
            return true;
        }
        if (key == u"values") {
            if (!json.startsWith('{'))
                return fail(PrintTr::tr("values %1 is not a JSON object of parameter values")
                                .arg(shown(json, string)));
            r.values = json;
            return true;
        }
        bool ok = number;
        r.copies = ok ? json.toInt(&ok) : 0;
        if (!ok || r.copies < 1 || r.copies > kMaxCopies)
            return fail(PrintTr::tr("copies %1 is not a whole number from 1 to %2%3")
                            .arg(shown(json, string))
                            .arg(kMaxCopies)
                            .arg(string ? PrintTr::tr(" (a JSON number, not text)") : QString()));
        return true;
    }

    bool StartObject() {
        if (depth == 0) {
            request.emplace();
            ++depth;
            return true;
        }
        begin(false);
        ++depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        return depth == 0 || end();
    }
    bool StartArray() {
        if (depth == 0)
            return fail(PrintTr::tr("not a JSON object"));
        begin(false);
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        return end();
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (depth != 1)
            return true;
        key = QString::fromUtf8(s, n);
        if (!requestKeys().contains(key))
            return fail(PrintTr::tr("%1 is not a key of a print request (template, batch, "
                                    "group, profile, values, copies)")
                            .arg(quoteForMessage(key)));
        if (seen.contains(key))
            return fail(PrintTr::tr("%1 is given twice").arg(quoteForMessage(key)));
        seen << key;
        valueFrom = in.Tell();
        return true;
    }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        begin(false, QString::fromUtf8(s, n));
        return end();
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) {
        begin(true);
        return end();
    }
    // true, false, null
    bool Default() {
        if (depth == 0)
            return fail(PrintTr::tr("not a JSON object"));
        begin(false);
        return end();
    }
};

} // namespace

std::variant<PrintRequest, QString> parsePrintRequest(QByteArrayView body) {
    rapidjson::MemoryStream in(body.data(), size_t(body.size()));
    RequestHandler handler(in, body);
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(in, handler);
    if (!handler.error.isEmpty())
        return handler.error;
    if (result.IsError())
        return tessreport::json::parseErrorText(body, result.Code(), result.Offset());
    if (!handler.request)
        return PrintTr::tr("not a JSON object");
    PrintRequest& r = *handler.request;
    if (handler.seen.contains(u"template"_s) && handler.seen.contains(u"batch"_s))
        return PrintTr::tr("give either template or batch: the batch item chooses the template");
    if (r.group && !handler.seen.contains(u"batch"_s))
        return PrintTr::tr("group narrows the templates a batch item chooses among; no batch "
                           "given");
    if (r.templateSource.isEmpty() && !handler.seen.contains(u"batch"_s))
        return PrintTr::tr("no template given");
    if (r.profile.isEmpty())
        return PrintTr::tr("no printer profile given");
    return std::move(r);
}

} // namespace tessmark
