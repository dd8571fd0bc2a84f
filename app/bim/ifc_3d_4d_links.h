#pragma once

#include "core/bim/ifc_3d_4d_rules.h"
#include "core/ui/app_export.h"

#include <QObject>
#include <QString>
#include <functional>

class Ifc3dPageState;

// The schedule tasks and 4D links of the open model and the 4D tab's choices, with the reads, the
// linking and the colours sent to the viewer. Kept with the page state, so a page built again for
// a theme switch keeps the key day and the open task.
class ZARN_APP_EXPORT Ifc3d4dLinks : public QObject {
    Q_OBJECT
public:
    using Say = std::function<void(const QString& text)>;

    // The state's own, made on first use.
    static Ifc3d4dLinks& of(Ifc3dPageState& state);

    const Ifc3d4dState& data() const { return m_data; }
    Bim4dStates states() const { return Ifc3d4dRules::states(m_data); }

    // Reads the tasks and the model's links; the read started last wins. The first read that finds
    // tasks sets the key day to now, kept in the task range. A failed read keeps what was there.
    void load4d(std::function<void()> then = {});
    // The day kept in the task range becomes the key day; the colours follow.
    void setDay(const ZarnDateTime& day);
    void setPaint(bool on);
    void setSearch(const QString& text);
    // Opens the task's row, or closes it when it is open; an opened task with elements selects them.
    void tapTask(const QString& taskId);
    // Links (or unlinks) the selection to the task, reads again and says how many.
    void linkSelection(const QString& taskId, bool remove, Say say);
    // The paint command for the viewer: the colours by state, or none while switched off.
    void send4d();
    // Tasks and links as a read would give them (tests, probe pages without a database).
    void setLoaded(QList<BimTask> tasks, QList<BimTaskLink> links);

signals:
    void changed();

private:
    explicit Ifc3d4dLinks(Ifc3dPageState& state);
    bool stored() const;

    Ifc3dPageState& m_state;
    Ifc3d4dState m_data;
    int m_loads = 0;
};
