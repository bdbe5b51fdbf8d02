// The base template's layout and edits of it made on its JSON text, as another program could
// store them: versions for the history window's tests and screenshot.
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fixture {

inline QByteArray baseLayout() {
    QFile f(QStringLiteral(":/app/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the base template is missing from the resources");
    return f.readAll();
}

// Sets key of the object called name (or of the label when name is "label").
inline QByteArray withValue(const QByteArray& layout, const QString& name, const QString& key,
                            const QJsonValue& value) {
    QByteArray text = layout;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QJsonObject t = QJsonDocument::fromJson(text).object();
    if (name == QLatin1String("label")) {
        QJsonObject label = t.value(QStringLiteral("label")).toObject();
        label.insert(key, value);
        t.insert(QStringLiteral("label"), label);
    } else {
        QJsonArray objects = t.value(QStringLiteral("objects")).toArray();
        bool found = false;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            QJsonObject o = objects.at(i).toObject();
            if (o.value(QStringLiteral("name")).toString() != name)
                continue;
            o.insert(key, value);
            objects.replace(i, o);
            found = true;
        }
        if (!found)
            qFatal("no object %s in the layout", qPrintable(name));
        t.insert(QStringLiteral("objects"), objects);
    }
    return QJsonDocument(t).toJson();
}

} // namespace fixture
