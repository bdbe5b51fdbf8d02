#include "model.h"

#include <QSet>

namespace tessreport {

const Parameter* Template::parameter(const QString& name) const {
    for (const auto& p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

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
        if (open > pos)
            pieces.push_back({text.mid(pos, open - pos), false});
        pieces.push_back(
            {text.mid(open + kFieldOpen.size(), close - open - kFieldOpen.size()), true});
        pos = close + kFieldClose.size();
    }
    return pieces;
}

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

} // namespace tessreport
