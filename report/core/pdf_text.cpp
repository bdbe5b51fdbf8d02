#include "pdf_text.h"
#include "translate.h"

#include <QFile>
#include <QRawFont>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tessreport {
namespace {

QString fontKey(const QFont& f) {
    return QStringLiteral("%1|%2|%3").arg(f.family()).arg(f.weight()).arg(int(f.style()));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "<hhhh>" at p: its value, or -1.
int hex4(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '<' || p[5] != '>')
        return -1;
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

void putHex4(char* p, char16_t v) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 4; i >= 1; --i, v >>= 4)
        p[i] = digits[v & 0xF];
}

// Qt writes each map entry on a line of its own: "<cid> <cid> <uni>" (a single glyph when the
// two ids are equal, else a run of consecutive characters, left alone) or
// "<cid> <cid> [<uni> <uni> ...]". Only the <uni> values are rewritten.
bool patchCMap(char* p, char* end, const QHash<char16_t, char16_t>& repl) {
    bool changed = false;
    while (p < end) {
        char* eol = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const int from = hex4(p, eol);
        const int to = from < 0 ? -1 : hex4(p + 7, eol);
        if (to >= 0 && eol - p > 14) {
            char* q = p + 14;
            const auto patch = [&](char* at) {
                const int u = hex4(at, eol);
                if (u < 0)
                    return;
                const auto it = repl.constFind(char16_t(u));
                if (it != repl.cend()) {
                    putHex4(at, *it);
                    changed = true;
                }
            };
            if (*q == '[') {
                for (++q; q + 6 <= eol && *q == '<'; q += 7)
                    patch(q);
            } else if (from == to) {
                patch(q);
            }
        }
        p = eol + 1;
    }
    return changed;
}

// Every character the entries of one map give, runs included: Qt's pick for each glyph is one
// of them.
void collectCMapChars(const char* p, const char* end, QSet<char16_t>& out) {
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const int from = hex4(p, eol);
        const int to = from < 0 ? -1 : hex4(p + 7, eol);
        if (to >= from && from >= 0 && eol - p > 14) {
            const char* q = p + 14;
            if (*q == '[') {
                for (++q; q + 6 <= eol && *q == '<'; q += 7)
                    if (const int u = hex4(q, eol); u >= 0)
                        out.insert(char16_t(u));
            } else if (const int u = hex4(q, eol); u >= 0) {
                for (int k = 0; k <= to - from && u + k < 0x10000; ++k)
                    out.insert(char16_t(u + k));
            }
        }
        p = eol + 1;
    }
}

} // namespace

void PdfTextLayer::addText(const QFont& font, QStringView text) {
    const QString key = fontKey(font);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        fonts.insert(key, font);
        it = drawn.insert(key, {});
    }
    for (QChar c : text)
        // ASCII maps to itself except the space (Qt picks the tab that shares its glyph).
        if (c.unicode() >= 0x80 || c == u' ')
            it->insert(c.unicode());
}

void PdfTextLayer::add(const Page& page) {
    const bool first = firstPage.empty() && known.empty();
    for (const auto& d : page.drawings) {
        if (known.count(d.get()))
            continue;
        if (first) {
            firstPage.push_back(d); // kept alive, so its address is never reused
            known.insert(d.get());
        }
        for (const auto& part : d->parts) {
            if (auto t = std::get_if<PrimText>(&part))
                for (const auto& line : t->lines)
                    addText(t->font, line.text);
            else if (auto b = std::get_if<PrimBars>(&part))
                for (const auto& text : b->shape.texts)
                    addText(b->font, text.text);
        }
    }
}

QHash<char16_t, char16_t> PdfTextLayer::replacements(const QSet<char16_t>& written) const {
    QHash<char16_t, char16_t> out;
    // Qt writes the lowest character of each glyph, so that character is among those written,
    // and the lowest written one with a drawn character's glyph is Qt's pick. Looking only at
    // them, not at every character the font maps, saves about 20 ms a file.
    QList<char16_t> candidates;
    candidates.reserve(written.size());
    for (char16_t c : written)
        if (!QChar::isSurrogate(c))
            candidates.push_back(c);
    std::sort(candidates.begin(), candidates.end());
    QString all;
    all.reserve(candidates.size());
    for (char16_t c : candidates)
        all += QChar(c);
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it) {
        const QRawFont raw = QRawFont::fromFont(fonts.value(it.key()));
        if (!raw.isValid())
            continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(all);
        QHash<quint32, char16_t> lowest;
        for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i)
            if (glyphs[i] != 0 && !lowest.contains(glyphs[i]))
                lowest.insert(glyphs[i], all[i].unicode());
        for (char16_t c : it.value()) {
            if (QChar::isSurrogate(c))
                continue;
            const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(c)));
            const char16_t qtPick = g.isEmpty() ? 0 : lowest.value(g.front(), 0);
            if (qtPick != 0 && qtPick != c)
                out.insert(qtPick, c);
        }
    }
    return out;
}

bool PdfTextLayer::fix(const QString& pdfPath, qint64 from, QString* error) const {
    if (drawn.isEmpty())
        return true;
    QFile f(pdfPath);
    const auto fail = [&] {
        if (error)
            *error = Tr::tr("cannot complete the text of %1: %2").arg(pdfPath, f.errorString());
        return false;
    };
    if (!f.open(QIODevice::ReadWrite) || !f.seek(std::max<qint64>(0, from)))
        return fail();
    // Besides the maps the tail holds the page tree and the cross-reference table, each as long
    // as the run (about 110 bytes a label): it is read in blocks, and only the maps are kept.
    static const QByteArray kBegin = "beginbfrange\n";
    static const QByteArray kEnd = "endcmap";
    constexpr qint64 kBlock = 1 << 20;
    struct Map {
        qint64 at; // in the file
        QByteArray text;
    };
    std::vector<Map> maps;
    QByteArray window; // the file from windowAt on, as far as read
    qint64 windowAt = f.pos();
    std::optional<qint64> mapAt; // inside a map: where it starts
    for (bool more = true; more;) {
        const QByteArray block = f.read(kBlock);
        if (f.error() != QFileDevice::NoError)
            return fail();
        more = !block.isEmpty();
        window += block;
        while (true) {
            if (!mapAt) {
                const qsizetype i = window.indexOf(kBegin);
                if (i < 0) {
                    // Keep what could be the start of a marker cut by the block's end.
                    const qsizetype keep = std::min(window.size(), kBegin.size() - 1);
                    windowAt += window.size() - keep;
                    window.remove(0, window.size() - keep);
                    break;
                }
                windowAt += i + kBegin.size();
                window.remove(0, i + kBegin.size());
                mapAt = windowAt;
            }
            const qsizetype j = window.indexOf(kEnd);
            if (j < 0)
                break; // the map goes on in the next block
            maps.push_back({*mapAt, window.left(j)});
            mapAt.reset();
            windowAt += j;
            window.remove(0, j);
        }
    }
    QSet<char16_t> written;
    for (const Map& m : maps)
        collectCMapChars(m.text.constData(), m.text.constData() + m.text.size(), written);
    const QHash<char16_t, char16_t> repl = replacements(written);
    if (repl.isEmpty())
        return true;
    // Same length: nothing else in the file moves.
    for (Map& m : maps)
        if (patchCMap(m.text.data(), m.text.data() + m.text.size(), repl) &&
            (!f.seek(m.at) || f.write(m.text) != m.text.size()))
            return fail();
    return f.flush() || fail();
}

} // namespace tessreport
