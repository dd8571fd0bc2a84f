#pragma once

#include "core/schedule/schedule_scope_rules.h"
#include "core/ui/app_export.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class ScopePickerDialog;
class ZarnFlowLayout;

// The scope of a task in its editor: the caption, one chip per item (icon by kind, label, subtitle
// as tooltip, delete cross), the chips "LV-Positionen" and "Räume / Geschosse" that open the
// picker, and the context box (LV quantities against the plans' take-off, open issues in the
// chosen places). It edits its own list and reports every change; it stores nothing.
class ZARN_APP_EXPORT ScheduleScopeSection : public QWidget {
    Q_OBJECT
public:
    // Shows the picker and answers its selection, or none when it was cancelled.
    using PickerRunner = std::function<std::optional<QList<ScheduleScopeItem>>(ScopePickerDialog&)>;

    ScheduleScopeSection(const QString& projectId, const QList<ScheduleScopeItem>& items, QWidget* parent = nullptr);

    const QList<ScheduleScopeItem>& items() const { return m_items; }
    // Reads the group's options on the database worker, then shows the picker.
    void pick(ScheduleScopeGroup group);
    void remove(const ScheduleScopeItem& item);
    // The picker is shown modally unless a runner is set (the probe and the tests answer it).
    void setPickerRunner(PickerRunner runner) { m_runner = std::move(runner); }
    // The context box's lines as shown; empty while it is hidden.
    QStringList contextLines() const;

signals:
    void changed(const QList<ScheduleScopeItem>& items);
    // A picker was closed (taken or cancelled) or its options could not be read.
    void pickFinished();

private:
    void set(const QList<ScheduleScopeItem>& items);
    void rebuildChips();
    void requestContext();
    void showContext(const ScheduleScopeContext& context);

    QString m_projectId;
    QList<ScheduleScopeItem> m_items;
    PickerRunner m_runner;
    ZarnFlowLayout* m_chips = nullptr;
    QWidget* m_chipBox = nullptr;
    QWidget* m_context = nullptr;
    QVBoxLayout* m_contextLines = nullptr;
    quint64 m_generation = 0;
};
