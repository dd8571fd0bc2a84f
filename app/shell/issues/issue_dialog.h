#pragma once

#include "core/domain/project_issue.h"
#include "core/ui/app_export.h"
#include "shell/issues/issue_form_values.h"
#include "shell/shell_context.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class DirectorySuggestField;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// What the issue dialog works on: the issue (none for a new one of `kind`), the project a new
// one goes into and the names its two suggest fields offer.
struct IssueDialogSetup {
    std::optional<ProjectIssue> issue;
    ProjectIssueKind kind = ProjectIssueKind::task;
    QString projectId;
    QStringList companies;
    QStringList trades;
};

// Creates a task, defect or RFI or edits one. "Erstellen" / "Speichern" store while the dialog
// stays open: it closes once the store has taken the issue and keeps every input with the error
// line when it has not, as it does for a filled date field that is no date. A blank title closes
// it without storing.
class ZARN_APP_EXPORT IssueDialog : public QDialog {
    Q_OBJECT
public:
    // Where the dialog was left for: nothing more, or one of the issue's three lists.
    enum class Next { none, history, comments, files };

    IssueDialog(ShellContext& context, IssueDialogSetup setup, QWidget* parent);

    Next next() const { return m_next; }
    bool stored() const { return m_stored; }
    IssueFormInput input() const;

public slots:
    void reject() override;

private:
    QWidget* buildForm();
    void fitHeight();
    void updateNotice();
    void fitDescription();
    void leaveFor(Next next);
    void submit();
    void setError(const QString& text);
    void setBusy(bool busy);

    ShellGuard m_shell;
    IssueDialogSetup m_setup;
    IssueKindLook m_look;
    Next m_next = Next::none;
    bool m_busy = false;
    bool m_stored = false;

    QLayout* m_head = nullptr;
    QLayout* m_buttons = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_priority = nullptr;
    DirectorySuggestField* m_company = nullptr;
    QLineEdit* m_responsible = nullptr;
    DirectorySuggestField* m_trade = nullptr;
    QComboBox* m_basis = nullptr;
    QLineEdit* m_discovered = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_due = nullptr;
    QLineEdit* m_followUp = nullptr;
    QLineEdit* m_final = nullptr;
    QLineEdit* m_completion = nullptr;
    QLabel* m_error = nullptr;
    QList<QPushButton*> m_actions;
};
