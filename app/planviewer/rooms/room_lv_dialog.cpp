/*
 * Lets the user link each metric of a room to several LV positions by ticking them in a modal
 * dialog. The dialog content and the current selection are flattened into one list of rows, which
 * a delegate paints without a widget per row. Mouse, Space and press() all end in toggle(), which
 * changes the view's own selection and then the matching row. The selection handed in stays
 * untouched: the ticks reach the caller only when the save button copies them into a shared
 * optional, which ask() returns after the dialog has ended.
 */
#include "planviewer/rooms/room_lv_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_painted_list.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The colour of a metric without value.
const QColor unavailable = QColor::fromRgba(0xFFD32F2F);

constexpr int cardInset = 2;
constexpr int lvCheckSize = 16;
constexpr int lvTextLeft = 46;

// The gap after a card is part of its last row's height, not a row of its own, so row numbers
// count painted lines only. paintLvRow takes the same gap off again before it fills the card.
int heightOf(const RoomLvRow& row)
{
    const int base = row.kind == RoomLvRow::Kind::head     ? RoomLvView::headHeight
                     : row.kind == RoomLvRow::Kind::option ? RoomLvView::optionHeight
                                                           : RoomLvView::noneHeight;
    return base + (row.last ? RoomLvView::cardGap : 0);
}

// Paints one line from its row data alone. Each row draws only its share of the card's frame: the
// sides always, the top for a head, the bottom for the last row, so adjoining rows join into one
// box.
void paintLvRow(QPainter& p, const QRect& rect, const RoomLvRow& row, const QWidget* view)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    // The card's part of the line: the gap below a card's last line stays open.
    const QRect card = rect.adjusted(cardInset, 0, -cardInset, row.last ? -RoomLvView::cardGap : 0);
    p.fillRect(card, t.surfaceAlt.toQColor());
    p.setPen(t.border.toQColor());
    p.drawLine(card.topLeft(), card.bottomLeft());
    p.drawLine(card.topRight(), card.bottomRight());
    if (row.kind == RoomLvRow::Kind::head)
        p.drawLine(card.topLeft(), card.topRight());
    if (row.last)
        p.drawLine(card.bottomLeft(), card.bottomRight());

    const QRect inner = card.adjusted(14, 0, -14, 0);
    if (row.kind == RoomLvRow::Kind::head) {
        p.setFont(zarnFont(13, 700));
        const QFontMetrics bold = p.fontMetrics();
        p.setPen(row.available ? t.text.toQColor() : unavailable);
        // The value keeps its full width and the title gives way. With an inner width of 400 and a
        // value 90 wide, the title is elided at 400 - 90 - 12 = 298.
        const int valueWidth = bold.horizontalAdvance(row.detail);
        p.drawText(QRect(inner.right() - valueWidth, inner.top(), valueWidth, inner.height()),
                   Qt::AlignRight | Qt::AlignVCenter, row.detail);
        p.setPen(t.text.toQColor());
        p.drawText(QRect(inner.left(), inner.top(), inner.width() - valueWidth - 12, inner.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   bold.elidedText(row.title, Qt::ElideRight, inner.width() - valueWidth - 12));
    } else if (row.kind == RoomLvRow::Kind::none) {
        p.setFont(zarnFont(12));
        p.setPen(t.textMuted.toQColor());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, row.title);
    } else {
        QStyleOptionButton check;
        // The box starts 14 from the card's left edge and is 16 wide, so it ends at 30 and leaves
        // 16 before the text at lvTextLeft, 46. A change to the inset or the box size has to keep
        // that sum below lvTextLeft.
        check.rect = QRect(inner.left(), card.top() + (card.height() - lvCheckSize) / 2, lvCheckSize, lvCheckSize);
        check.state = (row.checked ? QStyle::State_On : QStyle::State_Off) |
                      (row.available ? QStyle::State_Enabled : QStyle::State_None);
        view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &p, view);
        const int left = card.left() + lvTextLeft;
        const int width = card.right() - 14 - left;
        const QColor text = row.available ? t.text.toQColor() : t.textMuted.toQColor();
        p.setFont(zarnFont(13, 600));
        const QFontMetrics titleMetrics = p.fontMetrics();
        p.setPen(text);
        // Centres title and subtitle as one block of two title-high lines with 2 between them. For
        // a title height of 16 in a card part 50 high, the block is 34 and starts 8 below the top.
        const int top = card.top() + (card.height() - titleMetrics.height() * 2 - 2) / 2;
        p.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(row.title, Qt::ElideRight, width));
        p.setFont(zarnFont(11));
        p.setPen(t.textMuted.toQColor());
        p.drawText(QRect(left, top + titleMetrics.height() + 2, width, titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(row.detail, Qt::ElideRight, width));
    }
    p.restore();
}

