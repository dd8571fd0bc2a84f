#pragma once

#include "core/domain/daily_report.h"
#include "core/ui/app_export.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZarnPill;

// The modal editor of one daily report: status, working hours, work performed, companies and
// staff, site photos, incidents and notes, with the weather captured for the day shown read-only.
// It works on a copy of the report; "Speichern" and "Speichern und PDF" store it while the editor
// stays open (busy, controls disabled) and close it once stored; a failed save keeps every entry
// and says so. "Abbrechen" and every other way of closing discard the copy.
class ZARN_APP_EXPORT DailyReportEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 860;
    // Of the window's height.
    static constexpr double contentHeightShare = 0.76;

    DailyReportEditor(DailyReport report, ReportProject project, ReportMessages messages, QWidget* parent = nullptr);

    // The report as opened.
    const DailyReport& report() const { return m_report; }
    // The working copy as it would be saved now.
    DailyReport edited() const;
    const QList<DailyReportWorkforceEntry>& entries() const { return m_entries; }
    const QStringList& photos() const { return m_photos; }
    bool busy() const { return m_busy; }
    // The field of the older free-text staff note, shown while the note is not blank and no entry
    // exists.
    bool legacyStaffShown() const;

    // The time fields: the time picker from their current value (07:00 when it is none).
    void pickStart();
    void pickEnd();
    // The entry dialog for a new entry, or for the entry at the index; it opens once the project's
    // companies are loaded.
    void addEntry();
    void editEntry(int index);
    void removeEntry(int index);
    // Appends the entries of the latest earlier report with staff that are not listed yet.
    void copyPrevious();
    // Picks image files and keeps each, copied into the data folder where needed.
    void addPhotos();
    void removePhoto(const QString& path);
    // Stores the working copy; with `pdf` the page files the saved report as PDF afterwards.
    void save(bool pdf);

    void reject() override;

    // The last segment of a path split at runs of "\" and "/".
    static QString fileName(const QString& path);

signals:
    // Stored; the editor closes right after.
    void saved(const DailyReport& report, bool pdf);
    // After each background step (entry dialog shown, previous report copied, photos kept, save
    // failed), for tests and the probe.
    void settled();

private:
    void build();
    QWidget* weatherBlock();
    QWidget* timeField(const QString& label, const QString& name, QPushButton** field);
    void pickTime(bool start);
    void showEntryDialog(std::optional<int> index, const QMap<QString, QString>& companies);
    void refreshTimes();
    void refreshStatus();
    void rebuildEntries();
    void rebuildPhotos();
    void setBusy(bool busy);

    DailyReport m_report;
    ReportProject m_project;
    ReportMessages m_messages;
    QString m_status;
    QString m_workStart;
    QString m_workEnd;
    QList<DailyReportWorkforceEntry> m_entries;
    QStringList m_photos;
    bool m_busy = false;

    QHBoxLayout* m_head = nullptr;
    ZarnPill* m_pill = nullptr;
    QScrollArea* m_scroll = nullptr;
    QComboBox* m_statusField = nullptr;
    QPushButton* m_startField = nullptr;
    QPushButton* m_endField = nullptr;
    QPlainTextEdit* m_work = nullptr;
    QPlainTextEdit* m_staff = nullptr;
    QWidget* m_staffBox = nullptr;
    QPlainTextEdit* m_incidents = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QVBoxLayout* m_entryList = nullptr;
    QLabel* m_totals = nullptr;
    QWidget* m_photoArea = nullptr;
    QLabel* m_error = nullptr;
    QList<QPushButton*> m_actions;
};
