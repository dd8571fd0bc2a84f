/*
 * Builds the change history dialog. CloudHistory::show fills an area of fixed size with either a
 * centred note or a CloudHistoryList. The list turns each change into a CloudHistoryRow whose
 * texts are finished before any painting, and hands the rows to its model in the order given. The
 * delegate reads them back from that model by row number and draws the whole entry itself, so
 * paint does not go through the model's text column.
 */
#include "cloud/cloud_history.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/person_avatar.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int padding = 12;
constexpr int avatarSize = 28;

// The list is the delegate's Qt parent as well as its source of rows, so the plain pointer m_list
// carries no ownership.
class CloudHistoryDelegate : public QStyledItemDelegate {
public:
    explicit CloudHistoryDelegate(CloudHistoryList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view's row number serves directly as the position in the list's own model. This
        // holds only while no sorting or filtering proxy sits between the two.
        const CloudHistoryRow& row = m_list->historyModel()->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRect rect = option.rect;
        const qreal ratio = p->device()->devicePixelRatioF();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The line lies on the lowest pixels of the row's own rectangle, and the last entry gets
        // none.
        if (index.row() + 1 < m_list->historyModel()->rowCount()) {
            p->setPen(t.border.toQColor());
            p->drawLine(rect.bottomLeft(), rect.bottomRight());
        }
        const QRectF avatar(rect.left() + padding, rect.center().y() - avatarSize / 2.0, avatarSize, avatarSize);
        PersonAvatarPainter::paint(*p, avatar, PersonAvatarLook::resolve(row.userName, {}, {}, row.firm));
        p->setFont(zarnFont(12));
        const QString time = row.time;
        // Must be measured while font 12 is set: the time is drawn in that font, and both text
        // lines take their width from what it leaves over.
        const int timeWidth = p->fontMetrics().horizontalAdvance(time);
        const int right = rect.right() - padding;
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRect(right - timeWidth, rect.top(), timeWidth, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                    time);
        // In a row starting at x = 0 the avatar spans 12 to 40, so left is 52. The icon covers 52
        // to 67, as QRect::right() is left + width - 1, and the title starts at 73.
        const int left = int(avatar.right()) + 12;
        const QRect icon(left, rect.top() + 9, 16, 16);
        p->drawPixmap(icon, ZarnIcons::pixmap(row.deleted ? QStringLiteral("delete") : QStringLiteral("edit_note"), 16,
                                              t.textMuted.toQColor(), ratio));
        const int textLeft = icon.right() + 6;
        // The title stops 12 pixels short of the time. The lower bound of 0 keeps a very narrow
        // list from producing a negative width.
        const int width = std::max(0, right - timeWidth - 12 - textLeft);
        p->setFont(zarnFont(13, 600));
        p->setPen(t.text.toQColor());
        p->drawText(QRect(textLeft, rect.top() + 7, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.title, Qt::ElideRight, width));
        p->setFont(zarnFont(12));
        p->setPen(t.textMuted.toQColor());
        // The second line starts under the icon instead of under the title, which gives it 21
        // pixels more than the title has.
        const int whoWidth = std::max(0, right - timeWidth - 12 - left);
        p->drawText(QRect(left, rect.top() + 28, whoWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.who, Qt::ElideRight, whoWidth));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_list->viewport()->width(), CloudHistoryList::rowHeight};
    }

private:
    CloudHistoryList* m_list;
};

} // namespace

// The name and firm are kept apart from the joined `who` text because the avatar is resolved from
// them separately. Firm "A" and user "B" give "A · B"; without a firm, `who` is just "B".
CloudHistoryRow CloudHistoryRow::of(int id, const CloudChange& change)
{
    CloudHistoryRow row;
    row.id = id;
    row.title =
        cloudTableLabel(change.table) + (change.deleted ? QStringLiteral(" gelöscht") : QStringLiteral(" geändert"));
    row.who = change.firm.isEmpty() ? change.userName : change.firm + QStringLiteral(" · ") + change.userName;
    row.time = timeText(change.at);
    row.userName = change.userName;
    row.firm = change.firm;
    row.deleted = change.deleted;
    return row;
}

// The year is left out, and an invalid date gives an empty text.
QString CloudHistoryRow::timeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd.MM. HH:mm"));
}

CloudHistoryModel::CloudHistoryModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Änderung"), {.flex = 1},
                                    [](const CloudHistoryRow& row) { return row.title; })},
                    parent)
{
}

CloudHistoryList::CloudHistoryList(const QList<CloudChange>& changes, QWidget* parent)
    : QListView(parent), m_model(new CloudHistoryModel(this))
{
    setObjectName(QStringLiteral("cloud.history.list"));
    setModel(m_model);
    setItemDelegate(new CloudHistoryDelegate(this));
    ZarnPaintedList::setUp(this);
    std::vector<CloudHistoryRow> rows;
    rows.reserve(size_t(changes.size()));
    // The position becomes the id, so ids run from 0 without gaps and stay distinct even for two
    // changes with equal texts.
    for (int i = 0; i < changes.size(); ++i)
        rows.push_back(CloudHistoryRow::of(i, changes.at(i)));
    m_model->replaceAll(std::move(rows));
}

void CloudHistory::show(QWidget* parent, const QString& projectNumber, const QList<CloudChange>& changes)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("cloud.history"), QStringLiteral("history"),
                              zarn().accent.toQColor(), QStringLiteral("Verlauf · ") + projectNumber, 620 + 48);
    auto* area = new QWidget(frame.dialog);
    area->setObjectName(QStringLiteral("cloud.history.area"));
    // Set for both cases, so the dialog's area is as large with the note as with the list.
    area->setFixedSize(620, 460);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    if (changes.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Noch keine Änderungen in der Cloud."), area);
        none->setObjectName(QStringLiteral("cloud.history.empty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        column->addWidget(none);
    } else {
        column->addWidget(new CloudHistoryList(changes, area));
    }
    frame.content->addWidget(area);
    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("cloud.history.close"), QStringLiteral("filled"));
    QObject::connect(close, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
}