class RoomLvDelegate : public QStyledItemDelegate {
public:
    explicit RoomLvDelegate(RoomLvView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintLvRow(*p, option.rect, m_view->listModel()->at(index.row()), m_view);
    }

    // The height depends on the row's kind and its last flag. A toggle changes neither, so ticking
    // never moves the lines below.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return {m_view->viewport()->width(), heightOf(m_view->listModel()->at(index.row()))};
    }

private:
    // The view is also the delegate's parent and deletes it, so the plain pointer is valid for the
    // delegate's whole life.
    RoomLvView* m_view;
};

} // namespace

// The single column offers the title as its text. The delegate does not go through it but reads
// the whole row with at().
RoomLvModel::RoomLvModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Raumkennzahl"), {.flex = 1}, [](const RoomLvRow& row) { return row.title; })},
          parent)
{
}

RoomLvView::RoomLvView(RoomLvDialogContent content, RoomLvSelection selection, QWidget* parent)
    : QListView(parent), m_content(std::move(content)), m_selection(std::move(selection)),
      m_model(new RoomLvModel(this))
{
    setObjectName(QStringLiteral("roomLv.list"));
    setModel(m_model);
    setItemDelegate(new RoomLvDelegate(this));
    ZarnPaintedList::setUp(this);
    // rows() reads the members, which the initialiser list has filled by now; the constructor's
    // parameters have been moved from.
    m_model->replaceAll(rows());
}

// Each card gives a head, then either its options or one line saying there are none: three options
// make four rows, no options make two. Ids in the selection without a matching option get no row,
// but they stay in m_selection and are saved with the rest.
std::vector<RoomLvRow> RoomLvView::rows() const
{
    std::vector<RoomLvRow> out;
    for (const RoomLvDialogContent::Card& card : m_content.cards) {
        // Stays empty for a metric the selection does not name, which leaves all its options
        // unticked.
        QStringList ticked;
        for (const auto& [metric, ids] : m_selection)
            if (metric == card.metric)
                ticked = ids;
        out.push_back({.id = QStringLiteral("roomLv.card.") + card.metric,
                       .kind = RoomLvRow::Kind::head,
                       .metric = card.metric,
                       .title = card.label,
                       .detail = card.valueText,
                       .available = card.available});
        if (card.options.isEmpty())
            out.push_back({.id = QStringLiteral("roomLv.none.") + card.metric,
                           .kind = RoomLvRow::Kind::none,
                           .metric = card.metric,
                           .title = QStringLiteral("Keine kompatible LV-Position vorhanden.")});
        // The metric is part of the id because the same position may be offered under several
        // cards, and each of those rows needs its own key.
        for (const RoomLvDialogContent::Option& option : card.options)
            out.push_back({.id = QStringLiteral("roomLv.check.") + card.metric + QLatin1Char('|') + option.lvId,
                           .kind = RoomLvRow::Kind::option,
                           .metric = card.metric,
                           .lvId = option.lvId,
                           .title = option.title,
                           .detail = option.subtitle,
                           .available = card.available,
                           .checked = ticked.contains(option.lvId)});
        // A head is always followed by an option or the none line, so the last flag never falls on
        // a head.
        out.back().last = true;
    }
    return out;
}

void RoomLvView::toggle(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    RoomLvRow line = m_model->at(row);
    // Heads, none lines and options of an unavailable metric are ignored here, so the mouse and
    // key handlers can pass on whichever row they hit.
    if (line.kind != RoomLvRow::Kind::option || !line.available)
        return;
    auto entry = std::find_if(m_selection.begin(), m_selection.end(),
                              [&line](const auto& metricIds) { return metricIds.first == line.metric; });
    // The first tick for a metric creates its entry. Unticking the last id keeps the entry with an
    // empty list, so a saved selection may name a metric without positions.
    if (entry == m_selection.end())
        entry = m_selection.insert(m_selection.end(), {line.metric, {}});
    // Ticking appends, so the new pairs are saved in the order they were ticked.
    if (!entry->second.removeOne(line.lvId))
        entry->second << line.lvId;
    // Read back from the list so that the painted tick matches what will be saved. Starting from
    // A, B, toggling A leaves B, and toggling it again gives B, A.
    line.checked = entry->second.contains(line.lvId);
    m_model->changeRow(line);
}

