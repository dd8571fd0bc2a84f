#pragma once

#include "core/plan/room_metrics.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QDialog;

// One line of the room-to-LV list as it is painted: the head of a metric's card, one of its LV
// positions with its tick, or the card's note that no position fits. `id` is the line's key:
// "roomLv.card.<metric>", "roomLv.check.<metric>|<lv id>" or "roomLv.none.<metric>".
struct RoomLvRow {
    enum class Kind { head, option, none };
    QString id;
    Kind kind = Kind::head;
    QString metric;
    QString lvId;
    // The head's label and value text; the position's title and subtitle.
    QString title;
    QString detail;
    // The metric has a value: its positions can be ticked.
    bool available = true;
    bool checked = false;
    // The card's last line.
    bool last = false;

    bool operator==(const RoomLvRow&) const = default;
};

class RoomLvModel : public ZarnListModel<RoomLvRow> {
    Q_OBJECT
public:
    // One column: the whole line is painted by the view's delegate.
    explicit RoomLvModel(QObject* parent = nullptr);
};

// The metric cards as painted lines, no widget per position. A click on a position of a metric
// with a value ticks or unticks it.
class RoomLvView : public QListView {
    Q_OBJECT
public:
    static constexpr int headHeight = 46;
    static constexpr int optionHeight = 44;
    static constexpr int noneHeight = 34;
    // Below a card's last line.
    static constexpr int cardGap = 10;

    RoomLvView(RoomLvDialogContent content, RoomLvSelection selection, QWidget* parent = nullptr);

    RoomLvModel* listModel() const { return m_model; }
    // The ticks as they stand: per metric the ids found, then those ticked since.
    const RoomLvSelection& selection() const { return m_selection; }
    // The rectangle of a line in viewport coordinates; none when no line has the key.
    std::optional<QRect> hitRect(const QString& key) const;
    // Acts as a click on the line, scrolled into view first: false unless it is a position that
    // can be ticked.
    bool press(const QString& key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggle(int row);
    std::vector<RoomLvRow> rows() const;

    RoomLvDialogContent m_content;
    RoomLvSelection m_selection;
    RoomLvModel* m_model = nullptr;
    int m_pressedRow = -1;
};

// "Raum mit mehreren LV-Positionen verknüpfen", 820 × 610: the room's heading, the hint, the
// eight metric cards and the note; "Abbrechen" and Esc close it without a change.
class RoomLvDialog {
public:
    static constexpr int width = 820;
    static constexpr int height = 610;

    // The dialog, not yet open; "Zuordnungen speichern" puts the ticks into `saved` and closes it.
    // It deletes itself when it closes.
    static QDialog* make(QWidget* context, const RoomLvDialogContent& content, const RoomLvSelection& selection,
                         const std::shared_ptr<std::optional<RoomLvSelection>>& saved);
    // Runs it modally: the ticks when saved, none otherwise.
    static std::optional<RoomLvSelection> ask(QWidget* context, const RoomLvDialogContent& content,
                                              const RoomLvSelection& selection);
};
