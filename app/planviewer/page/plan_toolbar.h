#pragma once

#include "core/plan/plan_enums.h"

#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

class PlanScaleMenu;
class PlanViewerSession;
class QHBoxLayout;
class QMenu;
class QScrollArea;

// One cell of the tool row or the tools drawer, painted by itself: the icon, a drop-down arrow,
// the label under the icon and the highlight of an active tool. "pvSelected" holds the highlight.
class PlanToolCell : public QToolButton {
    Q_OBJECT
public:
    enum class Look {
        toolbar,  // icon, the label under it while labels are shown
        accent,   // the defect cell: red, its label always shown
        drawer,   // the drawer's large button with a check mark while active
        iconOnly, // 32 wide, no label
    };
    static constexpr int labelledHeight = 44;
    static constexpr int compactHeight = 32;

    PlanToolCell(Look look, const QString& icon, const QString& label, QWidget* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    QString iconName() const { return m_icon; }
    void setIconName(const QString& icon);
    void setLabelShown(bool shown);
    bool labelShown() const { return m_labelShown; }
    void setDropdown(bool dropdown);
    // The icon drawn on the accent colour instead of the highlight (the open drawer's button).
    void setFilled(bool filled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shows the cell's tooltip 300 ms after the pointer came in.
    static void showToolTipSooner(QWidget* cell);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QString m_icon;
    bool m_active = false;
    bool m_labelShown = true;
    bool m_dropdown = false;
    bool m_filled = false;
};

// An entry of a drop-down cell's menu; without an operation it is shown disabled.
struct PlanToolEntry {
    QString icon;
    QString label;
    bool active = false;
    std::function<void()> run;
    // A second line under the label.
    QString subtitle;
};

// The plan viewer's primary tool row: nine groups of cells that arm tools, open small menus of
// related tools and switch panels, the scale menu and the zoom; the tools drawer's button at the
// right edge. It keeps no state: every highlight follows the session.
class PlanToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelledHeight = 54;
    static constexpr int compactHeight = 42;

    explicit PlanToolbar(PlanViewerSession& page, QWidget* parent = nullptr);

    // The cell's tooltip: the hint when it equals or starts with the label, otherwise the label,
    // " – " and the hint.
    static QString tapToolTip(const QString& label, const QString& hint);
    // The icon of a tool word of the tools drawer ("hand", "cloud", "defect", …).
    static QString wordIcon(const QString& word);
    // The texts of the stamp menu, in menu order.
    static const QStringList& stampTexts();

    PlanScaleMenu* scaleMenu() const { return m_scale; }
    void refreshState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Entries = std::function<QList<PlanToolEntry>()>;
    struct Binding {
        PlanToolCell* cell = nullptr;
        std::function<bool()> active;
        std::function<bool()> enabled;
        Entries entries;
        QString ownIcon;
        std::function<QString()> toolTip;
    };

    PlanToolCell* tap(const QString& word, const QString& icon, const QString& label, const QString& hint,
                      std::function<bool()> active, std::function<void()> run);
    PlanToolCell* toolCell(PlanTool tool, const QString& label);
    PlanToolCell* dropdown(const QString& key, const QString& icon, const QString& label, const QString& toolTip,
                           Entries entries);
    PlanToolCell* defectCell();
    PlanToolCell* drawerButton();
    void addGroup(const QString& title, const QList<QWidget*>& cells);
    void showMenu(PlanToolCell* cell, const Entries& entries);
    void chooseRoomEntry(const QString& value);
    void toggleOverlay();
    void focusPlan();

    QList<PlanToolEntry> fileEntries();
    QList<PlanToolEntry> objectEntries();
    QList<PlanToolEntry> drawEntries();
    QList<PlanToolEntry> shapeEntries();
    QList<PlanToolEntry> measureEntries();
    QList<PlanToolEntry> roomEntries();
    QList<PlanToolEntry> screenshotEntries();
    QList<PlanToolEntry> stampEntries();

    void applyTheme();

    PlanViewerSession& m_page;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_groups = nullptr;
    QMenu* m_menu = nullptr;
    PlanScaleMenu* m_scale = nullptr;
    PlanToolCell* m_drawerButton = nullptr;
    QList<Binding> m_bindings;
    QList<QWidget*> m_separators;
};
