// "打印记录": the labels of the print journal, newest first, narrowed by date, batch item, carton
// number, template and status; a label shown as it was printed, and "重打" through
// tessmark-print --reprint, which records the reprint with who and when.
#pragma once

#include "journal_search.h"
#include "report_engine.h"
#include "smart_db.h"

#include <QDialog>
#include <QProcess>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessmark {

class PrintJournalWindow : public QDialog {
    Q_OBJECT
public:
    // templateId: the template filter to start with (0: every template). programDir: where
    // tessmark-print is looked for.
    PrintJournalWindow(qint32 templateId, const QString& programDir, QWidget* parent = nullptr);
    ~PrintJournalWindow() override;

    // Reads the journal with the filters as they stand, from the first page.
    void search();
    // The rows shown, in table order.
    const std::vector<JournalRow>& rows() const { return page_.rows; }

    static constexpr int kPageSize = 200;

private:
    void buildControls();
    void loadTemplates(qint32 selected);
    JournalFilter filter() const;
    void showPage();
    void selectionChanged();
    const JournalRow* selectedRow() const;
    void showLabel();
    void reprint();
    void reprintFinished();

    QString programDir_;
    TSmartDB db_;
    JournalPage page_;
    int offset_ = 0;
    std::unique_ptr<QProcess> tool_;
    QString reprinting_; // the label being reprinted, for the answer

    QCheckBox* dateCheck;
    QDateEdit* fromEdit;
    QDateEdit* toEdit;
    QLineEdit* batchEdit;
    QLineEdit* cartonEdit;
    QComboBox* templateCombo;
    QComboBox* statusCombo;
    QPushButton* searchButton;
    QTableWidget* table;
    QLabel* pageLabel;
    QPushButton* previousButton;
    QPushButton* nextButton;
    QPushButton* showButton;
    QComboBox* profileCombo;
    QPushButton* reprintButton;
};

} // namespace tessmark
