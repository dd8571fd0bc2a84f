#pragma once

#include "core/ava/controlling_lifecycle.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;
class ZarnSnackBar;

// The closing of a project's controlling: the open points against closing from the lifecycle
// facts, and "Controlling abschließen", whose dialog asks for a reason while points are open and
// freezes the controlling as a closing snapshot by the acting person. Each database job makes its
// own ControllingWorkflowRepository; the change callback runs after each closing. Failures show
// in the panel's red snack bar, a failed first load also in place of the progress indicator.
class ControllingClosingPanel : public QWidget {
    Q_OBJECT
public:
    ControllingClosingPanel(QString projectId, std::function<void()> changed, QWidget* parent = nullptr);

    // What the last load gave: no blockers before the first one.
    const std::optional<QStringList>& blockers() const { return m_blockers; }
    const ControllingLifecycleFacts& facts() const { return m_facts; }
    ZarnSnackBar* snackBar() const { return m_snack; }

signals:
    // After each load has been shown.
    void loaded();

private:
    // Reads the facts and the blockers; `then` runs once they are shown.
    void load(std::function<void()> then, bool first = false);
    void rebuild();
    void startClosing();
    void fail(std::exception_ptr error);

    QString m_projectId;
    std::function<void()> m_changed;
    std::optional<QStringList> m_blockers;
    ControllingLifecycleFacts m_facts;
    QString m_loadFailure;

    QFrame* m_box = nullptr;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_column = nullptr;
    ZarnSnackBar* m_snack = nullptr;
};
