/*
 * Shows the project's mails as a list of painted rows of fixed height. setMails turns each mail
 * into a MailListRow with its texts ready, the model holds these rows, and the delegate passes
 * them to MailRowPainter. Clicks leave the view as signals carrying a mail id. The view does not
 * decide what is selected on behalf of the page: the page hands the selected id back through
 * setMails.
 */
#include "mail/mail_list.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QPainter>

// Works out texts and flags once per mail, so painting needs no ProjectMail.
MailListRow MailListRow::of(const ProjectMail& mail)
{
    // The values follow the field order of MailListRow. The last three are all bool, so a swapped
    // pair would still compile and show the wrong symbols.
    return {mail.id, ProjectMailTexts::rowLines(mail), mail.isSent, !mail.attachmentNames.isEmpty(),
            !mail.links.isEmpty()};
}

MailListModel::MailListModel(QObject* parent)
    : ZarnListModel<MailListRow, MailListRole>(
          {Column::ofText(QStringLiteral("Mail"), {}, [](const MailListRow& row) { return row.lines.second; })}, parent)
{
}

QVariant MailListModel::roleValue(const MailListRow& row, MailListRole role) const
{
    // A borrowed pointer, not a copy: it is good only as long as the row it points to lives.
    if (role == MailListRole::row)
        return QVariant::fromValue(static_cast<const void*>(&row));
    return {};
}

namespace {

// Measures with the painter's current font, so the font must be set before the call.
void elided(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment align = Qt::AlignLeft)
{
    painter.drawText(rect, int(align | Qt::AlignVCenter),
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

// Lays out three lines of 18 pixels at 8, 28 and 48 below the top. They end at 66, which leaves
// room for the rule at the bottom of a 68 pixel row; changing a height here means checking
// rowHeight too.
void MailRowPainter::paint(QPainter& painter, const QRect& rect, const MailListRow& row, bool selected, bool hovered)
{
    const ZarnThemeTokens& t = zarn();
    painter.save();
    // Selection wins over hover when a row is both.
    if (selected)
        painter.fillRect(rect, t.accentSoft.toQColor());
    else if (hovered)
        painter.fillRect(rect, t.surfaceAlt.toQColor());
    painter.setPen(t.border.toQColor());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());

    const int left = rect.left() + 12;
    const QColor arrow = row.sent ? t.success.toQColor() : t.accent.toQColor();
    const QPixmap& symbol =
        ZarnIcons::cached(row.sent ? QStringLiteral("call_made") : QStringLiteral("call_received"), 18, arrow,
                          painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.drawPixmap(QRect(left, rect.top() + 10, 18, 18), symbol);

    const int textLeft = left + 28;
    const int right = rect.right() - 12;
    const int lineHeight = 18;
    int y = rect.top() + 8;

    QFont bold = zarnFont(13, 700);
    QFont normal = zarnFont(12.5);
    QFont small = zarnFont(11.5);

    painter.setFont(small);
    // The date is measured first, in its own font, because the first line gets what is left. With
    // right at 387, textLeft at 40 and a date width of 64, the first line is 387 - 64 - 40 - 8 =
    // 275 wide.
    const int dateWidth = painter.fontMetrics().horizontalAdvance(row.lines.date) + 4;
    painter.setPen(t.textMuted.toQColor());
    elided(painter, QRect(right - dateWidth, y, dateWidth, lineHeight), row.lines.date, Qt::AlignRight);
    painter.setFont(bold);
    painter.setPen(t.text.toQColor());
    elided(painter, QRect(textLeft, y, right - dateWidth - textLeft - 8, lineHeight), row.lines.first);

    y += lineHeight + 2;
    int x = textLeft;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (row.attachments) {
        painter.drawPixmap(QRect(x, y + 2, 14, 14),
                           ZarnIcons::cached(QStringLiteral("attach_file"), 14, t.textMuted.toQColor(), ratio));
        x += 18;
    }
    if (row.linked) {
        painter.drawPixmap(QRect(x, y + 2, 14, 14),
                           ZarnIcons::cached(QStringLiteral("link"), 14, t.warning.toQColor(), ratio));
        x += 18;
    }
    painter.setFont(normal);
    painter.setPen(t.text.toQColor());
    elided(painter, QRect(x, y, right - x, lineHeight), row.lines.second);

    y += lineHeight + 2;
    painter.setFont(small);
    painter.setPen(t.textMuted.toQColor());
    elided(painter, QRect(textLeft, y, right - textLeft, lineHeight), row.lines.third);
    painter.restore();
}

void MailListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast holds only while the view uses MailListModel directly; a proxy model in between
    // would break it.
    const auto* model = static_cast<const MailListModel*>(index.model());
    MailRowPainter::paint(*painter, option.rect, model->at(index.row()), option.state & QStyle::State_Selected,
                          option.state & QStyle::State_MouseOver);
}

QSize MailListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // As wide as the list: the rows never scroll sideways.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport leaves out a visible vertical scroll bar, so the right-aligned date is not
    // covered.
    return {view ? view->viewport()->width() : option.rect.width(), MailRowPainter::rowHeight};
}

MailListView::MailListView(QWidget* parent) : QListView(parent), m_model(new MailListModel(this))
{
    setObjectName(QStringLiteral("mail.list"));
    setModel(m_model);
    setItemDelegate(new MailListDelegate(this));
    // Lets Qt measure one row for all, which is right because sizeHint gives each the same height.
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(QStringLiteral("QListView { background: %1; border: none; }").arg(css(zarn().surface)));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit mailChosen(m_model->at(index.row()).id);
    });
    // A double click starts with an ordinary click, so mailChosen goes out before mailOpened.
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit mailOpened(m_model->at(index.row()).id);
    });
}

void MailListView::setMails(const QList<ProjectMail>& mails, const std::optional<QString>& selectedId)
{
    // Compares the shared data, not the mails. m_mails keeps its data block alive, so a list that
    // was changed elsewhere has detached and no longer matches. The unchanged list costs no
    // rebuild of the rows.
    if (!mails.isSharedWith(m_mails) || mails.size() != m_model->rowCount()) {
        std::vector<MailListRow> rows;
        rows.reserve(size_t(mails.size()));
        for (const ProjectMail& mail : mails)
            rows.push_back(MailListRow::of(mail));
        m_model->setRows(std::move(rows));
        m_mails = mails;
    }
    const int row = selectedId ? m_model->indexOf(*selectedId) : -1;
    if (row >= 0)
        selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

// Returns -1 for a key that names no present row. With five rows, "mail.row.3" gives 3, while
// "mail.row.7" and "mail.row.x" give -1.
int MailListView::rowOfKey(const QString& key) const
{
    static const QString prefix = QStringLiteral("mail.row.");
    if (!key.startsWith(prefix))
        return -1;
    bool ok = false;
    const int row = key.mid(prefix.size()).toInt(&ok);
    return ok && row >= 0 && row < m_model->rowCount() ? row : -1;
}

std::optional<QRect> MailListView::hitRect(const QString& key) const
{
    const int row = rowOfKey(key);
    if (row < 0)
        return std::nullopt;
    // In viewport coordinates, so a row that is scrolled away lies outside the viewport.
    return visualRect(m_model->index(row, 0));
}

// Sends the same signal as a click but leaves the selection alone; the row is marked when setMails
// gets the new id.
void MailListView::press(const QString& key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return;
    scrollTo(m_model->index(row, 0));
    emit mailChosen(m_model->at(row).id);
}
