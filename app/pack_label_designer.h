// The modal window in which one label template is created, copied or edited.
#pragma once

#include "report_engine.h"
#include "smart_db.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QStringList>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace tessmark {

struct BatchNumbers;
struct StoredRows;
class CheckAllBox;
class CounterPreview;

class TfmPackLabelDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TfmPackLabelDesigner(QWidget* parent = nullptr);
    ~TfmPackLabelDesigner() override;

    // Shows the window for the stored template id; true when it closed through OK.
    bool EditTemplate(qint32 id);
    // After EditTemplate: the template to show now (the edited one, or the copy it was saved as
    // when someone else had changed it meanwhile).
    qint32 storedTemplateId() const { return FTemplateId; }
    // copyFromId 0: a new empty template, else a copy of that template. Returns the pt_id
    // stored, or a value <= 0 when nothing was stored.
    qint32 NewTemplate(qint32 copyFromId);

    // True once the first activation has prepared the window (successfully or not).
    bool isPrepared() const { return prepared_; }
    // True when preparing failed and the window can only be cancelled.
    bool preparationFailed() const { return preparationFailed_; }
    // The hosted designer control, once prepared (tests look at the design through it).
    IDesigner* designerControl() const { return designer_; }
    // True while the list of all batch items is being read (off the window's thread) or shown.
    bool isLoadingBatches() const { return batchLoad_ != nullptr || showingBatchNos_; }

    // Cancel, Esc and the close box: after a change, asks before anything is thrown away.
    void reject() override;
    // True when the design, group, name, flag or apply-to list differs from what was loaded.
    bool isModified() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void storedRowsArrived();
    void finishPreparation(const StoredRows& rows);
    bool loadTemplate(const std::optional<PrintTemplate>& row);
    bool loadStoredTemplate(qint32 id, const std::optional<PrintTemplate>& row);
    void bbtOKClick();
    void saveTemplate();
    bool storeEdit(TSmartDB& db, const PrintTemplate& edited);
    // Asks before storing a template with objects that cannot print; true to go on.
    bool confirmUnprintable();
    void chbProdVisibleClick();
    void chbCheckAllAppliedClick();
    void chbCheckAllBatchNoClick();
    void chlbApplyToItemClick();
    void chlbAllBatchNoItemClick();
    void sbtToggleAllAppliedClick();
    void sbtToggleAllBatchNoClick();
    void sbtRmCheckedAppliedClick();
    void sbtAddCheckedBatchNoClick();
    void filterBatchNumbers();
    void showNextBatchNos();
    void batchListShown(bool listed);
    void showPreparationFailure(const QString& why);
    void limitInput(QLineEdit* edit, const ColumnLimit& limit, const QString& what);
    void showStatus(const QString& text);
    void startLoadingBatchNumbers();
    void batchNumbersArrived();

    qint32 FTemplateId = 0;
    qint32 FCopyFromId = 0;
    std::optional<PrintTemplate> loaded_; // the stored row as an edit loaded it
    // The inputs as loaded, for telling whether Cancel throws anything away.
    struct Inputs {
        QString group;
        QString name;
        bool visible = false;
        QStringList applyTo;
        QString design;
        bool operator==(const Inputs&) const = default;
    };
    Inputs currentInputs() const;
    std::optional<Inputs> loadedInputs_;
    std::unique_ptr<IReportEngine> engine_;
    IDesigner* designer_ = nullptr;
    CounterPreview* counterPreview_ = nullptr; // child of the window, outlives the designer's use
    QStringList allBatchNos_;                  // the filter's full list
    // What the batch list still has to show, and whether it is being shown (a piece is due).
    QStringList batchNosToShow_;
    bool showingBatchNos_ = false;
    // While the batch query runs; OK pressed meanwhile.
    QFutureWatcher<BatchNumbers>* batchLoad_ = nullptr;
    // The group names, the column limits and the template row, read off the window's thread
    // while it opens.
    QFutureWatcher<StoredRows>* rowsLoad_ = nullptr;
    bool okWaiting_ = false;
    bool activationQueued_ = false;
    bool prepared_ = false;
    bool preparationFailed_ = false;

    QComboBox* cbxPTGroup;
    QLineEdit* edPTName;
    QCheckBox* chbProdVisible;
    QListWidget* chlbApplyTo;
    CheckAllBox* chbCheckAllApplied;
    QPushButton* sbtToggleAllApplied;
    QPushButton* sbtRmCheckedApplied;
    QLineEdit* lfeBatchNoFilter;
    QListWidget* chlbAllBatchNo;
    CheckAllBox* chbCheckAllBatchNo;
    QPushButton* sbtToggleAllBatchNo;
    QPushButton* sbtAddCheckedBatchNo;
    QWidget* pnDesigner;
    QPushButton* bbtOK;
    QPushButton* bbtCancel;
    QLabel* lbStatus; // what the last action did, when it shows nowhere else
};

} // namespace tessmark
