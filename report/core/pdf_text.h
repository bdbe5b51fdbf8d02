// The text layer of the PDFs we write: what copying, searching and `pdftotext` get.
//
// Qt's PDF writer maps each glyph back to a character through the font's character map and
// takes the lowest character that uses the glyph. CJK fonts draw a Kangxi radical and its
// ideograph with one glyph (U+2F63 and U+751F, "生"), and tab and space with one, so the text
// layer read "⽣产⽇期" for "生产日期". The map is a plain-text CMap near the end of the file;
// this puts back, in place and at the same length, the characters that were really drawn.
#pragma once

#include "layout.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <memory>
#include <unordered_set>

namespace tessreport {

class PdfTextLayer {
public:
    // Remembers the characters a page draws, per font.
    void add(const Page& page);
    // Rewrites the finished PDF's character maps, which Qt writes after the pages: only the
    // part of the file from `from` (its size before the writer ended) is read, in blocks, and
    // only the maps in it are kept, so a long batch costs no more memory than one label. False
    // with *error when it cannot be read or written.
    bool fix(const QString& pdfPath, qint64 from, QString* error) const;

private:
    void addText(const QFont& font, QStringView text);
    // char -> char: what Qt wrote for a drawn character, and the character itself; written:
    // every character the file's maps give.
    QHash<char16_t, char16_t> replacements(const QSet<char16_t>& written) const;

    QHash<QString, QFont> fonts;          // by family and style
    QHash<QString, QSet<char16_t>> drawn; // same keys
    // The first page's drawings: objects without fields come back on every page unchanged.
    std::vector<std::shared_ptr<const Drawing>> firstPage;
    std::unordered_set<const Drawing*> known;
};

} // namespace tessreport
