/*
 * Finds parameters by name, names object kinds for the JSON format and for the user, splits texts
 * at field marks, and checks field marks and counter definitions. splitFields is the lenient
 * parser behind fieldNames: a mark that is never closed stays literal text. fieldMarkProblem walks
 * the same marks strictly and returns a message for the first mark that cannot be filled in, or an
 * empty string when every field names a parameter. counterProblem likewise returns the first
 * reason a counter definition cannot be kept, or an empty string.
 */
#include "model.h"
#include "translate.h"

#include "values.h"

#include <QSet>

namespace tessreport {

// A linear search that returns the first parameter with this name, or nullptr when there is none.
const Parameter* Template::parameter(const QString& name) const {
    for (const auto& p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Forwards to the const overload so the search exists once; the cast only removes the const that
// the forward added.
Parameter* Template::parameter(const QString& name) {
    return const_cast<Parameter*>(std::as_const(*this).parameter(name));
}

QString Template::kindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("text");
    case ObjectKind::Barcode:
        return QStringLiteral("barcode");
    case ObjectKind::Line:
        return QStringLiteral("line");
    case ObjectKind::Rectangle:
        return QStringLiteral("rectangle");
    case ObjectKind::Ellipse:
        return QStringLiteral("ellipse");
    case ObjectKind::Image:
        return QStringLiteral("image");
    }
    // Reached only for a value outside the enumeration, which then gets an empty name.
    return {};
}

QString Template::kindLabel(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("文本");
    case ObjectKind::Barcode:
        return QStringLiteral("条码");
    case ObjectKind::Line:
        return QStringLiteral("直线");
    case ObjectKind::Rectangle:
        return QStringLiteral("矩形");
    case ObjectKind::Ellipse:
        return QStringLiteral("椭圆");
    case ObjectKind::Image:
        return QStringLiteral("图片");
    }
    return {};
}

// For example, "A[#{x}#]B" gives "A", field "x", "B". "A[#{x" gives one literal "A[#{x". An empty
// text gives no pieces. A close mark is searched only after the open mark, so "[#{a[#{b}#]" gives
// a field named "a[#{b".
std::vector<TextPiece> splitFields(const QString& text) {
    std::vector<TextPiece> pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(kFieldOpen, pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(kFieldClose, open + kFieldOpen.size());
        if (open < 0 || close < 0) {
            pieces.push_back({text.mid(pos), false});
            break;
        }
        // When a mark starts right at pos, no empty literal piece is added.
        if (open > pos)
            pieces.push_back({text.mid(pos, open - pos), false});
        pieces.push_back(
            {text.mid(open + kFieldOpen.size(), close - open - kFieldOpen.size()), true});
        pos = close + kFieldClose.size();
    }
    return pieces;
}

// The set drops repeats while the list keeps the order of first appearance.
QStringList fieldNames(const QString& text) {
    QStringList names;
    QSet<QString> seen;
    for (const auto& p : splitFields(text))
        if (p.isField && !seen.contains(p.text)) {
            seen.insert(p.text);
            names << p.text;
        }
    return names;
}

QString fieldMarkProblem(const QString& text, const Template& t) {
    // Positions in characters, as a user counts them (one for a character beyond U+FFFF).
    const auto at = [&](qsizetype index) {
        // Counts code points before the index, plus one; index 0 gives character 1.
        return QStringView(text).left(index).toUcs4().size() + 1;
    };
    const auto mark = [](const QString& name) {
        return quoteForMessage(kFieldOpen.toString() + name + kFieldClose.toString());
    };
    for (qsizetype pos = 0;;) {
        const qsizetype open = text.indexOf(kFieldOpen, pos);
        if (open < 0)
            return {};
        const qsizetype start = open + kFieldOpen.size();
        const qsizetype close = text.indexOf(kFieldClose, start);
        const qsizetype inner = text.indexOf(kFieldOpen, start);
        // An open mark before the next close mark means nesting; in "[#{a[#{b}#]" the inner mark
        // is at character 5 and the outer at character 1.
        if (inner >= 0 && (close < 0 || inner < close))
            return Tr::tr("field marks are nested: \"[#{\" at character %1 opens a field "
                          "inside the one opened at character %2; a field holds the name "
                          "of one parameter")
                .arg(at(inner))
                .arg(at(open));
        if (close < 0)
            return Tr::tr("the field mark \"[#{\" at character %1 is not closed with "
                          "\"}#]\"")
                .arg(at(open));
        const QString name = text.mid(start, close - start);
        if (!t.parameter(name)) {
            QString why = Tr::tr("the field %1 at character %2 names no parameter of the "
                                 "template")
                              .arg(mark(name))
                              .arg(at(open));
            // Adds a hint only when the trimmed name would match a parameter.
            if (const QString trimmed = name.trimmed(); trimmed != name && t.parameter(trimmed))
                why += Tr::tr(" (the parameter is %1, without the blanks)")
                           .arg(quoteForMessage(trimmed));
            return why;
        }
        // Continues after this close mark, so each mark is checked in order and the first problem
        // wins.
        pos = close + kFieldClose.size();
    }
}

} // namespace tessreport

namespace tessreport {

// The checks run in order, and the first one that fails gives the message.
QString counterProblem(const ParameterCounter& c) {
    // Blanks at the ends are refused: the counter table's key would not tell "A " from "A".
    if (c.name.isEmpty() || c.name.trimmed() != c.name || c.name.size() > kMaxCounterNameChars)
        return QStringLiteral("the counter's name must be 1 to %1 characters, without blanks at "
                              "either end")
            .arg(kMaxCounterNameChars);
    if (c.width < 0 || c.width > kMaxCounterWidth)
        return QStringLiteral("the counter's width %1 is not between 0 and %2")
            .arg(c.width)
            .arg(kMaxCounterWidth);
    if (!c.sscc)
        return {};
    // The SSCC rules apply only when the counter has an SSCC.
    if (c.sscc->extension < 0 || c.sscc->extension > 9)
        return QStringLiteral("the SSCC's extension %1 is not a digit 0-9").arg(c.sscc->extension);
    if (!c.prefix.isEmpty() || c.width != 0)
        return QStringLiteral("an SSCC counter takes no prefix or width: the company prefix "
                              "fixes its digits");
    // An SSCC names one carton in every warehouse: a sequence per batch item would repeat it.
    if (c.perBatch)
        return QStringLiteral("an SSCC counter cannot count per batch item: its numbers would "
                              "repeat across batch items");
    return {};
}

} // namespace tessreport