// Gives the whole line in viewport coordinates, including the gap below a card's last row.
std::optional<QRect> RoomLvView::hitRect(const QString& key) const
{
    const int row = m_model->indexOf(key);
    if (row < 0)
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(row, 0));
    return rect.isValid() ? std::optional(rect) : std::nullopt;
}

bool RoomLvView::press(const QString& key)
{
    const int row = m_model->indexOf(key);
    // Repeats the conditions of toggle(), which returns nothing, so that true here means a tick
    // really changed.
    if (row < 0 || m_model->at(row).kind != RoomLvRow::Kind::option || !m_model->at(row).available)
        return false;
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    toggle(row);
    return true;
}

void RoomLvView::mousePressEvent(QMouseEvent* event)
{
    // A press only remembers its row; the tick changes on release. Other buttons store -1, which
    // cancels a pending press.
    m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    // Makes the clicked row current, so Space afterwards acts on the same line.
    if (m_pressedRow >= 0)
        setCurrentIndex(m_model->index(m_pressedRow, 0));
    event->accept();
}

void RoomLvView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    // Releasing over another row or over empty space changes nothing, so a press can be withdrawn
    // by dragging away.
    if (event->button() == Qt::LeftButton && pressed >= 0 && indexAt(event->position().toPoint()).row() == pressed)
        toggle(pressed);
}

void RoomLvView::keyPressEvent(QKeyEvent* event)
{
    // Only Space with a current row is taken here; other keys, such as the arrows that move the
    // current row, go to QListView.
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        toggle(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

QDialog* RoomLvDialog::make(QWidget* context, const RoomLvDialogContent& content, const RoomLvSelection& selection,
                            const std::shared_ptr<std::optional<RoomLvSelection>>& saved)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("roomLv"), QStringLiteral("link"), t.accent.toQColor(),
                              QStringLiteral("Raum mit mehreren LV-Positionen verknüpfen"), width);
    QLabel* heading = d.addText(content.heading, QStringLiteral("roomLv.heading"),
                                QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(css(t.text)));
    heading->setVisible(!content.heading.isEmpty());
    const QString muted = QStringLiteral("color: %1;").arg(css(t.textMuted));
    d.addText(QStringLiteral("Eine Raumkennzahl darf mehreren LV-Positionen zugeordnet werden. ZARNOVA filtert nur "
                             "nach kompatibler Einheit/Messregel; die fachliche Zuordnung bestätigst du selbst."),
              QStringLiteral("roomLv.hint"), muted);
    auto* view = new RoomLvView(content, selection, d.dialog);
    d.content->addWidget(view, 1);
    d.addText(QStringLiteral("Die Zuordnungen bleiben am Raum gespeichert. Bei späteren Änderungen werden betroffene "
                             "Mengen als „zu aktualisieren“ markiert; alte Mengenstände bleiben für die Historie "
                             "erhalten."),
              QStringLiteral("roomLv.note"), muted);

    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("roomLv.cancel"), QStringLiteral("text"));
    QPushButton* save =
        d.addButton(QStringLiteral("Zuordnungen speichern"), QStringLiteral("roomLv.save"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    // The lambda holds its own share of the optional, so the target exists for as long as the
    // connection does. The selection is copied before accept(), because closing may destroy the
    // dialog and the view with it.
    QObject::connect(save, &QPushButton::clicked, d.dialog, [dialog = d.dialog, view, saved] {
        *saved = view->selection();
        dialog->accept();
    });
    d.dialog->resize(width, height);
    // Focus starts in the list, so the keyboard works on the rows at once.
    view->setFocus();
    return d.dialog;
}

// Returns nothing when the dialog ends without a save. Saving with no ticks left still returns a
// selection, so callers can tell clearing from cancelling.
std::optional<RoomLvSelection> RoomLvDialog::ask(QWidget* context, const RoomLvDialogContent& content,
                                                 const RoomLvSelection& selection)
{
    auto saved = std::make_shared<std::optional<RoomLvSelection>>();
    // The dialog deletes itself when it closes; what counts is whether the save took the ticks.
    // The context may close while it runs and take it along.
    const QPointer<QDialog> dialog = make(context, content, selection, saved);
    dialog->exec();
    // The QPointer is null if the dialog is already gone, and deleting null does nothing;
    // otherwise this removes it.
    delete dialog.data();
    return *saved;
}
