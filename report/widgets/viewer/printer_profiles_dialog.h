// "打印机配置": the workstation's printer profiles, made, changed and removed, and each one's
// calibration label printed. Opened from the viewer's print command and the settings menu.
#pragma once

#include "core/model.h"
#include "core/values.h"
#include "printers/profile.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tessreport {

class PrinterProfilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrinterProfilesDialog(QWidget* parent = nullptr);
    // OK writes the profiles file; false with *error when a profile is not usable (the dialog
    // stays open) or the file cannot be written.
    bool save(QString* error);
    // The calibration label of the profile being edited, printed with its settings.
    bool printCalibration(QString* error);
    const std::vector<printers::PrinterProfile>& profiles() const { return list; }
    QListWidget* profileList() const { return names; }

    void accept() override;

private:
    void showProfile(int row);
    void takeEdits();
    void add();
    void remove();

    std::vector<printers::PrinterProfile> list;
    int current = -1;
    QListWidget* names;
    QLineEdit* name;
    QComboBox* language;
    QComboBox* target;
    QLineEdit* address;
    QComboBox* dpi;
    QDoubleSpinBox* offsetX;
    QDoubleSpinBox* offsetY;
    QSpinBox* darkness;
    QSpinBox* speed;
    QDoubleSpinBox* mediaWidth;
    QDoubleSpinBox* mediaLength;
    QComboBox* sensing;
    QDoubleSpinBox* gap;
    QCheckBox* rotated;
    QCheckBox* readBack;
    QCheckBox* confirm;
    QSpinBox* confirmTimeout;
    QPushButton* removeButton;
    QPushButton* calibrate;
    QLabel* calibrationStatus;
    QLabel* unreadable;
    bool showing = false; // the fields are being filled from a profile, not edited
};

// Prints one label (the values already filled) through a profile: raw to its printer, or
// through the system's driver. False with *error naming the profile and the reason. *labels
// (when given) is how many labels the other side took: the printer link's count, or 1 when the
// system's spooler took the job.
bool printThroughProfile(const Template& templ, const Values& values,
                         const printers::PrinterProfile& profile, QString* error,
                         int* labels = nullptr);

} // namespace tessreport
