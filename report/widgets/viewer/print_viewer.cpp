#include "print_viewer.h"
#include "core/translate.h"

#include "command_icon.h"
#include "core/render.h"
#include "core/values.h"
#include "engine/report_engine_impl.h"
#include "printed_view.h"
#include "printer_profiles_dialog.h"
#include "printers/profile_store.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryFile>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <stdexcept>

namespace tessreport {
namespace {

constexpr double kZoomStep = 1.25;

} // namespace

PrintViewer::PrintViewer(QWidget* parent)
    : QWidget(parent)
    , bar(new QToolBar(this))
    , scroll(new QScrollArea(this))
    , view(new PageView)
    , printed(new PrintedView)
    , status(new QLabel(this)) {
    // The printer's dots go beside the preview, at the same size, when asked for.
    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->addWidget(scroll);
    split->addWidget(printed);
    printed->hide();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    box->addWidget(split, 1);
    // Below the label, beside what the last command did: the eight commands stay as they are.
    showPrinted = new QCheckBox(QStringLiteral("并排显示打印效果"), this);
    showPrinted->hide(); // offered while a label is on show
    showPrinted->setObjectName(QStringLiteral("showPrinted"));
    showPrinted->setToolTip(QStringLiteral("在预览旁显示标签打印机打出的点阵：细线和浅色是否还在"));
    connect(showPrinted, &QCheckBox::toggled, this, &PrintViewer::onShowPrinted);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 6, 0);
    bottom->addWidget(status, 1);
    bottom->addWidget(showPrinted, 0, Qt::AlignRight | Qt::AlignVCenter);
    box->addLayout(bottom);
    status->setObjectName(QStringLiteral("viewerStatus"));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setContentsMargins(6, 3, 6, 3);
    status->hide();
    scroll->setWidget(view);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    bar->setObjectName(QStringLiteral("viewerCommands"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(kCommandIconSize);
    // The default toolbar, until the host asks for the full set.
    bar->addAction(
        command("print", QStringLiteral("打印"), "document-print", &PrintViewer::onPrint));
    bar->addAction(
        command("fit", QStringLiteral("适合窗口"), "zoom-fit-best", &PrintViewer::onFit));
    updateCommands();
    chooseSaveFile = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, QString(), filter);
    };
    // Fit follows the viewport itself: its size settles only after this widget's own resize.
    scroll->viewport()->installEventFilter(this);
}

PrintViewer::~PrintViewer() = default;

QAction* PrintViewer::command(const char* id, const QString& text, const char* icon,
                              void (PrintViewer::*slot)()) {
    auto* a = new QAction(commandIcon(icon), text, this);
    a->setObjectName(QLatin1String(id));
    connect(a, &QAction::triggered, this, slot);
    return a;
}

void PrintViewer::SetupViewerCommands() {
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        a->deleteLater();
    }
    bar->addAction(
        command("print", QStringLiteral("打印"), "document-print", &PrintViewer::onPrint));
    bar->addAction(command("printSetup", QStringLiteral("打印设置"), "document-properties",
                           &PrintViewer::onPrintSetup));
    bar->addAction(command("exportPdf", QStringLiteral("导出PDF"), "document-export",
                           &PrintViewer::onExportPdf));
    bar->addAction(
        command("exportPng", QStringLiteral("导出PNG"), "view-preview", &PrintViewer::onExportPng));
    bar->addSeparator();
    bar->addAction(command("zoomIn", QStringLiteral("放大"), "zoom-in", &PrintViewer::onZoomIn));
    bar->addAction(command("zoomOut", QStringLiteral("缩小"), "zoom-out", &PrintViewer::onZoomOut));
    bar->addAction(
        command("fit", QStringLiteral("适合窗口"), "zoom-fit-best", &PrintViewer::onFit));
    bar->addAction(command("actualSize", QStringLiteral("实际大小"), "zoom-original",
                           &PrintViewer::onActualSize));
    fitToolbar();
    updateCommands();
}

void PrintViewer::updateCommands() {
    // Only what has a visible effect is offered: nothing prints or zooms without a label on
    // show (none asked for, loading failed, or the reason it cannot print in its place), and
    // zooming stops at the view's limits.
    const bool shown = view->hasPage();
    for (QAction* a : bar->actions()) {
        const QString id = a->objectName();
        if (id == u"zoomIn")
            a->setEnabled(shown && view->zoom() < PageView::kMaxZoom);
        else if (id == u"zoomOut")
            a->setEnabled(shown && view->zoom() > PageView::kMinZoom);
        else if (!a->isSeparator() && id != u"printSetup")
            a->setEnabled(shown);
    }
}

