#pragma once

#include "core/documents/preview_workspace_state.h"
#include "core/documents/preview_workspace_tools.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A button of the tool bar (58 × 54) or a tile of the drawer (86 × 64): a glyph over a one-line
// label, named by its key.
class WorkspaceToolTile : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceToolTile(const WorkspaceToolButton& model, QSize size, QWidget* parent);
    void setModel(const WorkspaceToolButton& model);
    const WorkspaceToolButton& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceToolButton m_model;
};

// The band of the six groups, scrolling sideways, with the drawer's tab at its right edge.
class WorkspaceToolBar : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceToolBar(QWidget* parent = nullptr);
    // Builds the groups on the first call; later calls update the buttons in place.
    void setButtons(const QList<WorkspaceToolButton>& buttons, bool drawerOpen);
    std::function<void(const WorkspaceToolButton&)> onAction;
    std::function<void()> onDrawerTab;
    QAbstractButton* drawerTab() const { return m_tab; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_row = nullptr;
    QHash<QString, WorkspaceToolTile*> m_tiles;
    QAbstractButton* m_tab = nullptr;
};

// The raised panel over the work area's right edge with every tool by section.
class WorkspaceToolsDrawer : public QFrame {
    Q_OBJECT
public:
    static constexpr int drawerWidth = 312;
    explicit WorkspaceToolsDrawer(QWidget* parent = nullptr);
    void setTiles(const QList<WorkspaceToolButton>& tiles, quint32 color);
    std::function<void(const WorkspaceToolButton&)> onAction;
    std::function<void()> onColour;
    std::function<void()> onClose;

private:
    QVBoxLayout* m_sections = nullptr;
    QHash<QString, WorkspaceToolTile*> m_tiles;
    QWidget* m_swatch = nullptr;
    QList<QLabel*> m_captions;
    QLabel* m_title = nullptr;
};

namespace WorkspaceDialogs {
// "Markup-Farbe auswählen": 60 tiles "docws.palette.<i>", the current one ticked; a tap answers
// its colour and closes.
void showPalette(QWidget* parent, quint32 current, std::function<void(quint32)> chosen);
// "Dokumentinformationen" with one row per item.
void showDocumentInfo(QWidget* parent, const ManagedDocument& document);
// "Text" or "Textnotiz": the trimmed text, none when cancelled or blank.
void requestMarkupText(QWidget* parent, const QString& type, std::function<void(std::optional<QString>)> answer);
// "<Typ> erstellen": the record's fields ("docws.record.<field>"), none when cancelled or closed.
void requestRecord(QWidget* parent, const QString& type,
                   std::function<void(std::optional<DocumentRecordDraft>)> answer);
// The symbol of a record type.
QString recordIcon(const QString& type);
} // namespace WorkspaceDialogs
