#pragma once

#include "core/data/bim/bim_issue_repository.h"
#include "core/data/bim/bim_room_repository.h"
#include "core/ui/app_export.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Ifc3dPageState;
class QWidget;
struct IfcElementInfo;

// The room links and the issues of the open model's elements, and the room actions of the element
// tab. Kept with the page state, so a page built again for a theme switch finds them loaded.
class ZARN_APP_EXPORT Ifc3dElementLinks : public QObject {
    Q_OBJECT
public:
    // A message for the user, shown for the given time.
    using Say = std::function<void(const QString& text, int milliseconds)>;
    static constexpr int noRoomsMs = 4000;
    static constexpr int autoRoomsMs = 8000;
    static constexpr int messageMs = 5000;

    // The state's own, made on first use.
    static Ifc3dElementLinks& of(Ifc3dPageState& state);

    // Element GUID to the room of its live link.
    const QMap<QString, BimRoomRef>& rooms() const { return m_rooms; }
    // The issues at the model's elements, by number.
    const QList<BimElementIssue>& issues() const { return m_issues; }
    // The element in the summary the page was opened with; null without one.
    const IfcElementInfo* info(const QString& guid) const;

    // Once the model's data are read: the issues, then the room links, then the take-off set, then `then`.
    void loadWhenModelIsRead(std::function<void()> then = {});
    // Each replaces what it keeps once read; a failed read keeps it and writes an INFO line.
    void loadIssues(std::function<void()> then = {});
    void loadRooms(std::function<void()> then = {});
    void loadAssigned(std::function<void()> then = {});

    // The project's rooms in the picker over `over`; the chosen one gets the targets.
    void pickRoom(QWidget* over, const QStringList& targets, Say say);
    void assign(const QStringList& targets, const BimRoomRef& room, Say say);
    void unassign(const QStringList& targets, Say say);
    // Links the elements whose centre lies in a space of the model to that space's room.
    void autoRooms(Say say);

signals:
    void changed();

private:
    explicit Ifc3dElementLinks(Ifc3dPageState& state);
    // Whether the page belongs to a project's stored model; without one there is nothing to read.
    bool stored() const;

    Ifc3dPageState& m_state;
    QMap<QString, BimRoomRef> m_rooms;
    QList<BimElementIssue> m_issues;
    mutable std::optional<QHash<QString, const IfcElementInfo*>> m_info;
    bool m_loadStarted = false;
};
