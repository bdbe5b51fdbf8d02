// A small stand-in for the report component: the engine holds the template text as it is, the
// viewer shows it, the designer edits it as plain text. Loading wants a JSON object.
#pragma once

#include "report_engine.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>

class FakeEngine : public IReportEngine {
public:
    void ClearTemplate() override { text.clear(); }
    bool LoadTemplateText(const QString& t) override {
        QString body = t;
        if (body.startsWith(QChar(0xFEFF)))
            body.remove(0, 1);
        if (!QJsonDocument::fromJson(body.toUtf8()).isObject()) {
            text.clear();
            return false;
        }
        text = t;
        return true;
    }
    QString GetTemplateText() const override { return text; }
    void ApplyTextSettings() override { ++textSettingsApplied; }
    QString LastError() const override { return {}; }
    // The stand-in knows no model: any other text is one change.
    bool DescribeChangesFrom(const QString& older, QStringList& changes) override {
        changes.clear();
        QString body = older;
        if (body.startsWith(QChar(0xFEFF)))
            body.remove(0, 1);
        if (!QJsonDocument::fromJson(body.toUtf8()).isObject())
            return false;
        if (older != text)
            changes << QStringLiteral("模板文本 %1 → %2").arg(older, text);
        return true;
    }

    QString text;
    int textSettingsApplied = 0;
};

class FakeViewer : public QLabel, public IPrintViewer {
public:
    explicit FakeViewer(QWidget* parent)
        : QLabel(parent) {
        setObjectName(QStringLiteral("fakeViewer"));
    }
    QWidget* widget() override { return this; }
    void AttachEngine(IReportEngine* e) override { engine = static_cast<FakeEngine*>(e); }
    void SetCreationSetting(const QString&) override {}
    void Activate() override {}
    void SetupViewerCommands() override {}
    void StopPreview() override { clear(); }
    void ShowPreview() override {
        ++previews;
        setText(engine->text);
    }
    void SetPrintJournal(IPrintJournal* j) override { journal = j; }
    IPrintJournal* journal = nullptr;

    FakeEngine* engine = nullptr;
    int previews = 0;
};

class FakeDesigner : public QPlainTextEdit, public IDesigner {
public:
    explicit FakeDesigner(QWidget* parent)
        : QPlainTextEdit(parent) {
        setObjectName(QStringLiteral("fakeDesigner"));
    }
    QWidget* widget() override { return this; }
    void AttachEngine(IReportEngine* e) override { engine = static_cast<FakeEngine*>(e); }
    void SetCreationSetting(const QString&) override {}
    void Activate() override {}
    IReportEngine* GetEditedEngine() override { return engine; }
    void ReloadDesigner() override { setPlainText(engine->text); }
    bool IsTemplateEmpty() const override { return toPlainText().trimmed().isEmpty(); }
    // Typing is the open edit; OK commits it into the engine.
    bool HasPendingEdit() const override { return toPlainText() != engine->text; }
    void ApplyPendingEdit() override { engine->text = toPlainText(); }
    // Every line of the design that starts with "!" names an object that cannot print.
    QStringList UnprintableObjects() const override {
        QStringList names;
        for (const QString& line : toPlainText().split(u'\n'))
            if (line.startsWith(u'!'))
                names << line.mid(1);
        return names;
    }
    void SetCounterPreview(ICounterPreview* p) override { counterPreview = p; }

    FakeEngine* engine = nullptr;
    ICounterPreview* counterPreview = nullptr;
};

// Creation fails (as a missing component does) until `installedMarker` exists, when set.
class FakeComponent : public IReportComponent {
public:
    std::unique_ptr<IReportEngine> createEngine() override {
        checkInstalled();
        ++engines;
        return std::make_unique<FakeEngine>();
    }
    IPrintViewer* createViewer(QWidget* parent) override {
        checkInstalled();
        viewer = new FakeViewer(parent);
        return viewer;
    }
    IDesigner* createDesigner(QWidget* parent) override {
        checkInstalled();
        return new FakeDesigner(parent);
    }

    bool ShowPrinterProfiles(QWidget*) override {
        ++profileDialogs;
        return false;
    }

    QString installedMarker;
    int engines = 0;
    int profileDialogs = 0;
    FakeViewer* viewer = nullptr;

private:
    void checkInstalled() const {
        if (!installedMarker.isEmpty() && !QFile::exists(installedMarker))
            throw ReportComponentError("the report component is not installed");
    }
};
