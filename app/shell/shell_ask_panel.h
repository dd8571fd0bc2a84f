#pragma once

#include "core/ui/app_export.h"
#include "shell/ask_item.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLineEdit;
class QListWidget;
class ZarnovaShellState;

// The dialog "Projekt fragen": the question, the project's items and the pick of one of them.
class ZARN_APP_EXPORT ShellAskPanel : public QDialog {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const AskItem&)>;

    ShellAskPanel(const QList<AskItem>& items, OpenAction open, const QString& question, const QString& projectLabel,
                  QWidget* parent = nullptr);

    QString question() const;
    const QList<AskItem>& items() const { return m_items; }

    // Gathers the active project's items (ShellAsk) and then shows the panel as a modal dialog
    // over the shell; nothing is shown when the shell has gone meanwhile.
    static void openProjectAsk(ZarnovaShellState& state, const QString& question);

private:
    void pick(int row);

    QList<AskItem> m_items;
    OpenAction m_open;
    QLineEdit* m_input = nullptr;
    QListWidget* m_list = nullptr;
};
