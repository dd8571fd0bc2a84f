/*
 * Shows the recognised room candidates in a modal dialog and hands back the ids the user leaves
 * ticked. The list keeps the ticks and the previewed id itself and rewrites the model's rows from
 * them, and the delegate only paints those rows. A press on a row ends in the list's changed
 * signal, on which the dialog refreshes the count, the accept button and the preview pane. The
 * result travels through a shared optional that stays empty unless the accept button fills it, so
 * closing the dialog any other way gives no result.
 */
#include "planviewer/rooms/room_stamp_review_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_painted_list.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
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

constexpr int checkLeft = 10;
constexpr int reviewCheckSize = 16;
// Text starts 12 pixels right of the box, which ends at 10 + 16 = 26; moving or growing the box
// means moving this too.
constexpr int reviewTextLeft = 38;

// Both the painting and the mouse hit test take the box from here, so a click lands where the box
// is drawn. It is centred vertically: in a row 50 high it starts (50 - 16) / 2 = 17 pixels below
// the top.
QRect checkRect(const QRect& row)
{
    return {row.left() + checkLeft, row.top() + (row.height() - reviewCheckSize) / 2, reviewCheckSize, reviewCheckSize};
}

// Paints one row from its data alone. The painter is shared with the view's other rows, so pen and
// font changes stay between save and restore, and the tint goes down first so that the divider and
// the text lie on top of it.
void paintReviewRow(QPainter& p, const QRect& rect, const RoomStampReviewRow& row, const QWidget* view)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    if (row.previewed) {
        QColor tint = t.accentSoft.toQColor();
        tint.setAlphaF(0.45f);
        p.fillRect(rect, tint);
    }
    p.setPen(t.border.toQColor());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());

    QStyleOptionButton check;
    check.rect = checkRect(rect);
    check.state = (row.checked ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
    view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &p, view);

    const int left = rect.left() + reviewTextLeft;
    // Leaves 10 pixels free on the right. QRect::right() is left + width - 1, so a row 400 wide
    // starting at 0 gives 399 - 10 - 38 = 351 pixels of text.
    const int width = rect.right() - 10 - left;
    p.setFont(zarnFont(13, 600));
    const QFontMetrics title = p.fontMetrics();
    // Centres two lines of title height with a gap of 2 between them. With a title height of 18 in
    // a row of 50, the title starts at (50 - 36 - 2) / 2 = 6 and the subtitle at 6 + 18 + 2 = 26.
    const int top = rect.top() + (rect.height() - title.height() * 2 - 2) / 2;
    p.setPen(t.text.toQColor());
    p.drawText(QRect(left, top, width, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title.elidedText(row.title, Qt::ElideRight, width));
    p.setFont(zarnFont(11));
    p.setPen(t.textMuted.toQColor());
    // The box keeps the title's line height, as assumed when centring, but the text is cut with
    // the metrics of the smaller font now set; the title's metrics would cut it too early.
    p.drawText(QRect(left, top + title.height() + 2, width, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(row.subtitle, Qt::ElideRight, width));
    p.restore();
}

// Paints straight from the model's row struct and ignores the style option's state, so the view's
// own selection or focus is not drawn. What marks a row is its previewed flag.
class ReviewDelegate : public QStyledItemDelegate {
public:
    explicit ReviewDelegate(RoomStampReviewList* view, RoomStampReviewModel* model)
        : QStyledItemDelegate(view), m_view(view), m_model(model)
    {
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintReviewRow(*p, option.rect, m_model->at(index.row()), m_view);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Each row spans the viewport and has one fixed height, whatever its text; longer text is
        // cut with an ellipsis when painted.
        return {m_view->viewport()->width(), RoomStampReviewList::rowHeight};
    }

private:
    RoomStampReviewList* m_view;
    RoomStampReviewModel* m_model;
};

// The right-hand column: the previewed candidate's values and the stamp text as read.
class ReviewPreview : public QWidget {
public:
    explicit ReviewPreview(QWidget* parent) : QWidget(parent)
    {
        const ZarnThemeTokens& t = zarn();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 0, 0, 0);
        column->setSpacing(8);
        auto* heading = new QLabel(QStringLiteral("Vorschau"), this);
        heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(css(t.text)));
        column->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        // An empty room is enough here, as just the labels are used. present() later fills the
        // values by position, so previewRows must return the same rows in the same order for any
        // room.
        const std::vector<std::pair<QString, QString>> rows = RoomStampReview::previewRows(ZarnRoom{});
        for (int i = 0; i < int(rows.size()); ++i) {
            auto* label = new QLabel(rows[size_t(i)].first, this);
            label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text)));
            auto* value = new QLabel(this);
            // The name is built from the visible label, so rewording a label also changes the
            // object name of its value.
            value->setObjectName(QStringLiteral("rooms.review.preview.") + rows[size_t(i)].first);
            value->setWordWrap(true);
            value->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
            grid->addWidget(label, i, 0, Qt::AlignTop);
            grid->addWidget(value, i, 1);
            m_values.append(value);
        }
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.border)));
        column->addWidget(divider);
        auto* rawHeading = new QLabel(QStringLiteral("Original gelesener Stempel:"), this);
        rawHeading->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text)));
        column->addWidget(rawHeading);
        m_raw = new QLabel(this);
        m_raw->setObjectName(QStringLiteral("rooms.review.raw"));
        m_raw->setWordWrap(true);
        // Stamp text is read from a plan and may contain angle brackets; as plain text it is shown
        // literally instead of being taken for rich text.
        m_raw->setTextFormat(Qt::PlainText);
        m_raw->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_raw->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
        column->addWidget(m_raw);
        column->addStretch(1);
    }

    // Replaces the texts of the labels made in the constructor and creates no widgets, so it can
    // run on every change of the list.
    void present(const ZarnRoom& room)
    {
        const std::vector<std::pair<QString, QString>> rows = RoomStampReview::previewRows(room);
        for (qsizetype i = 0; i < m_values.size() && i < qsizetype(rows.size()); ++i)
            m_values[i]->setText(rows[size_t(i)].second);
        // Trimming only decides whether there is anything to show. Text that is not blank appears
        // with its spaces and line breaks as read.
        m_raw->setText(room.stampRawText.trimmed().isEmpty() ? QStringLiteral("—") : room.stampRawText);
    }

