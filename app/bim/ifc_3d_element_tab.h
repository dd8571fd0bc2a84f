#pragma once

#include "bim/ifc_3d_element_links.h"
#include "core/bim/ifc_3d_element_tab_rules.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Ifc3dPageState;

// The room row of the element tab: whom its buttons act on and what they say.
struct Ifc3dRoomRow {
    QStringList targets; // the selection when it holds the element and one more, else the element
    QString value;       // the room's label, " (aus dem Modell)" when a space made the link; "–" without one
    QString button;      // "Zuweisen …", "Ändern …" or "<n> zuweisen …"
    bool linked = false; // the element has a room: "Raum lösen" shows

    friend bool operator==(const Ifc3dRoomRow&, const Ifc3dRoomRow&) = default;
};

// One issue at the element.
struct Ifc3dIssueLine {
    QString displayId;
    QString title;
    bool done = false; // done or closed

    friend bool operator==(const Ifc3dIssueLine&, const Ifc3dIssueLine&) = default;
};

// What the tab "Bauteil" shows; no GUID: only "Bauteil im Modell anklicken.".
struct Ifc3dElementTabContent {
    QString guid;
    QString name;
    QList<Ifc3dTabRow> rows; // above the room row; the GUID's row follows it
    Ifc3dRoomRow room;
    QList<Ifc3dIssueLine> issues;
    QList<Ifc3dTabRow> quantities;
    std::optional<QList<Ifc3dTabRow>> properties; // only when the summary knows the element

    friend bool operator==(const Ifc3dElementTabContent&, const Ifc3dElementTabContent&) = default;
};

namespace Ifc3dElementTabRules {

ZARN_APP_EXPORT Ifc3dRoomRow roomRow(const QString& guid, const QStringList& selection,
                                     const QMap<QString, BimRoomRef>& rooms);
// The tab for the last selected element.
ZARN_APP_EXPORT Ifc3dElementTabContent content(const Ifc3dPageState& state, const Ifc3dElementLinks& links);

} // namespace Ifc3dElementTabRules

// What the tab asks of the page.
struct Ifc3dElementTabHost {
    // The dialog "Vorgang am Bauteil" for the element.
    std::function<void(const QString& guid)> createIssue;
    Ifc3dElementLinks::Say say;
};

// The tab "Bauteil" of the 3D page's side panel: the last selected element, its room, issues,
// quantities and properties. Built again whenever what it shows changes.
class ZARN_APP_EXPORT Ifc3dElementTab : public QScrollArea {
    Q_OBJECT
public:
    Ifc3dElementTab(Ifc3dPageState& state, Ifc3dElementTabHost host, QWidget* parent = nullptr);

    const Ifc3dElementTabContent& content() const { return m_content; }

private:
    void refresh();
    void build();

    Ifc3dPageState& m_state;
    Ifc3dElementLinks& m_links;
    Ifc3dElementTabHost m_host;
    Ifc3dElementTabContent m_content;
    bool m_built = false;
};