void PrintViewer::fitToolbar() {
    // A narrow viewer shows its commands as icons (their texts become tooltips) rather than
    // hiding the last ones behind the toolbar's extension arrow.
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Buttons hidden behind the extension arrow do not tell the layout that they grew.
    bar->layout()->invalidate();
    if (bar->sizeHint().width() > width())
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void PrintViewer::AttachEngine(IReportEngine* e) {
    ReportEngine* ours = ReportEngine::from(e);
    if (e && !ours)
        throw std::invalid_argument("the viewer needs an engine object of the report component");
    engine = ours;
}

void PrintViewer::SetCreationSetting(const QString& setting) {
    const QString s = setting.trimmed().toLower();
    if (s.isEmpty() || s == u"fit") {
        fitMode = true;
        return;
    }
    if (s == u"actual") {
        setZoom(actualPxPerMm(), false);
        return;
    }
    bool ok = false;
    const double percent = s.toDouble(&ok);
    if (!ok || percent <= 0)
        throw std::invalid_argument("viewer setting: \"fit\", \"actual\" or a zoom in percent");
    setZoom(actualPxPerMm() * percent / 100, false);
}

void PrintViewer::Activate() {
    if (fitMode)
        applyFit();
}

void PrintViewer::StopPreview() {
    showing = false;
    showStatus(QString());
    view->clear();
    printed->clearLabel();
    showPrinted->hide();
    updateCommands();
}

void PrintViewer::ShowPreview() {
    showing = true;
    showPrinted->show();
    if (fitMode)
        applyFit();
    rebuild();
}

void PrintViewer::rebuild() {
    if (!showing)
        return;
    if (!engine) {
        view->setMessage(QStringLiteral("没有模板"));
    } else {
        try {
            // Laid out for the default printer resolution, where the print rules are judged:
            // a label that cannot print exactly shows the reason instead.
            const Layout layout(engine->templ());
            view->setPage(layout.page(sampleValues(engine->templ())));
        } catch (const std::exception& e) {
            view->setMessage(QStringLiteral("无法打印：%1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (printed->isVisibleTo(this)) {
        printed->setZoom(view->zoom());
        if (engine && view->hasPage())
            printed->showLabel(engine->templ(), sampleValues(engine->templ()));
        else
            printed->clearLabel();
    }
    updateCommands();
}

void PrintViewer::onShowPrinted(bool on) {
    printed->setVisible(on);
    if (fitMode)
        applyFit();
    rebuild();
}

double PrintViewer::actualPxPerMm() const {
    return logicalDpiX() / 25.4;
}

void PrintViewer::setZoom(double pxPerMm, bool fit) {
    fitMode = fit;
    view->setZoom(pxPerMm);
    rebuild();
}

void PrintViewer::applyFit() {
    if (!engine)
        return;
    const auto& label = engine->templ().label;
    const QSize area =
        scroll->viewport()->size() - QSize(2 * PageView::kMargin + 4, 2 * PageView::kMargin + 4);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const double z = std::min(area.width() / label.width, area.height() / label.height);
    fitMode = true;
    view->setZoom(z);
    updateCommands();
}

void PrintViewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitToolbar();
}

bool PrintViewer::eventFilter(QObject* watched, QEvent* e) {
    if (watched == scroll->viewport() && e->type() == QEvent::Resize) {
        // Leave room for a vertical scroll bar, so a long message never needs a horizontal one.
        view->setMessageWidth(scroll->viewport()->width() -
                              scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        if (fitMode && showing) {
            applyFit();
            rebuild();
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool PrintViewer::exportPdf(const QString& path, QString* error) {
    if (!engine) {
        if (error)
            *error = Tr::tr("no template");
        return false;
    }
    try {
        // Laid out first: a label that cannot print never touches the file. The PDF is
        // written beside it and renamed over it when whole.
        const Layout layout(engine->templ());
        const Page page = layout.page(sampleValues(engine->templ()));
        QTemporaryFile part(path + QStringLiteral(".XXXXXX.part"));
        if (!part.open()) {
            if (error)
                *error = Tr::tr("cannot write %1: %2").arg(path, part.errorString());
            return false;
        }
        part.close();
        bool ok = false;
        {
            PdfOutput pdf(part.fileName());
            ok = pdf.addPage(page, error) && pdf.finish(error);
        }
        std::error_code ec;
        if (ok)
            std::filesystem::rename(part.fileName().toStdString(), path.toStdString(), ec);
        if (ok && ec) {
            ok = false;
            if (error)
                *error =
                    Tr::tr("cannot write %1: %2").arg(path, QString::fromStdString(ec.message()));
        }
        if (ok)
            part.setAutoRemove(false);
        return ok;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool PrintViewer::exportPng(const QString& path, double dpi, QString* error) {
    if (!engine) {
        if (error)
            *error = Tr::tr("no template");
        return false;
    }
    try {
        const Layout layout(engine->templ(), LayoutOptions{dpi});
        return savePng(layout.page(sampleValues(engine->templ())), dpi, path, error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool PrintViewer::print(QPrinter& p, QString* error) {
    if (!engine) {
        if (error)
            *error = Tr::tr("no template");
        return false;
    }
    try {
        p.setFullPage(true);
        const Layout layout(engine->templ(), LayoutOptions{double(p.resolution())});
        PagedOutput out(&p);
        return out.addPage(layout.page(sampleValues(engine->templ())), error) && out.finish(error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void PrintViewer::report(const QString& error) {
    showStatus(QString());
    QMessageBox::warning(this, QStringLiteral("错误"), error);
}

void PrintViewer::showStatus(const QString& text) {
    status->setText(text);
    status->setVisible(!text.isEmpty());
}

QString PrintViewer::statusText() const {
    return status->text();
}

bool PrintViewer::printToProfile(const QString& profileName, QString* error, int* labels) {
    if (labels)
        *labels = 0;
    if (!engine) {
        if (error)
            *error = Tr::tr("no template");
        return false;
    }
    const auto profiles = printers::loadProfiles();
    const printers::PrinterProfile* p = printers::findProfile(profiles, profileName);
    QString why;
    if (!p) {
        if (error)
            *error = Tr::tr("no printer profile named \"%1\"").arg(profileName);
        return false;
    }
    Values values = sampleValues(engine->templ());
    // The program's journal first: it records a label printer's label and fills its counters'
    // values, or refuses the print.
    const bool journaled = journal != nullptr;
    qint64 job = 0;
    if (journaled && !journal->BeginPrint(p->name, p->address, p->isRaw(), values, job, why)) {
        if (error)
            *error = why;
        return false;
    }
    int taken = 0;
    const bool ok = printThroughProfile(engine->templ(), values, *p, &why, &taken);
    if (labels)
        *labels = taken;
    if (journaled)
        journal->EndPrint(job, ok && taken > 0, ok ? QString() : why);
    if (!ok && error)
        *error = why;
    return ok;
}

void PrintViewer::onPrint() {
    // The workstation's printer profiles first, then the system's print dialog and the
    // profiles themselves.
    QMenu menu(this);
    for (const auto& p : printers::loadProfiles())
        menu.addAction(QStringLiteral("打印到 %1").arg(p.name), this, [this, name = p.name] {
            QString error;
            int labels = 0;
            if (printToProfile(name, &error, &labels))
                showStatus(QStringLiteral("已发送 %1 张标签到 %2").arg(labels).arg(name));
            else
                report(error);
        });
    if (!menu.isEmpty())
        menu.addSeparator();
    menu.addAction(QStringLiteral("系统打印…"), this, &PrintViewer::onSystemPrint);
    menu.addAction(QStringLiteral("打印机配置…"), this, [this] {
        PrinterProfilesDialog dlg(this);
        dlg.exec();
    });
    menu.exec(QCursor::pos());
}

void PrintViewer::onSystemPrint() {
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dlg(printer.get(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString error;
    qint64 job = 0;
    if (journal) {
        Values unused;
        if (!journal->BeginPrint(QString(), printer->printerName(), false, unused, job, error)) {
            report(error);
            return;
        }
    }
    const bool ok = print(*printer, &error);
    if (journal)
        journal->EndPrint(job, ok, error);
    if (ok)
        showStatus(QStringLiteral("已发送 1 张标签到 %1").arg(printer->printerName()));
    else
        report(error);
}

void PrintViewer::onPrintSetup() {
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dlg(printer.get(), this);
    dlg.exec();
}

void PrintViewer::onExportPdf() {
    const QString path =
        chooseSaveFile(this, QStringLiteral("导出PDF"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const QString file =
        path.endsWith(u".pdf", Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
    QString error;
    if (exportPdf(file, &error))
        showStatus(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(file)));
    else
        report(error);
}

void PrintViewer::onExportPng() {
    const QString path =
        chooseSaveFile(this, QStringLiteral("导出PNG"), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    const QString file =
        path.endsWith(u".png", Qt::CaseInsensitive) ? path : path + QStringLiteral(".png");
    QString error;
    if (exportPng(file, 300, &error))
        showStatus(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(file)));
    else
        report(error);
}

void PrintViewer::onZoomIn() {
    setZoom(view->zoom() * kZoomStep, false);
}
void PrintViewer::onZoomOut() {
    setZoom(view->zoom() / kZoomStep, false);
}
void PrintViewer::onFit() {
    applyFit();
    rebuild();
}
void PrintViewer::onActualSize() {
    setZoom(actualPxPerMm(), false);
}

} // namespace tessreport
