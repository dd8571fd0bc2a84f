/*
 * Paints a review status as a dot with a label, and builds the section in which the status of one
 * markup is chosen and its replies are read and written. One static paint function serves the chip
 * widget, the rows of the drop-down and its closed field. The section keeps no markup of its own:
 * it looks it up through a callback whenever it needs it. A choice or a sent reply copies the
 * markup, edits the original in place, refreshes the section and then passes the copy to the
 * change callback. Drop-down rows must keep the order of MarkupReview::statuses, since row numbers
 * are turned into statuses and back.
 */
#include "planviewer/markups/markup_review_widget.h"

#include "core/plan/markup_review.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/markups/plan_markup_controller.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

// ---- status chip ----

namespace {

constexpr double chipDot = 8;
constexpr double chipGap = 5;
constexpr int statusChoiceHeight = 34;
constexpr int replyFieldMaxLines = 3;

QFont chipFont(bool compact)
{
    return zarnFont(compact ? 10.5 : 11, 600);
}

QString whoText(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("unbekannt") : name;
}

} // namespace

MarkupStatusChip::MarkupStatusChip(MarkupReviewStatus status, bool compact, QWidget* parent)
    : QWidget(parent), m_status(status), m_compact(compact)
{
    // Maximum lets a layout shrink the chip below its size hint, down to dot, gap and ellipsis,
    // but not stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(MarkupReview::label(status));
}

// The extra 1 makes up for toSize rounding to the nearest integer. With a label 47.3 wide the sum
// is 8 + 5 + 47.3 + 1 = 61.3, rounded to 61, which leaves 48 for the text; without it 60 would
// leave 47 and the label would be elided.
QSizeF MarkupStatusChip::naturalSize(MarkupReviewStatus status, bool compact)
{
    const QFontMetricsF fm(chipFont(compact));
    return {chipDot + chipGap + fm.horizontalAdvance(MarkupReview::label(status)) + 1, std::max(fm.height(), chipDot)};
}

QSize MarkupStatusChip::sizeHint() const
{
    return naturalSize(m_status, m_compact).toSize();
}

// Room for the dot and a bare ellipsis, the shortest form to which paint can elide the label.
QSize MarkupStatusChip::minimumSizeHint() const
{
    const QFontMetricsF fm(chipFont(m_compact));
    return QSizeF(chipDot + chipGap + fm.horizontalAdvance(QStringLiteral("…")), fm.height()).toSize();
}

// Draws into any painter, so the state is saved and restored: the delegate and the combo box go on
// using the same painter afterwards. The dot is centred vertically, and a label too wide for the
// rest of the rectangle is elided.
void MarkupStatusChip::paint(QPainter& p, const QRectF& rect, MarkupReviewStatus status, bool compact)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // fromRgba keeps the alpha part of the value, which the QColor constructor taking a QRgb would
    // drop.
    p.setBrush(QColor::fromRgba(quint32(MarkupReview::colorValue(status))));
    const double cy = rect.center().y();
    p.drawEllipse(QRectF(rect.left(), cy - chipDot / 2, chipDot, chipDot));

    const QFont font = chipFont(compact);
    p.setFont(font);
    const ZarnThemeTokens& t = zarn();
    p.setPen((status == MarkupReviewStatus::none ? t.textMuted : t.text).toQColor());
    // The width stops at 0 when the rectangle is narrower than dot and gap, 13 together.
    const QRectF textRect(rect.left() + chipDot + chipGap, rect.top(), std::max(0.0, rect.width() - chipDot - chipGap),
                          rect.height());
    const QString label = QFontMetricsF(font).elidedText(MarkupReview::label(status), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p.restore();
}

void MarkupStatusChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_status, m_compact);
}

// ---- status choice ----

namespace {

constexpr double choicePadX = 10;

// Maps a row to the status at the same position. An invalid index has row -1, as when the combo
// box has no current entry, and is clamped to the first status.
MarkupReviewStatus statusAt(const QModelIndex& index)
{
    return MarkupReview::statuses[size_t(std::clamp(index.row(), 0, int(MarkupReview::statuses.size()) - 1))];
}

// Draws the popup rows as chips. The status comes from the row number and not from the item's
// text, and the highlight is filled first so that the chip lies on top of it.
class StatusChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            p->fillRect(option.rect, zarn().accentSoft.toQColor());
        MarkupStatusChip::paint(*p, QRectF(option.rect).adjusted(choicePadX, 0, -choicePadX, 0), statusAt(index),
                                false);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The padding is added on both sides here because paint takes it off on both sides again;
        // otherwise the label would be elided in a row of exactly this width.
        const QSizeF chip = MarkupStatusChip::naturalSize(statusAt(index), false);
        return QSizeF(chip.width() + 2 * choicePadX, statusChoiceHeight - 4).toSize();
    }
};

