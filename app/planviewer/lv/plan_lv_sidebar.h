#pragma once

#include "core/plan/plan_state_document.h"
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

class PlanLvCardDelegate;
class PlanLvController;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// One quantity row under an expanded LV card: a measurement or a room metric.
struct PlanLvLine {
    enum class Kind { measurement, room };
    Kind kind = Kind::measurement;
    // The measurement's or the room's id, which a tap jumps to.
    QString targetId;
    QString name;
    // The plan's title; shown in the wide form only.
    QString plan;
    // Value, blank and unit.
    QString value;

    bool operator==(const PlanLvLine&) const = default;
};

// One card of the LV list as it is painted; `id` is the position's id.
struct PlanLvCardRow {
    QString id;
    // "—" when the position has no number.
    QString number;
    QString title;
    // As stored; the wide form shows "—" for an empty one.
    QString trade;
    // The measured sum plus the corrections, formatted, a blank and the unit.
    QString total;
    // Listed measurements and room quantities.
    int count = 0;
    bool ava = false;
    bool expanded = false;
    // The quantity rows; filled only for the expanded card.
    QList<PlanLvLine> lines;

    bool operator==(const PlanLvCardRow&) const = default;
};

class PlanLvListModel : public ZarnListModel<PlanLvCardRow> {
    Q_OBJECT
public:
    // One column: the delegate paints the whole card.
    explicit PlanLvListModel(QObject* parent = nullptr);
};

// The cards of the LV list: painted, no widget per card. Named hit regions take the clicks: the
// head "pv.lv.<id>" (expands or collapses the card and selects its first measurement of the
// active plan), its menu button (the key and ".menu": "Bearbeiten", "Löschen") and each quantity
// row of an expanded card (the key, ".line." and its index: the jump to the measurement or room).
class PlanLvView : public QListView {
    Q_OBJECT
public:
    static constexpr int wideHeadHeight = 48;
    static constexpr int bandHeight = 28;
    static constexpr int lineHeight = 34;
    static constexpr int menuButtonSize = 24;

    // The jumps from a quantity row to its plan, which the quantities' side makes; the page wires them.
    struct Jumps {
        std::function<void(const PlanMeasurement&)> toMeasurement;
        std::function<void(const ZarnRoom&)> toRoom;
    };

    PlanLvView(PlanLvController& lv, const PlanViewerModel& model, Jumps jumps, QWidget* parent = nullptr);
    ~PlanLvView() override;

    PlanLvListModel* lvModel() const { return m_model; }
    void setRows(std::vector<PlanLvCardRow> rows);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    // The trade as the card shows it: "—" for an empty one in the wide form; in the compact form
    // the line below the title, the trade (when there is one) and the count joined by " · ".
    static QString tradeText(const PlanLvCardRow& row, bool compact);

    // The rectangle of a named region in viewport coordinates; none when no card has it.
    std::optional<QRect> hitRect(const QString& key) const;
    // Acts as a click on the named region, the card scrolled into view first; false when there is
    // none. A menu region opens its menu.
    bool press(const QString& key);
    // The menu of a card opened last, while it is open.
    QMenu* openMenu() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Hit {
        QString key;
        int row = -1;
        // -2 the head, -1 the menu button, else the quantity row's index.
        int part = -2;
        QRect rect;
    };
    std::optional<Hit> hitAt(const QPoint& viewportPos) const;
    std::optional<Hit> hitOf(const QString& key) const;
    void activate(const Hit& hit);
    void openCardMenu(const QString& positionId, const QRect& at);

    PlanLvController& m_lv;
    PlanViewerModel m_viewer;
    Jumps m_jumps;
    PlanLvListModel* m_model = nullptr;
    PlanLvCardDelegate* m_delegate = nullptr;
    bool m_compact = true;
    QString m_pressedKey;
    QPointer<QMenu> m_menu;

    friend class PlanLvCardDelegate;
};

// The LV positions list: tab 3 of the left sidebar and the "lv" section of the quantity panel. A
// header with the title, the count (wide form) and the actions "Aus AVA", "Leistungsbuch" and
// "Neue LV-Position", then one card per position or, without positions, a short hint. It measures
// its own width: below wideFrom the compact form, from it on the wide one.
class PlanLvSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 560;
    static constexpr int headerHeight = 38;

    PlanLvSidebar(PlanLvController& lv, const PlanViewerModel& model, PlanLvView::Jumps jumps,
                  QWidget* parent = nullptr);

    static bool compactAt(int width) { return width < wideFrom; }
    // The cards for the document, in list order; the highlighted one expanded with its rows. The
    // quantities of all positions come from one pass over the document.
    static std::vector<PlanLvCardRow> rowsOf(const PlanStateDocument& document,
                                             const std::optional<QString>& highlightedId);

    bool compact() const { return m_compact; }
    PlanLvView* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void applyForm();
    void restyle();

    PlanLvController& m_lv;
    PlanViewerModel m_viewer;
    bool m_compact = true;
    bool m_dirty = true;
    QWidget* m_header = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QList<QToolButton*> m_iconButtons;
    QList<QPushButton*> m_wideButtons;
    PlanLvView* m_list = nullptr;
    QLabel* m_empty = nullptr;
};
