#pragma once

#include "core/assistant/project_question_engine.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QLineEdit;
class QAction;
class QStackedWidget;
class QVBoxLayout;
class ShellContext;

// The dialog "Projekt fragen": the question, the answer of the question engine on every
// keystroke, and the pick of one of its items.
class ZARN_APP_EXPORT ProjectAskPanel : public QDialog {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const AskItem&)>;

    ProjectAskPanel(const QList<AskItem>& items, OpenAction onOpen, const QString& initialQuestion,
                    const QString& projectLabel, QWidget* parent = nullptr);

    QString question() const;
    const QList<AskItem>& items() const { return m_index.items(); }
    const ProjectAnswer& answer() const { return m_answer; }

    // The second line of an answer line: kind, status, dates, company, house, level.
    static QString lineDetail(const AskItem& item);

    // Gathers the active project's items and then shows the panel as a modal dialog over the
    // shell; nothing is shown when the shell has gone meanwhile.
    static void openProjectAsk(ShellContext& context, const QString& question);

private:
    void ask(const QString& text);
    void showAnswer();
    void pick(const AskItem& item);

    AskIndex m_index;
    OpenAction m_open;
    ProjectAnswer m_answer;
    QLineEdit* m_input = nullptr;
    QAction* m_clear = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
};