// Shows the chosen status as a chip instead of plain text.
class StatusChoice : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Only the frame and arrow are drawn by the style. With the text cleared, no style can put
        // the plain label under the chip.
        option.currentText.clear();
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit field leaves out the arrow, so a long label is elided before it reaches it.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        MarkupStatusChip::paint(p, QRectF(field).adjusted(4, 0, 0, 0), statusAt(model()->index(currentIndex(), 0)),
                                false);
    }
};

} // namespace

// ---- review section ----

MarkupReviewSection::MarkupReviewSection(MarkupLookup markup, QString userName, Changed changed, QWidget* parent)
    : QWidget(parent), m_markup(std::move(markup)), m_userName(std::move(userName)), m_changed(std::move(changed))
{
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QLabel(QStringLiteral("STATUS & ANTWORTEN"), this);
    heading->setFont(zarnFont(10.5, 700));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(heading);

    m_status = new StatusChoice(this);
    m_status->setObjectName(QStringLiteral("markup-status-dropdown"));
    m_status->setFixedHeight(statusChoiceHeight);
    m_status->setItemDelegate(new StatusChipDelegate(m_status));
    // The entries are added in the order of the statuses, which rebuild, chooseStatus and statusAt
    // rely on.
    for (const MarkupReviewStatus status : MarkupReview::statuses)
        m_status->addItem(MarkupReview::label(status));
    // activated fires on a choice by the user and not on setCurrentIndex, so rebuild can set the
    // entry without coming back into chooseStatus.
    connect(m_status, &QComboBox::activated, this, &MarkupReviewSection::chooseStatus);
    column->addWidget(m_status);

    for (QLabel** line : {&m_creator, &m_statusBy}) {
        *line = new QLabel(this);
        (*line)->setFont(zarnFont(10.5));
        (*line)->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
        (*line)->setWordWrap(true);
        column->addWidget(*line);
    }

    m_thread = new QWidget(this);
    m_threadLayout = new QVBoxLayout(m_thread);
    m_threadLayout->setContentsMargins(0, 0, 0, 0);
    m_threadLayout->setSpacing(6);
    column->addWidget(m_thread);

    auto* replyRow = new QHBoxLayout;
    replyRow->setSpacing(6);
    m_reply = new QPlainTextEdit(this);
    m_reply->setObjectName(QStringLiteral("markup-reply-field"));
    m_reply->setPlaceholderText(QStringLiteral("Antwort schreiben …"));
    m_reply->setTabChangesFocus(true);
    // Text beyond the largest field height scrolls with the cursor; a bar would take width from
    // the lines.
    m_reply->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_reply->setFont(zarnFont(12));
    m_reply->installEventFilter(this);
    connect(m_reply, &QPlainTextEdit::textChanged, this, &MarkupReviewSection::fitReplyField);
    m_send = new QToolButton(this);
    m_send->setObjectName(QStringLiteral("markup-reply-send"));
    m_send->setToolTip(QStringLiteral("Antwort senden"));
    m_send->setIcon(ZarnIcons::icon(QStringLiteral("send"), 18, t.accent.toQColor()));
    m_send->setAutoRaise(true);
    connect(m_send, &QToolButton::clicked, this, &MarkupReviewSection::sendReply);
    replyRow->addWidget(m_reply, 1);
    replyRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(replyRow);
    column->addStretch(1);

    // Both calls need the widgets created above: the first sizes the still empty field, the second
    // fills in the markup's data.
    fitReplyField();
    rebuild();
}

// The events object serves as the sign of life: the raw pointers are used only while owner is
// still set. The markup is found by its id on each call, because a pointer kept into the list
// could dangle once the list changes. The user name is copied now, so a later change of it does
// not reach this section.
MarkupReviewSection* MarkupReviewSection::forMarkup(PlanMarkupController& markups, const PlanViewerModel& model,
                                                    const QString& markupId, QWidget* parent)
{
    // The document and the controller live as long as the viewer.
    const QPointer<PlanViewerEvents> owner(&model.events);
    PlanDocument* const document = &model.document;
    PlanMarkupController* const controller = &markups;
    auto* section = new MarkupReviewSection(
        [owner, document, markupId]() -> PlanMarkup* {
            return owner ? PlanInput::findById(document->activeMarkups(), markupId) : nullptr;
        },
        model.state.currentUserName,
        [owner, controller, markupId](const PlanMarkup& before) {
            if (owner)
                controller->markupReviewChanged(markupId, before);
        },
        parent);
    section->setObjectName(QStringLiteral("review-") + markupId);
    return section;
}

