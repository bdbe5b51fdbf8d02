#include "clipboard.h"

#include "core/template_format.h"
#include "edit_ops.h"

#include <QMimeData>

namespace tessreport::clipboard {

std::unique_ptr<QMimeData> pack(const Template& source, const std::vector<int>& indexes) {
    Template clip;
    clip.label = source.label;
    for (int i : indexes) {
        const ReportObject& o = source.objects[size_t(i)];
        clip.objects.push_back(o);
        QString text;
        if (auto d = o.as<TextData>())
            text = d->text;
        else if (auto b = o.as<BarcodeData>())
            text = b->data;
        for (const QString& name : fieldNames(text))
            if (const Parameter* p = source.parameter(name); p && !clip.parameter(name))
                clip.parameters.push_back(*p);
    }
    auto mime = std::make_unique<QMimeData>();
    const QByteArray utf8 = format::writeUtf8(clip, format::Style::Compact);
    mime->setData(QString::fromLatin1(kMimeType), utf8);
    mime->setText(QString::fromUtf8(utf8));
    return mime;
}

bool holdsObjects(const QMimeData* data) {
    return data && data->hasFormat(QString::fromLatin1(kMimeType));
}

std::optional<Template> unpack(const QMimeData* data) {
    if (!holdsObjects(data))
        return std::nullopt;
    Template t;
    if (!format::readUtf8(data->data(QString::fromLatin1(kMimeType)), t))
        return std::nullopt;
    return t;
}

std::vector<int> pasteInto(Template& target, const Template& clip, double offset) {
    for (const auto& p : clip.parameters)
        if (!target.parameter(p.name))
            target.parameters.push_back(p);
    auto occupied = [&](const ReportObject& o) {
        for (const auto& e : target.objects)
            if (e.name == o.name && e.x == o.x && e.y == o.y)
                return true;
        return false;
    };
    // One shift for the whole group keeps the pasted objects' arrangement.
    double shift = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        bool clash = false;
        for (auto o : clip.objects) {
            o.x = edits::roundMm(o.x + shift);
            o.y = edits::roundMm(o.y + shift);
            clash = clash || occupied(o);
        }
        if (!clash)
            break;
        shift += offset;
    }
    std::vector<int> added;
    for (auto o : clip.objects) {
        o.x = edits::roundMm(o.x + shift);
        o.y = edits::roundMm(o.y + shift);
        added.push_back(int(target.objects.size()));
        target.objects.push_back(std::move(o));
    }
    return added;
}

} // namespace tessreport::clipboard
