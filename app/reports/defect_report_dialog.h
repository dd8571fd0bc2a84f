#pragma once

#include "core/data/issues/project_issue_repository.h"
#include "core/reports/defect_report.h"
#include "core/reports/defect_report_run.h"
#include "core/ui/app_export.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ReportSpinner;

// What the dialog starts with beyond the project: the issue centre hands over its ticked issues,
// whether it shows tasks and its store; the reports hub none of them.
struct DefectReportDialogSetup {
    bool includeTasks = false;
    // None: a store on the program's database.
    std::optional<ProjectIssueRepository> repository;
    QSet<QString> selectedIssueIds;
};

// The defect report dialog: the scope (all firms, one firm or one file per firm) and what each
// entry shows, then the report run in the background while every control waits. Its result is
// said where the opener's messages go once the dialog has closed.
class ZARN_APP_EXPORT DefectReportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 520;

    DefectReportDialog(ReportProject project, ReportMessages messages, DefectReportDialogSetup setup = {},
                       QWidget* parent = nullptr);

    // The options of a report; of the chosen firm (none for all) unless a firm is given.
    DefectReportOptions options(const std::optional<QString>& firm = std::nullopt) const;
    // Chooses the firm ("" for all firms), as the drop-down does.
    void setCompany(const QString& firm);
    // Closes the dialog unless a run goes on.
    void reject() override;
    // Makes the report or reports: into the project's report folder, or where the user picks.
    void create(bool toProject);

    const QString& company() const { return m_company; }
    const DefectReportCompanies& companies() const { return m_companies; }
    bool companiesLoaded() const { return m_companiesLoaded; }
    bool busy() const { return m_busy; }
    QString progress() const;

signals:
    // The firms are there (also after a failed load, which leaves "Alle Firmen" alone).
    void companiesReady();
    // A run has ended with the dialog still open: cancelled, failed.
    void runEnded();

private:
    void buildUi();
    void restyle();
    void loadCompanies();
    void showCompanies();
    void updateForm();
    void setBusy(bool busy, const QString& progress = {});
    void startRun(DefectReportRun input);
    void finishRun(const DefectReportRun& input, const DefectReportRun::Result& result);
    void saveAs(const DefectReportRun::Result& result);
    void fail(std::exception_ptr error);
    // Closes the dialog, then says the text with its action.
    void closeWith(const QString& text, const QString& actionLabel, const QString& path);
    DefectReportRun runInput() const;

    ReportProject m_project;
    ReportMessages m_messages;
    DefectReportDialogSetup m_setup;
    ProjectIssueRepository m_issues;

    DefectReportCompanies m_companies;
    bool m_companiesLoaded = false;
    QString m_company;
    bool m_busy = false;

    QLabel* m_title = nullptr;
    QLabel* m_projectLine = nullptr;
    QLabel* m_companyLabel = nullptr;
    QComboBox* m_companyChoice = nullptr;
    QCheckBox* m_onlySelected = nullptr;
    QCheckBox* m_perFirm = nullptr;
    QLabel* m_perFirmHint = nullptr;
    QCheckBox* m_tasks = nullptr;
    QCheckBox* m_done = nullptr;
    QWidget* m_divider = nullptr;
    QCheckBox* m_excerpts = nullptr;
    QCheckBox* m_photos = nullptr;
    QCheckBox* m_history = nullptr;
    QCheckBox* m_confirmation = nullptr;
    QLabel* m_confirmationHint = nullptr;
    QLabel* m_introLabel = nullptr;
    QPlainTextEdit* m_intro = nullptr;
    QWidget* m_busyRow = nullptr;
    ReportSpinner* m_spinner = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_stand = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_create = nullptr;
};

// Opens the dialog window-modal over the parent; `closed` runs once it has closed.
ZARN_APP_EXPORT DefectReportDialog* showDefectReportDialog(QWidget* parent, const ReportProject& project,
                                                           ReportMessages messages, DefectReportDialogSetup setup = {},
                                                           std::function<void()> closed = {});
