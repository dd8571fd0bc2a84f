#pragma once

#include "core/domain/acceptance_data.h"
#include "core/domain/project_issue.h"
#include "core/reports/acceptance_form.h"
#include "core/ui/app_export.h"
#include "reports/report_messages.h"

#include <QDate>
#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class AcceptanceDateButton;

// The project an acceptance belongs to, as the protocols page hands it over.
struct AcceptanceDialogProject {
    QString countryCode;
    QString currency;
    QString location;
    QString name;
    QString number;
};

// The acceptance protocol of one contractor's work: its basic data, result, defects, deadlines,
// retention, warranty, reservations and signatures; saved with its defect links and, on request,
// printed into the project's report folder.
class ZARN_APP_EXPORT AcceptanceProtocolDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 780;
    // The days the date picker offers.
    static QDate firstDay() { return {2000, 1, 1}; }
    static QDate lastDay() { return {2100, 1, 1}; }

    AcceptanceProtocolDialog(AcceptanceDialogProject project, ProjectProtocol protocol,
                             std::optional<AcceptanceData> templateData, ReportMessages messages,
                             QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool isNew() const { return m_isNew; }
    const AcceptanceData& data() const { return m_data; }
    const ZarnDateTime& date() const { return m_date; }
    const QString& status() const { return m_status; }
    const QList<ProjectIssue>& issues() const { return m_issues; }
    const QStringList& selectedIds() const { return m_selected; }
    const QMap<QString, AcceptanceCompanyChoice>& companies() const { return m_companies; }
    // The issues the defect list shows now.
    QList<ProjectIssue> candidates() const;

    // What a save writes now; throws ZarnError for a retention that is no number.
    AcceptanceProtocol collect() const;
    // Saves, sets the deadline on the linked defects and, with `pdf`, files the PDF; closes on success.
    void save(bool pdf = false);
    // As choosing the name in the company field.
    void pickCompany(const QString& name);
    // As picking a day with the date buttons (none clears the deadline and the warranty start).
    void setProtocolDate(const QDate& day);
    void setDefectDeadline(const std::optional<QDate>& day);
    void setWarrantyStart(const std::optional<QDate>& day);
    void setResult(AcceptanceResult result);
    void setBasis(AcceptanceBasis basis);
    // Ticks or unticks an issue of the defect list.
    void setLinked(const QString& issueId, bool linked);
    // Ticks every shown issue that is not ticked yet.
    void takeOverOpen();
    // "Mangel aufnehmen": the small dialog; a defect is created when its title is not empty.
    void newDefect();

    // The platform-style date picker over a parent; none when cancelled.
    static std::optional<QDate> pickDate(QWidget* parent, const QDate& initial);

signals:
    // The first load has ended (also when it failed).
    void loaded();
    // A save ended with the dialog still open (a failure).
    void saveEnded();
    // A defect created in the dialog is in the list (or its creation failed).
    void defectAdded();

public:
    void reject() override;

private:
    void buildUi();
    QWidget* buildForm();
    QWidget* buildDefects();
    void load();
    void refresh();
    void refreshDefects();
    void refreshChip();
    void restyle();
    void setBusy(bool busy);
    // A day of the data (none clears it).
    void setDay(std::optional<ZarnDateTime> AcceptanceDataChanges::*value, bool AcceptanceDataChanges::*clear,
                const std::optional<QDate>& day);
    AcceptanceFormTexts texts() const;
    void failSave(std::exception_ptr error);
    void finishSave(const AcceptanceProtocol& saved, const std::optional<ReportRunFile>& file);
    void createDefect(const QString& title, const QString& description, ProjectIssuePriority priority);
    QString noun() const;

    AcceptanceDialogProject m_project;
    ProjectProtocol m_protocol;
    std::optional<AcceptanceData> m_template;
    ReportMessages m_messages;

    AcceptanceData m_data;
    ZarnDateTime m_date;
    QString m_status;
    bool m_isNew = false;
    bool m_loading = true;
    bool m_busy = false;
    QList<ProjectIssue> m_issues;
    QStringList m_selected;
    QMap<QString, AcceptanceCompanyChoice> m_companies;

    QLabel* m_titleLabel = nullptr;
    QWidget* m_chipSlot = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_loadFailure = nullptr;
    QList<QLabel*> m_sections;
    QList<QLabel*> m_captions;
    QLabel* m_projectLine = nullptr;
    QLabel* m_deadlineSection = nullptr;
    QLineEdit* m_title = nullptr;
    AcceptanceDateButton* m_dateButton = nullptr;
    QLabel* m_dateLabel = nullptr;
    QComboBox* m_basis = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_statusChoice = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_trade = nullptr;
    QLabel* m_scopeLabel = nullptr;
    QPlainTextEdit* m_scope = nullptr;
    QLineEdit* m_location = nullptr;
    QPlainTextEdit* m_participants = nullptr;
    QButtonGroup* m_results = nullptr;
    QWidget* m_refusalBox = nullptr;
    QPlainTextEdit* m_refusal = nullptr;
    AcceptanceDateButton* m_deadlineButton = nullptr;
    QLineEdit* m_retention = nullptr;
    QLabel* m_currency = nullptr;
    QWidget* m_warrantyRow = nullptr;
    AcceptanceDateButton* m_warrantyButton = nullptr;
    QLineEdit* m_years = nullptr;
    QLabel* m_yearsHint = nullptr;
    QLineEdit* m_until = nullptr;
    QCheckBox* m_reserveDefects = nullptr;
    QCheckBox* m_reservePenalty = nullptr;
    QLineEdit* m_otherReservations = nullptr;
    QCheckBox* m_documentsHanded = nullptr;
    QLabel* m_documentsLabel = nullptr;
    QLineEdit* m_documents = nullptr;
    QPlainTextEdit* m_remarks = nullptr;
    QLineEdit* m_clientSigner = nullptr;
    QLineEdit* m_contractorSigner = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_savePdf = nullptr;

    QLabel* m_defectsCount = nullptr;
    QPushButton* m_takeOver = nullptr;
    QPushButton* m_newDefect = nullptr;
    QScrollArea* m_defectList = nullptr;
    QLabel* m_defectsEmpty = nullptr;
    QWidget* m_defectRows = nullptr;
};

// Opens the dialog window-modal over the parent; `closed` gets true when the user saved.
ZARN_APP_EXPORT AcceptanceProtocolDialog*
showAcceptanceProtocolDialog(QWidget* parent, const AcceptanceDialogProject& project, const ProjectProtocol& protocol,
                             ReportMessages messages, std::optional<AcceptanceData> templateData = std::nullopt,
                             std::function<void(bool saved)> closed = {});

// The acceptance PDF in the project's report folder, made on the task runner; `done` gets the
// written file on the receiver's thread, `failed` the error.
ZARN_APP_EXPORT void createAcceptancePdf(QObject* receiver, const AcceptanceProtocol& acceptance,
                                         const QString& location, const QString& name, const QString& number,
                                         std::function<void(ReportRunFile)> done,
                                         std::function<void(std::exception_ptr)> failed);
