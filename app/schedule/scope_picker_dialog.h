#pragma once

#include "core/schedule/schedule_scope_rules.h"
#include "core/ui/app_export.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

// The picker of a task's LV positions or of its rooms and levels: a search field, one tick row per
// shown option, "n gewählt", "Abbrechen" and "Übernehmen". Accepted, selection() holds the ticked
// items in the order they entered, hidden ones included.
class ZARN_APP_EXPORT ScopePickerDialog : public QDialog {
    Q_OBJECT
public:
    ScopePickerDialog(const QString& title, const QList<ScheduleScopeItem>& options,
                      const QList<ScheduleScopeItem>& preselected, const QString& emptyText, QWidget* parent = nullptr);

    const QList<ScheduleScopeItem>& selection() const { return m_selection.items(); }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QString countText() const;

private:
    void fill();

    QList<ScheduleScopeItem> m_options;
    ScheduleScopeSelection m_selection;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_count;
};
