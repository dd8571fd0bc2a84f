/*
 * Shows a project's ask items in a modal dialog and hands the picked one back to the shell.
 * openProjectAsk starts the read of the items and returns; the panel is built only when they
 * arrive. From then on the panel works on its own copy of the list, and a pick closes it before
 * the action runs.
 */
#include "shell/shell_ask_panel.h"

#include "core/theme/zarn_theme_context.h"
#include "shell/shell_ask.h"
#include "shell/zarnova_shell.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

ShellAskPanel::ShellAskPanel(const QList<AskItem>& items, OpenAction open, const QString& question,
                             const QString& projectLabel, QWidget* parent)
    : QDialog(parent), m_items(items), m_open(std::move(open))
{
    setObjectName(QStringLiteral("ask.panel"));
    setWindowTitle(QStringLiteral("Projekt fragen"));
    setModal(true);
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Projekt fragen"), this);
    title->setFont(zarnFont(zarnText().titleLarge));
    auto* project = new QLabel(projectLabel, this);
    project->setObjectName(QStringLiteral("ask.project"));
    project->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    layout->addWidget(title);
    layout->addWidget(project);

    m_input = new QLineEdit(question, this);
    m_input->setObjectName(QStringLiteral("ask.input"));
    m_input->setClearButtonEnabled(true);
    layout->addWidget(m_input);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ask.results"));
    // Row n of the list has to stay m_items[n], since pick() finds the item by its row alone;
    // sorting or leaving out rows here would open the wrong item.
    for (const AskItem& item : m_items) {
        QString text = item.number.isEmpty() ? item.title : item.number + QStringLiteral(" · ") + item.title;
        if (!item.detail.isEmpty())
            text += QStringLiteral("\n") + item.detail;
        m_list->addItem(text);
    }
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(m_list->row(item)); });
    m_input->setFocus();
}

QString ShellAskPanel::question() const
{
    return m_input->text();
}

void ShellAskPanel::pick(int row)
{
    // QListWidget::row() gives -1 for an item it does not hold.
    if (row < 0 || row >= m_items.size())
        return;
    // The panel closes first; the opener may switch the page under it.
    const AskItem item = m_items.at(row);
    // Item and action are both copied before accept(), because a panel with WA_DeleteOnClose goes
    // away once closed and the action must not depend on its members.
    OpenAction open = m_open;
    accept();
    if (open)
        open(item);
}

void ShellAskPanel::openProjectAsk(ZarnovaShellState& state, const QString& question)
{
    // The check for an empty project list has to precede activeProject(), whose result is used
    // without a further test.
    if (!state.shown() || !state.shellWidget() || state.workspace().projects().isEmpty())
        return;
    // The label names the project the items are read for, even if another one is active by then.
    const ProjectInfo& project = state.workspace().activeProject();
    const QString projectLabel = project.number + QStringLiteral(" · ") + project.name;
    QPointer<ZarnovaShellState> guard(&state);
    auto show = [guard, question = question.trimmed(), projectLabel](const QList<AskItem>& items) {
        // The items come from the database worker: the shell may have gone meanwhile.
        if (!guard || !guard->shown() || !guard->shellWidget())
            return;
        auto* panel = new ShellAskPanel(
            items,
            [guard](const AskItem& item) {
                // Checked again at the pick: the panel may have been open for a long time, and the
                // state is held only weakly.
                if (guard && guard->shown())
                    ShellAsk::openAskItem(*guard, item);
            },
            question, projectLabel, guard->shellWidget()->window());
        // Nobody keeps a pointer to the panel, so it has to delete itself. open() returns at once,
        // unlike exec(), and no nested event loop runs inside the callback.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->open();
    };
    ShellAsk::askItems(state, state.workspace().activeProjectId(), show);
}