private:
    QList<QLabel*> m_values;
    QLabel* m_raw = nullptr;
};

// Falls back to the first candidate when the id is unknown and gives null only for an empty
// review. The pointer leads into the review passed in, so it must not outlive that review or a
// change to its candidates.
const ZarnRoom* candidateOf(const RoomStampReview& review, const QString& id)
{
    for (const ZarnRoom& room : review.candidates)
        if (room.id == id)
            return &room;
    return review.candidates.empty() ? nullptr : &review.candidates.front();
}

} // namespace

RoomStampReviewModel::RoomStampReviewModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Raum"), {.flex = 1},
                                    [](const RoomStampReviewRow& row) { return row.title; })},
                    parent)
{
}

// Works on its own copy of the review, so the caller's may go away. Every candidate starts ticked
// and the first one previewed. No signal is emitted here, so whoever shows the state must read it
// once after construction.
RoomStampReviewList::RoomStampReviewList(const RoomStampReview& review, QWidget* parent)
    : QListView(parent), m_review(review), m_model(new RoomStampReviewModel(this))
{
    setObjectName(QStringLiteral("rooms.review.list"));
    setModel(m_model);
    // The view does not take ownership of a delegate; it is freed because the list is passed as
    // its parent.
    setItemDelegate(new ReviewDelegate(this, m_model));
    ZarnPaintedList::setUp(this);
    std::vector<RoomStampReviewRow> rows;
    for (const ZarnRoom& room : m_review.candidates) {
        m_selected.insert(room.id);
        rows.push_back({room.id, RoomStampReview::rowTitle(room), m_review.rowSubtitle(room), true, false});
    }
    if (!rows.empty()) {
        m_previewed = rows.front().id;
        rows.front().previewed = true;
    }
    m_model->replaceAll(std::move(rows));
}

// Walks the candidates rather than the set, since a QSet has no dependable order. With candidates
// a, b, c and ticks set on c and then a, the result is a, c.
QStringList RoomStampReviewList::selection() const
{
    QStringList ids;
    for (const ZarnRoom& room : m_review.candidates)
        if (m_selected.contains(room.id))
            ids << room.id;
    return ids;
}

void RoomStampReviewList::setAllSelected(bool selected)
{
    for (const ZarnRoom& room : m_review.candidates) {
        if (selected)
            m_selected.insert(room.id);
        else
            m_selected.remove(room.id);
        showRow(room.id);
    }
    // Emitted once after the last row, so listeners see the final selection and not one state per
    // candidate.
    emit changed();
}

// The one path for mouse, Space key and calls from outside. An unknown id returns before anything
// changes.
bool RoomStampReviewList::press(const QString& id, bool onCheckBox)
{
    if (m_model->indexOf(id) < 0)
        return false;
    scrollTo(m_model->index(m_model->indexOf(id), 0), QAbstractItemView::EnsureVisible);
    // The tick must change before preview() runs: toggle() emits nothing, and the changed signal
    // from preview() then covers both the new tick and the new preview.
    if (onCheckBox)
        toggle(id);
    preview(id);
    return true;
}

void RoomStampReviewList::preview(const QString& id)
{
    // The old id is kept because both rows need rewriting, and only after m_previewed has changed:
    // showRow() compares each id with it, so the old row loses its tint and the new one gains it.
    const QString before = m_previewed;
    m_previewed = id;
    showRow(before);
    showRow(id);
    emit changed();
}

void RoomStampReviewList::toggle(const QString& id)
{
    // QSet::remove returns true when the id was there, which unticks it; the insert runs only for
    // an id that was not ticked.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    showRow(id);
}

// Brings one model row in line with m_selected and m_previewed, which are the source of truth. It
// changes a copy and hands it back through changeRow(); an id the model does not hold is ignored.
void RoomStampReviewList::showRow(const QString& id)
{
    if (const RoomStampReviewRow* current = m_model->find(id)) {
        RoomStampReviewRow row = *current;
        row.checked = m_selected.contains(id);
        row.previewed = id == m_previewed;
        m_model->changeRow(row);
    }
}

