/*
 * Prints one label through a printer profile, and runs the dialog that edits the list of profiles.
 * printThroughProfile first rejects a profile with problems, then either builds a raw job and
 * sends it over a PrinterLink, or prints through a named system printer with QPrinter. The dialog
 * keeps the profiles in list, mirrored row for row in the names list widget, and moves values
 * between the fields and list[current]: takeEdits writes the fields into the profile, showProfile
 * fills the fields from a row. Every row change, add, save and calibration calls takeEdits first,
 * so edits made in the fields are kept before other code reads list or the fields change. The
 * showing flag tells filling the fields apart from a user's edit.
 */
#include "printer_profiles_dialog.h"
#include "core/translate.h"

#include "core/layout.h"
#include "printers/calibration.h"
#include "printers/printer_link.h"
#include "printers/profile_printer.h"
#include "printers/profile_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessreport {

using namespace printers;

bool printThroughProfile(const Template& templ, const Values& values, const PrinterProfile& p,
                         QString* error, int* labels) {
    // Reset first, so every failure that returns before sending reports no labels taken.
    if (labels)
        *labels = 0;
    // error must point to a string: every failure path writes to it. The message is the profile's
    // describe() text, then each problem, joined by "; ".
    if (const QStringList problems = p.problems(); !problems.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(p.describe(), problems.join(u"; "));
        return false;
    }
    // An exception thrown while preparing or sending becomes *error and a false result, not an
    // escape from the function.
    try {
        // Raw path: ProfilePrinter turns the filled template into the bytes for the profile's
        // printer, and PrinterLink delivers them.
        if (p.isRaw()) {
            const QByteArray job = ProfilePrinter(templ, p).rawLabel(values);
            const SendResult sent = PrinterLink(p).send(job);
            // The count comes from the link even on failure, so a partly sent job still reports
            // how many labels went.
            if (labels)
                *labels = sent.sent;
            if (!sent.ok)
                *error = sent.error;
            return sent.ok;
        }
        // For a system profile, address holds a system printer's name. It must be one of the
        // installed printers before anything is laid out.
        if (!QPrinterInfo::availablePrinterNames().contains(p.address)) {
            *error = Tr::tr("%1: no printer named \"%2\"").arg(p.describe(), p.address);
            return false;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(p.address);
        // The page is laid out at the resolution the driver reports for this printer.
        const ProfilePrinter prepared(templ, p, printer.resolution());
        const bool ok = printSystem(printer, {prepared.systemPage(values)}, error);
        // One label only when the spooler accepted the single page.
        if (ok && labels)
            *labels = 1;
        return ok;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

PrinterProfilesDialog::PrinterProfilesDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("打印机配置"));
    names = new QListWidget;
    names->setObjectName(QStringLiteral("profiles"));
    auto* addButton = new QPushButton(QStringLiteral("新增"));
    removeButton = new QPushButton(QStringLiteral("删除"));
    calibrate = new QPushButton(QStringLiteral("打印校准标签"));
    calibrate->setObjectName(QStringLiteral("calibrate"));

    name = new QLineEdit;
    language = new QComboBox;
    language->addItem(QStringLiteral("ZPL（斑马）"), int(Language::Zpl));
    language->addItem(QStringLiteral("TSPL（TSC）"), int(Language::Tspl));
    language->addItem(QStringLiteral("系统打印机"), int(Language::System));
    target = new QComboBox;
    target->addItem(QStringLiteral("网络 TCP（地址:端口）"), int(Target::Tcp));
    target->addItem(QStringLiteral("CUPS 队列（原始数据）"), int(Target::CupsQueue));
    // Each combo item's data holds its enum as an int. showProfile looks an item up by that data,
    // and takeEdits casts the data back.
    target->addItem(QStringLiteral("文件"), int(Target::File));
    address = new QLineEdit;
    address->setPlaceholderText(QStringLiteral("192.0.2.10:9100"));
    dpi = new QComboBox;
    for (const int d : kResolutions)
        dpi->addItem(QStringLiteral("%1 dpi").arg(d), d);
    // Spin boxes in millimetres with two decimals, for offsets, media size and gap.
    const auto mm = [](double lo, double hi, double step) {
        auto* s = new QDoubleSpinBox;
        s->setRange(lo, hi);
        s->setDecimals(2);
        s->setSingleStep(step);
        s->setSuffix(QStringLiteral(" mm"));
        return s;
    };
    offsetX = mm(-20, 20, 0.1);
    offsetY = mm(-20, 20, 0.1);
    // -1 is the lowest value and shows the special text in its place. takeEdits maps any negative
    // value to an empty optional: darkness 12 is stored as 12, and -1 as no value.
    const auto level = [](int hi) {
        auto* s = new QSpinBox;
        s->setRange(-1, hi);
        s->setSpecialValueText(QStringLiteral("打印机设置"));
        return s;
    };
    darkness = level(30);
    speed = level(14);
    mediaWidth = mm(0, 1000, 1);
    // At its minimum of 0 the box shows the special text instead of "0.00 mm".
    mediaWidth->setSpecialValueText(QStringLiteral("按模板"));
    mediaLength = mm(0, 1000, 1);
    mediaLength->setSpecialValueText(QStringLiteral("按模板"));
    sensing = new QComboBox;
    sensing->addItem(QStringLiteral("间隙"), int(Sensing::Gap));
    sensing->addItem(QStringLiteral("黑标"), int(Sensing::BlackMark));
    sensing->addItem(QStringLiteral("连续纸"), int(Sensing::Continuous));
    gap = mm(0, 50, 0.5);
    rotated = new QCheckBox(QStringLiteral("标签在卷上旋转 90°"));
    readBack = new QCheckBox(QStringLiteral("发送前读回每个条码"));
    readBack->setObjectName(QStringLiteral("readBack"));
    confirm = new QCheckBox(QStringLiteral("向打印机确认每张标签已打印（网络打印机）"));
    confirm->setObjectName(QStringLiteral("confirm"));
    confirmTimeout = new QSpinBox;
    confirmTimeout->setObjectName(QStringLiteral("confirmTimeout"));
    confirmTimeout->setRange(printers::kMinConfirmTimeoutS, printers::kMaxConfirmTimeoutS);
    confirmTimeout->setSuffix(QStringLiteral(" 秒"));

    // Names for the tests that drive the dialog.
    addButton->setObjectName(QStringLiteral("add"));
    removeButton->setObjectName(QStringLiteral("remove"));
    name->setObjectName(QStringLiteral("name"));
    language->setObjectName(QStringLiteral("language"));
    target->setObjectName(QStringLiteral("target"));
    address->setObjectName(QStringLiteral("address"));
    offsetX->setObjectName(QStringLiteral("offsetX"));
    offsetY->setObjectName(QStringLiteral("offsetY"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称"), name);
    form->addRow(QStringLiteral("打印语言"), language);
    form->addRow(QStringLiteral("连接"), target);
    form->addRow(QStringLiteral("地址 / 队列 / 文件 / 打印机"), address);
    form->addRow(QStringLiteral("分辨率"), dpi);
    form->addRow(QStringLiteral("水平偏移（右为正）"), offsetX);
    form->addRow(QStringLiteral("垂直偏移（下为正）"), offsetY);
    form->addRow(QStringLiteral("浓度"), darkness);
    form->addRow(QStringLiteral("速度（英寸/秒）"), speed);
    form->addRow(QStringLiteral("标签纸宽"), mediaWidth);
    form->addRow(QStringLiteral("标签纸长"), mediaLength);
    form->addRow(QStringLiteral("定位"), sensing);
    form->addRow(QStringLiteral("间隙 / 黑标"), gap);
    form->addRow(QString(), rotated);
    form->addRow(QString(), readBack);
    form->addRow(QString(), confirm);
    form->addRow(QStringLiteral("确认超时"), confirmTimeout);

    auto* left = new QVBoxLayout;
    left->addWidget(names, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(addButton);
    listButtons->addWidget(removeButton);
    left->addLayout(listButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(form, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->addButton(calibrate, QDialogButtonBox::ActionRole);
    calibrationStatus = new QLabel;
    calibrationStatus->setObjectName(QStringLiteral("calibrationStatus"));
    calibrationStatus->setWordWrap(true);
    // Values of the file that did not read: the fields show defaults in their place.
    unreadable = new QLabel;
    unreadable->setObjectName(QStringLiteral("unreadable"));
    unreadable->setWordWrap(true);
    unreadable->setStyleSheet(QStringLiteral("color: #c00000"));
    unreadable->hide();
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addWidget(unreadable);
    root->addWidget(calibrationStatus);
    root->addWidget(buttons);

    QString error;
    // error collects trouble reading the file. Rows of names and entries of list correspond one to
    // one from here on, and add and remove keep it so.
    list = loadProfiles(profilesFilePath(), &error);
    for (const auto& p : list)
        names->addItem(p.name);
    // The profile being left is saved from the fields before the new row fills them.
    connect(names, &QListWidget::currentRowChanged, this, [this](int row) {
        takeEdits();
        showProfile(row);
    });
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Keeps the list entry's text in step with the name while it is typed.
        if (current >= 0)
            names->item(current)->setText(text);
    });
    // The timeout means something only while the printer is asked.
    connect(confirm, &QCheckBox::toggled, confirmTimeout, &QWidget::setEnabled);
    connect(addButton, &QPushButton::clicked, this, &PrinterProfilesDialog::add);
    connect(removeButton, &QPushButton::clicked, this, &PrinterProfilesDialog::remove);
    connect(calibrate, &QPushButton::clicked, this, [this] {
        QString why;
        calibrationStatus->clear();
        // printCalibration fails when no profile is chosen, so current is a valid index once this
        // point is passed.
        if (!printCalibration(&why)) {
            QMessageBox::warning(this, QStringLiteral("错误"), why);
            return;
        }
        // A thermal printer gives no sign of its own: say where the label went.
        calibrationStatus->setText(
            QStringLiteral("校准标签已发送到 %1（%2）。量出外框到标签左边、上边的距离，"
                           "按标签上的说明改偏移。")
                .arg(list[std::size_t(current)].name, list[std::size_t(current)].address));
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &PrinterProfilesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrinterProfilesDialog::reject);
    // An edit of a profile whose file values did not read: what the fields show is now the
    // user's own choice, and saving takes it.
    const auto edited = [this] {
        // showProfile's setValue calls fire valueChanged. Without the showing check, just
        // displaying a profile would clear its unreadable marks.
        if (showing || current < 0 || current >= int(list.size()))
            return;
        list[std::size_t(current)].unreadable.clear();
        unreadable->hide();
    };
    connect(name, &QLineEdit::textEdited, this, edited);
    connect(address, &QLineEdit::textEdited, this, edited);
    for (QComboBox* c : {language, target, dpi, sensing})
        connect(c, &QComboBox::activated, this, edited);
    for (QDoubleSpinBox* d : {offsetX, offsetY, mediaWidth, mediaLength, gap})
        connect(d, &QDoubleSpinBox::valueChanged, this, edited);
    for (QSpinBox* d : {darkness, speed})
        connect(d, &QSpinBox::valueChanged, this, edited);
    // clicked, not toggled: only a user's click counts, not setChecked from showProfile.
    connect(rotated, &QCheckBox::clicked, this, edited);
    // A profile with values that did not read is shown first, marked, with the values named
    // under the fields; other trouble with the file gets a message.
    int first = -1;
    // Profiles with unreadable values are coloured red, and first remembers the earliest of them
    // to select.
    for (int i = 0; i < int(list.size()); ++i)
        if (!list[std::size_t(i)].unreadable.isEmpty()) {
            names->item(i)->setForeground(QColor(0xc0, 0, 0));
            if (first < 0)
                first = i;
        }
    // The file's error gets a message box only when no profile is marked, since a marked profile
    // already shows its own red note.
    if (!error.isEmpty() && first < 0)
        QMessageBox::warning(this, QStringLiteral("错误"), error);
    if (list.empty())
        showProfile(-1);
    else
        names->setCurrentRow(std::max(first, 0));
}

void PrinterProfilesDialog::showProfile(int row) {
    // current is set before anything else, so the next takeEdits writes into this row.
    current = row;
    const bool any = row >= 0 && row < int(list.size());
    // The editing widgets, remove and calibrate are disabled when the row is out of range, such as
    // -1 after the last profile is removed.
    for (QWidget* w : std::initializer_list<QWidget*>{
             name, language, target, address, dpi, offsetX, offsetY, darkness, speed, mediaWidth,
             mediaLength, sensing, gap, rotated, readBack, confirm, confirmTimeout, removeButton,
             calibrate})
        w->setEnabled(any);
    unreadable->hide();
    if (!any)
        return;
    const PrinterProfile& p = list[std::size_t(row)];
    // Marks the fields as being filled, not edited, until the end of this method.
    showing = true;
    if (!p.unreadable.isEmpty()) {
        unreadable->setText(
            QStringLiteral("打印机配置文件中“%1”的这些值读不出：%2。下面显示的是默认值，"
                           "请检查、改好后再保存。")
                .arg(p.name, p.unreadable.join(QStringLiteral("，"))));
        unreadable->show();
    }
    name->setText(p.name);
    language->setCurrentIndex(language->findData(int(p.language)));
    target->setCurrentIndex(target->findData(int(p.target)));
    address->setText(p.address);
    // findData gives -1 for a dpi not in kResolutions; max falls back to the first resolution.
    dpi->setCurrentIndex(std::max(0, dpi->findData(p.dpi)));
    offsetX->setValue(p.offsetXMm);
    offsetY->setValue(p.offsetYMm);
    // An empty optional shows as -1, the special printer-setting text.
    darkness->setValue(p.darkness.value_or(-1));
    speed->setValue(p.speed.value_or(-1));
    mediaWidth->setValue(p.media.widthMm);
    mediaLength->setValue(p.media.lengthMm);
    sensing->setCurrentIndex(sensing->findData(int(p.media.sensing)));
    gap->setValue(p.media.gapMm);
    rotated->setChecked(p.media.rotated);
    readBack->setChecked(p.readBack);
    confirm->setChecked(p.confirm);
    confirmTimeout->setValue(p.confirmTimeoutS);
    // Set directly: the loop above enabled the timeout box, and setChecked emits toggled only when
    // the state changes.
    confirmTimeout->setEnabled(p.confirm);
    showing = false;
}

void PrinterProfilesDialog::takeEdits() {
    // With no valid row there is nothing to write.
    if (current < 0 || current >= int(list.size()))
        return;
    PrinterProfile& p = list[std::size_t(current)];
    // Name and address are stored trimmed of surrounding spaces.
    p.name = name->text().trimmed();
    p.language = Language(language->currentData().toInt());
    p.target = Target(target->currentData().toInt());
    p.address = address->text().trimmed();
    p.dpi = dpi->currentData().toInt();
    p.offsetXMm = offsetX->value();
    p.offsetYMm = offsetY->value();
    p.darkness = darkness->value() < 0 ? std::nullopt : std::optional<int>(darkness->value());
    p.speed = speed->value() < 0 ? std::nullopt : std::optional<int>(speed->value());
    p.media.widthMm = mediaWidth->value();
    p.media.lengthMm = mediaLength->value();
    p.media.sensing = Sensing(sensing->currentData().toInt());
    p.media.gapMm = gap->value();
    p.media.rotated = rotated->isChecked();
    p.readBack = readBack->isChecked();
    p.confirm = confirm->isChecked();
    p.confirmTimeoutS = confirmTimeout->value();
}

void PrinterProfilesDialog::add() {
    // The current profile is saved before the new row is selected.
    takeEdits();
    PrinterProfile p;
    // Numbered after the count: with two profiles the new one is named 打印机3.
    p.name = QStringLiteral("打印机%1").arg(list.size() + 1);
    list.push_back(p);
    names->addItem(p.name);
    // Selecting the new row shows it through the row-change handler.
    names->setCurrentRow(int(list.size()) - 1);
    name->setFocus();
    name->selectAll();
}

void PrinterProfilesDialog::remove() {
    if (current < 0)
        return;
    const int row = current;
    current = -1; // nothing to take from the fields of the removed one
    // The profile and its list item are removed at the same row, which keeps list and names
    // aligned.
    list.erase(list.begin() + row);
    delete names->takeItem(row);
    // Shows whatever row the list widget now has current; with no rows this is -1 and the fields
    // are disabled.
    showProfile(names->currentRow());
}

bool PrinterProfilesDialog::save(QString* error) {
    takeEdits();
    // Every profile is checked before anything is written. The first one with problems is named in
    // *error, and the file is left as it was.
    for (const auto& p : list)
        if (const QStringList problems = p.problems(); !problems.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(p.describe(), problems.join(u"; "));
            return false;
        }
    return saveProfiles(list, profilesFilePath(), error);
}

bool PrinterProfilesDialog::printCalibration(QString* error) {
    // The fields' current values are printed even though nothing is saved yet. The calibration
    // template is made from the profile and filled with no values.
    takeEdits();
    if (current < 0) {
        *error = Tr::tr("no profile chosen");
        return false;
    }
    const PrinterProfile& p = list[std::size_t(current)];
    return printThroughProfile(calibrationTemplate(p), {}, p, error);
}

void PrinterProfilesDialog::accept() {
    QString error;
    // On failure the dialog stays open with a warning, so the edits are not lost.
    if (!save(&error)) {
        QMessageBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    QDialog::accept();
}

} // namespace tessreport
