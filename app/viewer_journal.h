// The program's print journal as the report component's viewer sees it: each label a viewer
// prints to a label printer's profile is recorded (source "viewer") before it is sent, with the
// template shown and the numbers its counters give, and its outcome after. System printers go
// unrecorded, as on the command line.
#pragma once

#include "report_engine.h"
#include "viewer_job.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessmark {

class TSmartDB;

class ViewerJournal : public IPrintJournal {
public:
    // shown: the template the viewer shows now; none: the viewer shows no stored template.
    explicit ViewerJournal(std::function<std::optional<ShownTemplate>()> shown);
    ~ViewerJournal() override;

    bool BeginPrint(const QString& profile, const QString& address, bool raw,
                    QHash<QString, QString>& values, qint64& job, QString& reason) override;
    void EndPrint(qint64 job, bool sent, const QString& reason) override;

private:
    std::function<std::optional<ShownTemplate>()> shown_;
    std::unique_ptr<TSmartDB> db_; // opened at the first print, with the settings then
    std::map<qint64, PrintJob> open_;
};

} // namespace tessmark
