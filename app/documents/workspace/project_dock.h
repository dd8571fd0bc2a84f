#pragma once

#include "core/format/zarn_json.h"

#include <QFrame>
#include <optional>

class PreviewWorkspaceState;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The preview workspace's side panel "PROJEKT-DOCK": the selected document's details and
// revisions, or the records of its newest revision by type with their creation and removal. It
// stores nothing; it is built again only when what it shows has changed.
class ProjectDock : public QFrame {
    Q_OBJECT
public:
    ProjectDock(PreviewWorkspaceState& state, QWidget* parent);

    void refresh();
    // What the dock shows now, for the probe.
    ordered_json describe() const;

private:
    void rebuildSections();
    void rebuildBody();

    PreviewWorkspaceState& m_state;
    QScrollArea* m_sectionScroll = nullptr;
    QScrollArea* m_bodyScroll = nullptr;
    std::optional<ordered_json> m_shown;
};
