#include "shaping.h"
#include "translate.h"

#include "values.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <mutex>

namespace tessreport {
namespace {

// Calls `f` with each code point of `text` (Qt's own iterator is private).
template <typename F> void forEachCodePoint(QStringView text, F f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!f(c))
            return;
    }
}

} // namespace

ShapedLine shapeLine(const QFont& font, const QString& text) {
    ShapedLine out;
    QTextLayout tl(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    tl.setTextOption(opt);
    tl.beginLayout();
    QTextLine line = tl.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, -line.ascent()));
        out.width = line.naturalTextWidth();
        out.ascent = line.ascent();
        out.descent = line.descent();
    }
    tl.endLayout();
    if (!line.isValid()) {
        const QFontMetricsF fm(font);
        out.ascent = fm.ascent();
        out.descent = fm.descent();
        return out;
    }
    out.runs = tl.glyphRuns();
    return out;
}

QString composed(const QString& text) {
    // Below U+0300 nothing composes; most texts end here without a look-up.
    for (const QChar c : text)
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

bool needsShaping(QStringView text) {
    bool needs = false;
    forEachCodePoint(text, [&](char32_t c) {
        if (c < 0x300) // Latin-1 and its extensions: no marks, nothing joins
            return true;
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            needs = true;
            return false;
        default:
            break;
        }
        switch (QChar::script(c)) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Bopomofo:
            return true;
        default:
            needs = true;
            return false;
        }
    });
    return needs;
}

QFont shapingFont(const QFont& font, QStringView text) {
    if (font.styleStrategy() != QFont::PreferNoShaping || !needsShaping(text))
        return font;
    QFont shaped = font;
    shaped.setStyleStrategy(QFont::PreferDefault);
    return shaped;
}

bool hasMissingGlyph(const QList<QGlyphRun>& runs) {
    for (const QGlyphRun& run : runs) {
        // Qt's last resort for a script that no font shapes (Khmer here) is a font engine with
        // no font behind it, which draws nothing: no size and no tables.
        const QRawFont font = run.rawFont();
        if (font.pixelSize() <= 0 && font.fontTable("head").isEmpty())
            return true;
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return true;
    }
    return false;
}

namespace {

// Whether Qt finds a glyph for `c` alone with `font`, fallbacks included; remembered per font
// and character, since a refused batch asks again for every row.
bool printsAlone(const QFont& font, char32_t c) {
    static std::mutex mutex;
    static QHash<QString, bool> known;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(font.family())
                            .arg(font.weight())
                            .arg(int(font.style()))
                            .arg(int(font.styleStrategy()))
                            .arg(uint(c));
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.constFind(key); it != known.cend())
            return *it;
    }
    const QString s = QString::fromUcs4(&c, 1);
    const bool prints = !hasMissingGlyph(shapeLine(shapingFont(font, s), s).runs);
    std::lock_guard lock(mutex);
    if (known.size() >= 4096)
        known.clear();
    known.insert(key, prints);
    return prints;
}

} // namespace

std::optional<Refusal> strayMarks(QStringView text) {
    QStringList named;
    char32_t before = 0;
    forEachCodePoint(text, [&](char32_t c) {
        const auto category = QChar::category(c);
        const bool variant = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
        if (!variant &&
            (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
             category == QChar::Mark_Enclosing)) {
            if (named.size() < 5)
                named << Tr::tr("U+%1 %2 after %3")
                             .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'),
                                  quoteForMessage(QString::fromUcs4(&c, 1)),
                                  quoteForMessage(QString::fromUcs4(&before, 1)));
        } else {
            before = c;
        }
        return true;
    });
    if (named.isEmpty())
        return std::nullopt;
    return Refusal{ProblemKind::Character,
                   Tr::tr("%1: an accent with no character of its own together with its "
                          "letter would print beside or under the letter, not on it")
                       .arg(named.join(QStringLiteral(", ")))};
}

Refusal missingCharacters(const QFont& font, QStringView text) {
    constexpr int kNamed = 5; // characters named; the rest counted
    QStringList named;
    QList<char32_t> seen;
    int more = 0;
    forEachCodePoint(text, [&](char32_t c) {
        if (seen.contains(c) || printsAlone(font, c))
            return true;
        seen << c;
        if (named.size() == kNamed)
            ++more;
        else
            named << QStringLiteral("U+%1 %2").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'),
                quoteForMessage(QString::fromUcs4(&c, 1)));
        return true;
    });
    QString tried = quoteForMessage(font.family());
    if (const QString used = QFontInfo(font).family(); used != font.family())
        tried += Tr::tr(" (not installed; %1 in its place)").arg(quoteForMessage(used));
    if (named.isEmpty())
        return {ProblemKind::Character,
                Tr::tr("a character of the text is in no font: neither %1 nor any font Qt "
                       "falls back on draws it, so it would print as a crossed box or not at all")
                    .arg(tried)};
    if (more > 0)
        named << Tr::tr("%1 more").arg(more);
    if (seen.size() == 1)
        return {ProblemKind::Character,
                Tr::tr("%1 is in no font: neither %2 nor any font Qt falls back on has it, so it "
                       "would print as a crossed box or not at all")
                    .arg(named.first(), tried)};
    return {ProblemKind::Character,
            Tr::tr("%1 are in no font: neither %2 nor any font Qt falls back on has them, so they "
                   "would print as crossed boxes or not at all")
                .arg(named.join(QStringLiteral(", ")), tried)};
}

} // namespace tessreport
