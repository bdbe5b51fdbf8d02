#include "json_text.h"
#include "translate.h"

#include "values.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessreport::json {
namespace {

// The surrogate that the three bytes at `at` encode (ED A0..BF 80..BF), or 0.
char16_t encodedSurrogate(QByteArrayView s, qsizetype at) {
    if (at < 0 || at + 2 >= s.size())
        return 0;
    const auto b0 = uchar(s[at]), b1 = uchar(s[at + 1]), b2 = uchar(s[at + 2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80)
        return 0;
    return char16_t(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

QString surrogateText(char16_t c) {
    return Tr::tr("a lone surrogate (\\u%1), which is no character")
        .arg(QString::number(c, 16).rightJustified(4, u'0'));
}

// A key as a message shows it: short keys as they are, long ones quoted and cut.
QString keyText(const std::string& key) {
    const QString k = QString::fromStdString(key);
    return k.size() <= 40 ? k : quoteForMessage(k);
}

// Goes over the whole text once, keeping per open object the keys seen so far.
struct StrictHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StrictHandler> {
    struct Level {
        QString path;
        bool object = false;
        std::unordered_set<std::string> keys;
        std::string key;
        qsizetype index = 0;
    };
    std::vector<Level> levels;
    QString error;

    // The path of the value that starts now.
    QString here() const {
        if (levels.empty())
            return QStringLiteral("document");
        const Level& l = levels.back();
        if (!l.object)
            return l.path + QStringLiteral("[%1]").arg(l.index);
        return levels.size() == 1 ? keyText(l.key) : l.path + u'.' + keyText(l.key);
    }
    bool fail(const QString& why) {
        error = why;
        return false;
    }
    bool done() {
        if (!levels.empty() && !levels.back().object)
            ++levels.back().index;
        return true;
    }
    bool Default() { return done(); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (const QString why = stringProblem(QByteArrayView(s, n)); !why.isEmpty())
            return fail(Tr::tr("%1 holds %2").arg(here(), why));
        return done();
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        Level& l = levels.back();
        l.key.assign(s, n);
        if (const QString why = stringProblem(QByteArrayView(s, n)); !why.isEmpty())
            return fail(Tr::tr("a key of %1 holds %2").arg(l.path, why));
        if (!l.keys.insert(l.key).second)
            return fail(Tr::tr("the key %1 is given twice in %2; each key is given once")
                            .arg(quoteForMessage(QString::fromStdString(l.key)), l.path));
        return true;
    }
    bool StartObject() {
        levels.push_back({here(), true, {}, {}, 0});
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        levels.pop_back();
        return done();
    }
    bool StartArray() {
        levels.push_back({here(), false, {}, {}, 0});
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        levels.pop_back();
        return done();
    }
};

} // namespace

QString strictProblem(QByteArrayView json, bool* notJson) {
    StrictHandler handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream in(json.data(), size_t(json.size()));
    // Iterative: a deeply nested text cannot run the stack out.
    constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseIterativeFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(in, handler);
    if (notJson)
        *notJson = handler.error.isEmpty() && result.IsError();
    if (!handler.error.isEmpty())
        return handler.error;
    if (result.IsError())
        return parseErrorText(json, result.Code(), result.Offset());
    return {};
}

QString stringProblem(QByteArrayView utf8) {
    // The raw bytes were validated as UTF-8 while parsing (kParseValidateEncodingFlag); what an
    // escape makes is valid too, but for a lone surrogate.
    for (qsizetype i = utf8.indexOf('\xED'); i >= 0; i = utf8.indexOf('\xED', i + 1))
        if (const char16_t c = encodedSurrogate(utf8, i))
            return surrogateText(c);
    return {};
}

QString parseErrorText(QByteArrayView json, int code, std::size_t offset) {
    const qsizetype at = qsizetype(offset);
    const int byte = at < json.size() ? uchar(json[at]) : -1;
    QString reason;
    switch (code) {
    case rapidjson::kParseErrorStringMissQuotationMark:
        if (byte == 0)
            reason = Tr::tr("a NUL character (byte 0) inside a string; JSON writes it "
                            "as \\u0000");
        break;
    case rapidjson::kParseErrorStringEscapeInvalid:
        if (byte >= 0 && byte < 0x20)
            reason = Tr::tr("a control character (byte 0x%1) inside a string; JSON "
                            "writes it as a \\u escape")
                         .arg(QString::number(byte, 16).rightJustified(2, u'0'));
        break;
    case rapidjson::kParseErrorStringInvalidEncoding:
        if (const char16_t c = encodedSurrogate(json, at))
            reason = surrogateText(c);
        break;
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: {
        // The offset is the escape's backslash: "\ud800".
        const QByteArrayView escape =
            at >= 0 && at + 6 <= json.size() ? json.sliced(at, 6) : QByteArrayView();
        if (escape.size() == 6 && escape.startsWith("\\u"))
            reason = Tr::tr("a lone surrogate (%1), which is no character")
                         .arg(QString::fromLatin1(escape.toByteArray()).toLower());
        break;
    }
    default:
        break;
    }
    if (reason.isEmpty())
        reason = QString::fromUtf8(rapidjson::GetParseError_En(rapidjson::ParseErrorCode(code)));
    return Tr::tr("not JSON: %1 (at byte %2)").arg(reason).arg(offset + 1);
}

} // namespace tessreport::json