// Does not call the base class, so QListView's own press handling does not run. Other buttons and
// presses below the last row are accepted without effect.
void RoomStampReviewList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->accept();
        return;
    }
    // Makes the clicked row current by hand, so that a following Space acts on it.
    setCurrentIndex(index);
    const QRect rect = visualRect(index);
    // The 16 pixel box is widened by 6 on each side to a target of 28 by 28. In a row at 0, 0 with
    // height 50 the box covers x 10 to 25 and y 17 to 32, and the target x 4 to 31 and y 11 to 38.
    const bool onCheckBox = checkRect(rect).adjusted(-6, -6, 6, 6).contains(event->position().toPoint());
    press(m_model->at(index.row()).id, onCheckBox);
    event->accept();
}

// Space acts like a click on the current row's check box, so it previews the row as well. Other
// keys go to the base class; moving the current row with the arrows leaves the preview where it
// was.
void RoomStampReviewList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        press(m_model->at(currentIndex().row()).id, true);
        return;
    }
    QListView::keyPressEvent(event);
}

QDialog* RoomStampReviewDialog::make(QWidget* context, const RoomStampReview& review,
                                     const std::shared_ptr<std::optional<QStringList>>& taken)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("rooms.review"), QStringLiteral("meeting_room"),
                              t.accent.toQColor(), review.title(), width);
    d.addText(review.text(), QStringLiteral("rooms.review.text"), QStringLiteral("color: %1;").arg(css(t.textMuted)));

    auto* list = new RoomStampReviewList(review, d.dialog);
    auto* choice = new QHBoxLayout;
    QPushButton* all = ZarnForm::button(QStringLiteral("rooms.review.all"), QStringLiteral("Alle auswählen"),
                                        QStringLiteral("outlined"), {}, d.dialog);
    QPushButton* none = ZarnForm::button(QStringLiteral("rooms.review.none"), QStringLiteral("Keine auswählen"),
                                         QStringLiteral("outlined"), {}, d.dialog);
    auto* count = new QLabel(d.dialog);
    count->setObjectName(QStringLiteral("rooms.review.count"));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    choice->addWidget(all);
    choice->addWidget(none);
    choice->addStretch(1);
    choice->addWidget(count);
    d.content->addLayout(choice);

    auto* panes = new QHBoxLayout;
    auto* preview = new ReviewPreview(d.dialog);
    panes->addWidget(list, 3);
    panes->addWidget(preview, 2);
    d.content->addLayout(panes, 1);

    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("rooms.review.cancel"), QStringLiteral("text"));
    // Created without a caption, because follow() writes it together with the number of ticked
    // rooms.
    QPushButton* accept = d.addButton(QString(), QStringLiteral("rooms.review.accept"), QStringLiteral("filled"));

    // Refreshes everything that depends on the list. The review is captured by value because this
    // runs long after make() has returned, when the caller's reference may no longer be valid.
    const auto follow = [list, preview, count, accept, review] {
        const qsizetype selected = list->selection().size();
        // With two of five candidates ticked this reads "2 von 5 ausgewählt", and the button
        // "Auswahl übernehmen (2)".
        count->setText(QString::number(selected) + QStringLiteral(" von ") + QString::number(review.candidates.size()) +
                       QStringLiteral(" ausgewählt"));
        accept->setText(QStringLiteral("Auswahl übernehmen (") + QString::number(selected) + QLatin1Char(')'));
        // With nothing ticked the button is disabled, so a taken result holds at least one id.
        accept->setEnabled(selected > 0);
        if (const ZarnRoom* room = candidateOf(review, list->previewedId()))
            preview->present(*room);
    };
    // The list emitted nothing while it was built, so the first count, caption and preview are
    // filled in by hand.
    follow();
    QObject::connect(list, &RoomStampReviewList::changed, d.dialog, follow);
    QObject::connect(all, &QPushButton::clicked, list, [list] { list->setAllSelected(true); });
    QObject::connect(none, &QPushButton::clicked, list, [list] { list->setAllSelected(false); });
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    // The result is stored before accept(), since accepting ends the modal loop and may delete the
    // list. The lambda shares ownership of the optional, so it can be written whatever has become
    // of the caller.
    QObject::connect(accept, &QPushButton::clicked, d.dialog, [dialog = d.dialog, list, taken] {
        *taken = list->selection();
        dialog->accept();
    });
    d.dialog->resize(width, height);
    list->setFocus();
    return d.dialog;
}

std::optional<QStringList> RoomStampReviewDialog::ask(QWidget* context, const RoomStampReview& review)
{
    auto taken = std::make_shared<std::optional<QStringList>>();
    // The dialog deletes itself when it closes; the context may close while it runs and take it along.
    const QPointer<QDialog> dialog = make(context, review, taken);
    dialog->exec();
    // The pointer is null when the dialog is already gone, and deleting null does nothing;
    // otherwise this frees it now.
    delete dialog.data();
    // Read from the shared optional and not from the dialog, which no longer exists here.
    return *taken;
}
