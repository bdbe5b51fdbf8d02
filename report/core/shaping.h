// One line of text shaped into glyphs, and what the glyphs show: whether a text needs shaping
// to print right, and which characters no font has (Qt draws those as crossed boxes, and they
// vanish from a PDF's text layer).
#pragma once

#include "problems.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <optional>

namespace tessreport {

struct ShapedLine {
    QList<QGlyphRun> runs; // baseline start at (0, 0)
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// One line, shaped once as a whole: its glyphs are measured and later drawn from the same run.
// `font` as shapingFont() gives it for the text.
ShapedLine shapeLine(const QFont& font, const QString& text);

// `text` as it is laid out: composed (Unicode NFC), so that an accent typed after its letter
// ("Cafe" + U+0301) prints as the precomposed character does, dot for dot, and a PDF's text
// layer holds it. Shaping alone would not do: the mark may come from a fallback font, where
// it cannot be composed, and a shaped line is kerned where an unshaped one is not.
QString composed(const QString& text);

// True when `text` prints right only shaped: combining marks (an accent typed after its
// letter) and scripts whose letters join or reorder.
bool needsShaping(QStringView text);
// The label's font (which skips shaping, see textFont()) made to shape `text` when it needs it.
QFont shapingFont(const QFont& font, QStringView text);

// True when a glyph of the runs is a font's "no glyph" (index 0), or a run has no font at all:
// Qt found no font, the fallbacks included, with the character.
bool hasMissingGlyph(const QList<QGlyphRun>& runs);
// The accents left in a composed() text: a combining mark that has no character of its own
// together with its letter. Qt (6.4) draws such a mark beside or under its letter, so a text
// holding one is refused, naming it and its letter.
std::optional<Refusal> strayMarks(QStringView text);
// The refusal of a text whose runs have a missing glyph: names each character no font has
// (U+XXXX) and the font tried.
Refusal missingCharacters(const QFont& font, QStringView text);

} // namespace tessreport
