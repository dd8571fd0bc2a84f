#pragma once

#include "core/schedule/schedule_task_form.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QStringList>

class DirectorySuggestField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class ScheduleDateButton;
class ScheduleOptionalDateRow;
class ScheduleScopeSection;

// The task editor: a 720 × 720 dialog over one ScheduleTaskForm, its content scrolling. It answers
// accepted for "Speichern" (enabled while code and title hold more than blanks) and rejected for
// "Abbrechen" and the close button; form() then holds the values to save.
class ZARN_APP_EXPORT ScheduleTaskEditor : public QDialog {
    Q_OBJECT
public:
    ScheduleTaskEditor(const QString& projectId, ScheduleTaskForm form, const QList<ScheduleTask>& tasks,
                       const QStringList& tradeNames, const QStringList& companyNames, QWidget* parent = nullptr);

    const ScheduleTaskForm& form() const { return m_form; }
    // A value put in as the dialog takes it, by the key without "schedule.task." ("title", "start",
    // "milestone" …): texts as typed, days (YYYY-MM-DD) as picked, choices by their value.
    // Throws ZarnError for an unknown key or a value the field does not take.
    void setValue(const QString& key, const QString& value);
    ScheduleScopeSection* scopeSection() const { return m_scope; }
    // Opens the picker of a date button ("start", "end", "actualStart", "actualEnd").
    void openPicker(const QString& key);

private:
    void refresh();
    void pickDay(const QString& key, const QDate& day);

    ScheduleTaskForm m_form;
    QList<ScheduleTask> m_tasks;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_title = nullptr;
    DirectorySuggestField* m_trade = nullptr;
    DirectorySuggestField* m_company = nullptr;
    QLineEdit* m_responsible = nullptr;
    ScheduleDateButton* m_start = nullptr;
    ScheduleDateButton* m_end = nullptr;
    QCheckBox* m_milestone = nullptr;
    QLabel* m_progressLabel = nullptr;
    QSlider* m_progress = nullptr;
    ScheduleOptionalDateRow* m_actualStart = nullptr;
    ScheduleOptionalDateRow* m_actualEnd = nullptr;
    QComboBox* m_predecessor = nullptr;
    QComboBox* m_relation = nullptr;
    QComboBox* m_lag = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    ScheduleScopeSection* m_scope = nullptr;
    QPushButton* m_save = nullptr;
};

// "Vorgang löschen?" with the task's code, " · ", the title and the note on its dependencies;
// "Abbrechen" and "Löschen". True for "Löschen".
ZARN_APP_EXPORT QString scheduleDeleteQuestion(const ScheduleTask& task);