// Brings the controls in line with the markup's present state. If the markup is gone, the section
// is disabled and its thread emptied, while the other lines keep their last text.
void MarkupReviewSection::rebuild()
{
    const PlanMarkup* markup = m_markup();
    setEnabled(markup != nullptr);
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    while (QLayoutItem* item = m_threadLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!markup)
        return;
    // Needs the enum's values to equal the positions in MarkupReview::statuses.
    m_status->setCurrentIndex(int(markup->status));
    m_creator->setText(QStringLiteral("Ersteller: ") + whoText(markup->author));
    // Both optionals must be set, as both are dereferenced below. The two-argument arg fills the
    // places in one pass, so a "%2" inside a name stays as it is.
    const bool changedBy = markup->statusChangedBy && markup->statusChangedAt;
    m_statusBy->setVisible(changedBy);
    m_statusBy->setText(changedBy
                            ? QStringLiteral("Status von %1 · %2")
                                  .arg(*markup->statusChangedBy, MarkupReview::formatTime(*markup->statusChangedAt))
                            : QString());
    for (const MarkupReply& reply : markup->replies)
        m_threadLayout->addWidget(replyTile(reply));
    // A hidden widget takes no spacing in the column, so an empty thread leaves no gap.
    m_thread->setVisible(!markup->replies.isEmpty());
}

// The tile is created without a parent; adding it to the thread's layout gives it one. An entry
// that records a status change gets that status's colour at its edge and italic text, an ordinary
// reply the theme's surface and border colours.
QWidget* MarkupReviewSection::replyTile(const MarkupReply& reply) const
{
    const ZarnThemeTokens& t = zarn();
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("markup-reply-tile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    const ZarnColor background = reply.statusChange ? ZarnColor{} : t.surfaceAlt;
    const ZarnColor edge =
        reply.statusChange ? zarnArgb(quint32(MarkupReview::colorValue(*reply.statusChange))) : t.border;
    // The id selector keeps background and edge line on the tile; without it the labels inside
    // would take them over.
    tile->setStyleSheet(
        QStringLiteral("#markup-reply-tile { background: %1; border: none; border-left: 2px solid %2; }")
            .arg(css(background), css(edge)));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 4, 6, 4);
    column->setSpacing(2);
    auto* header =
        new QLabel(whoText(reply.author) + QStringLiteral(" · ") + MarkupReview::formatTime(reply.createdAt));
    header->setObjectName(QStringLiteral("markup-reply-header"));
    header->setFont(zarnFont(10.5, 600));
    header->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    auto* text = new QLabel(reply.text);
    text->setObjectName(QStringLiteral("markup-reply-text"));
    text->setWordWrap(true);
    // Shows typed tags as they are instead of rendering them as rich text.
    text->setTextFormat(Qt::PlainText);
    QFont font = zarnFont(11.5);
    font.setItalic(reply.statusChange.has_value());
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    column->addWidget(header);
    column->addWidget(text);
    return tile;
}

// index is a position in MarkupReview::statuses; values outside it are ignored.
void MarkupReviewSection::chooseStatus(int index)
{
    PlanMarkup* markup = m_markup();
    if (!markup || index < 0 || index >= int(MarkupReview::statuses.size()))
        return;
    // Copied before setStatus edits the markup in place, since the callback needs the old state.
    const PlanMarkup before = *markup;
    const bool changed =
        MarkupReview::setStatus(*markup, MarkupReview::statuses[size_t(index)], m_userName).has_value();
    // Runs even if nothing changed, so the drop-down shows what the markup holds. It comes before
    // the callback because the host may replace this section there; nothing touches the section
    // afterwards.
    rebuild();
    if (changed && m_changed)
        m_changed(before);
}

void MarkupReviewSection::sendReply()
{
    PlanMarkup* markup = m_markup();
    if (!markup)
        return;
    const PlanMarkup before = *markup;
    // If addReply declines, the typed text stays in the field and no change is reported.
    if (!MarkupReview::addReply(*markup, m_reply->toPlainText(), m_userName))
        return;
    // Clearing emits textChanged, which shrinks the field back to one line.
    m_reply->clear();
    rebuild();
    if (m_changed)
        m_changed(before);
}

bool MarkupReviewSection::eventFilter(QObject* watched, QEvent* event)
{
    // The style sheet's font, border and padding are in place only once the field is shown.
    if (watched == m_reply &&
        (event->type() == QEvent::Show || event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        fitReplyField();
    // Return sends, Shift+Return starts a new line.
    if (watched == m_reply && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Enter is the key on the number pad. Returning true keeps the key from the field, so
        // no line break is inserted, even when sendReply adds nothing.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            sendReply();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sets the height from the lines as wrapped, not from the paragraphs: one paragraph on a single
// line and one wrapped over two give 3. A block not laid out yet counts as one line, and five
// lines are held at replyFieldMaxLines.
void MarkupReviewSection::fitReplyField()
{
    int lines = 0;
    for (QTextBlock block = m_reply->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, replyFieldMaxLines);
    const QFontMetrics fm(m_reply->font());
    const QMargins margins = m_reply->contentsMargins();
    // The height around the text: the document margin above and below, plus the widget's own
    // margins.
    const int frame = 2 * int(m_reply->document()->documentMargin()) + margins.top() + margins.bottom();
    m_reply->setFixedHeight(lines * fm.lineSpacing() + frame);
}
