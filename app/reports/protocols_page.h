#pragma once

#include "core/data/site_records/project_protocol_repository.h"
#include "core/domain/acceptance_data.h"
#include "core/domain/project_protocol.h"
#include "core/ui/app_export.h"
#include "reports/acceptance_protocol_dialog.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class ProtocolCardsView;
class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

// The form of an ordinary protocol: title, date, status and its six texts; it saves while it is
// open and closes once the save has ended, a failed save keeping every entry.
class ZARN_APP_EXPORT ProtocolEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int contentWidth = 720;
    static QDate firstDay() { return {2020, 1, 1}; }
    static QDate lastDay() { return {2100, 1, 1}; }

    ProtocolEditor(QWidget* parent, ProjectProtocol protocol);

    QDialog* dialog() const { return m_dialog; }
    QDate date() const { return m_date; }
    // As picking a day in the date picker (held to the offered days).
    void setDate(const QDate& day);
    // The date picker (ZarnDatePickers) over the editor; a chosen day becomes the working date.
    void pickDate();
    // The protocol the save writes: the texts trimmed, the working date and status.
    ProjectProtocol collect() const;
    void save();

signals:
    // The dialog has closed; true after a save.
    void finished(bool saved);

private:
    ProjectProtocol m_protocol;
    QDialog* m_dialog = nullptr;
    QDate m_date;
    bool m_saving = false;
    QLineEdit* m_title = nullptr;
    QPushButton* m_dateButton = nullptr;
    QComboBox* m_status = nullptr;
    QLineEdit* m_location = nullptr;
    QPlainTextEdit* m_participants = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QPlainTextEdit* m_decisions = nullptr;
    QPlainTextEdit* m_openPoints = nullptr;
    QLineEdit* m_nextMeeting = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

// The section "Protokolle" of the reports hub: one project's protocols with a filter by type, new
// protocols, the form editor, the acceptance dialog, deletion with undo and the acceptance PDF.
class ZARN_APP_EXPORT ProtocolsPage : public QWidget {
    Q_OBJECT
public:
    ProtocolsPage(ReportProject project, ReportMessages messages, QWidget* parent = nullptr);

    const QString& filter() const { return m_filter; }
    // As choosing the chip of that label; redraws without a new load.
    void setFilter(const QString& filter);
    bool loading() const { return m_loading; }
    const QList<ProjectProtocol>& lastList() const { return m_last; }
    // What the list area says when it shows no cards (empty or failed), else empty.
    QString stateText() const;
    ProtocolCardsView* list() const { return m_view; }
    std::optional<ProjectProtocol> protocol(const QString& id) const;

    void reload();
    // "Neues Protokoll": the choice of a type; "Erstellen" goes on with createProtocol.
    QDialog* newProtocol();
    // An ordinary type opens the editor on a draft, "Abnahmeprotokoll" the acceptance dialog.
    QObject* createProtocol(const QString& type);
    AcceptanceProtocolDialog* newAcceptance();
    AcceptanceProtocolDialog* openAcceptance(const ProjectProtocol& protocol);
    ProtocolEditor* editProtocol(const ProjectProtocol& protocol);
    // As tapping the card: the acceptance dialog or the editor.
    QObject* openProtocol(const QString& id);
    // The question; "Löschen" deletes softly and offers "Rückgängig" for 8 s.
    QDialog* deleteProtocol(const ProjectProtocol& protocol);
    void acceptancePdf(const ProjectProtocol& protocol);

signals:
    // A load has ended (also when it failed).
    void loaded();
    // A deletion or its undo has ended (also when it failed).
    void removalDone();
    // An acceptance PDF run has ended.
    void pdfDone();

private:
    void restyle();
    void showList();
    void showMenu(const QString& id, const QPoint& at);
    void remove(const ProjectProtocol& protocol);
    void restore(const QString& id);
    AcceptanceDialogProject dialogProject() const;

    ReportProject m_project;
    ReportMessages m_messages;
    // Makes the drafts, which read no database; everything else runs through ZarnAsync.
    ProjectProtocolRepository m_protocols;
    QString m_filter;
    bool m_loading = false;
    bool m_failed = false;
    QString m_error;
    int m_generation = 0;
    QList<ProjectProtocol> m_last;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_acceptance = nullptr;
    QPushButton* m_create = nullptr;
    QButtonGroup* m_chips = nullptr;
    QWidget* m_chipRow = nullptr;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_state = nullptr;
    ProtocolCardsView* m_view = nullptr;
};
