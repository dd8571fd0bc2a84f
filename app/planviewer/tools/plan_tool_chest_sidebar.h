#pragma once

#include "core/plan/markup_preset.h"
#include "core/plan/quantity_tool.h"
#include "core/ui/zarn_list_model.h"
#include "planviewer/document/plan_viewer_model.h"

#include <QList>
#include <QListView>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class PlanToolChestController;
class PlanToolChestDelegate;
class QLineEdit;
class QMenu;
class QTimer;

// What the tool chest asks of the markups, the LV side and the armed tool; the page wires it.
struct PlanToolChestLinks {
    // The selected preset while its kind is the armed one.
    std::function<std::optional<MarkupPreset>()> activeMarkupPreset;
    std::function<void(const MarkupPreset&)> activateMarkupPreset;
    std::function<void(const QuantityTool&)> activateQuantityTool;
    std::function<void()> createQuantityTool;
    std::function<void(const QuantityTool&)> editQuantityTool;
    std::function<void(const QuantityTool&)> duplicateQuantityTool;
    std::function<void(const QuantityTool&)> deleteQuantityTool;
};

// One line of the tool chest's list as it is painted. `id` is the row's key: "pv.preset.<id>" or
// "pv.tool.<id>" for a row, "pv.presetGroup.<group>" or "pv.toolGroup.<group>" for a header.
struct PlanToolChestRow {
    enum class Kind { header, preset, tool };
    QString id;
    Kind kind = Kind::header;
    // The preset's or the tool's own id; empty for a header.
    QString itemId;
    // A header's title in capitals, else the name.
    QString title;
    QString subtitle;
    QString icon;
    qint64 color = 0;
    bool active = false;
    // An LV-generated tool: its menu offers no "Löschen".
    bool generated = false;

    bool operator==(const PlanToolChestRow&) const = default;
};

class PlanToolChestModel : public ZarnListModel<PlanToolChestRow> {
    Q_OBJECT
public:
    // One column: the whole row is painted by the delegate.
    explicit PlanToolChestModel(QObject* parent = nullptr);
};

// The tool chest's list: painted rows, no widget per row. Named hit regions take the clicks: a
// row's key ("pv.preset.<id>", "pv.tool.<id>") and its menu button (the key and ".menu"). A tap
// on a preset arms it, on a tool activates it; a long press on a tool opens its editor.
class PlanToolChestView : public QListView {
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;
    static constexpr int presetHeight = 44;
    static constexpr int toolHeight = 46;
    static constexpr int swatchSize = 24;
    static constexpr int menuButtonSize = 24;

    PlanToolChestView(PlanToolChestController& chest, const PlanViewerModel& model, PlanToolChestLinks links,
                      QWidget* parent = nullptr);
    ~PlanToolChestView() override;

    PlanToolChestModel* chestModel() const { return m_model; }
    // Puts the rows in by key; nothing happens when they are the ones shown.
    void setRows(std::vector<PlanToolChestRow> rows);

    // The rectangle of a named region in viewport coordinates; none when no row has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // Acts as a click on the named region, the row scrolled into view first; false when there is
    // none. A menu region opens its menu.
    bool press(const QString& key);
    // Acts as a long press on the row; false unless it is a tool's.
    bool longPress(const QString& key);
    // The menu of a row opened last, while it is open.
    QMenu* openMenu() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Hit {
        int row = -1;
        bool menu = false;
        QRect rect;
    };
    std::optional<Hit> hitAt(const QPoint& viewportPos) const;
    std::optional<Hit> hitOf(const QString& key) const;
    void activate(const Hit& hit);
    void openRowMenu(const PlanToolChestRow& row, const QRect& at);
    static QString keyOf(const PlanToolChestRow& row, bool menu);

    PlanToolChestController& m_chest;
    PlanViewerModel m_viewer;
    PlanToolChestLinks m_links;
    PlanToolChestModel* m_model = nullptr;
    PlanToolChestDelegate* m_delegate = nullptr;
    QTimer* m_holdTimer = nullptr;
    QString m_pressedKey;
    bool m_pressConsumed = false;
    QPointer<QMenu> m_menu;

    friend class PlanToolChestDelegate;
};

// Tab 1 of the left sidebar: the markup presets and the project's quantity tools, with the search
// over their names.
class PlanToolChestSidebar : public QWidget {
    Q_OBJECT
public:
    PlanToolChestSidebar(PlanToolChestController& chest, const PlanViewerModel& model, PlanToolChestLinks links,
                         QWidget* parent = nullptr);

    PlanToolChestView* list() const { return m_list; }
    // The rows the viewer's state asks for now.
    std::vector<PlanToolChestRow> rows() const;

private:
    // What the rows are made of. Every pointer move tells the views; comparing these is cheap
    // (the preset list is shared with the state's until it changes), making rows is not.
    struct Inputs {
        QList<MarkupPreset> presets;
        std::vector<QuantityTool> tools;
        QString search;
        std::optional<QString> activePreset;
        std::optional<QString> activeTool;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    void follow();

    PlanToolChestController& m_chest;
    PlanViewerModel m_viewer;
    std::function<std::optional<MarkupPreset>()> m_activeMarkupPreset;
    QLineEdit* m_search = nullptr;
    PlanToolChestView* m_list = nullptr;
    std::optional<Inputs> m_shown;
};
