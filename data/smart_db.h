// The template store: table print_template of smart_production.
#pragma once

#include "mysql56_ex.h"
#include "settings.h"

#include <QByteArray>
#include <optional>
#include <vector>

struct PrintTemplate {
    qint32 pt_id = 0;
    QString pt_group;
    QString pt_name;
    QString pt_type;
    QString pt_ext;
    QByteArray pt_content; // UTF-8 layout; empty in the template list
    QString apply_to;      // comma text, see apply_to.h
    bool is_visible = false;
    bool is_fixed = false;
};

using TemplateList = std::vector<PrintTemplate>;

class TSmartDB : public TMySQL56ConnEx {
public:
    TSmartDB(); // settings::load()
    explicit TSmartDB(const AppSettings& s);

    static TMySQL56ConnParams paramsFrom(const AppSettings& s);

    // The list without layouts, in the server's order.
    void LoadTemplateList(TemplateList& target);
    std::optional<PrintTemplate> GetTemplate(qint32 id);
    QByteArray GetContent(qint32 id);
    QString GetContentString(qint32 id);
    // New pt_id, 0 when the name is taken (nothing inserted).
    qint32 AddTemplate(const QString& group, const QString& name, const QByteArray& content,
                       const QString& applyTo, bool isVisible, bool isFixed);
    qint32 AddTemplate(const QString& group, const QString& name, const QString& content,
                       const QString& applyTo, bool isVisible, bool isFixed);
    // True when exactly one row changed; otherwise rolled back.
    bool UpdateTemplate(qint32 id, const QString& group, const QString& name,
                        const QByteArray& content, const QString& applyTo, bool isVisible);
    bool UpdateTemplate(qint32 id, const QString& group, const QString& name,
                        const QString& content, const QString& applyTo, bool isVisible);
    void DeleteTemplate(qint32 id);
    void LoadGroups(QStringList& list);
};
