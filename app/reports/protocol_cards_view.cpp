/*
 * Turns protocols into card rows and paints them without a widget per card. ProtocolCardRow::of()
 * works out the texts and the result's tone, the model holds the rows and the delegate paints
 * them. The geometry comes from cardRect(), menuRect() and pdfRect(), which also serve the view's
 * hit regions, so painting has to go through them to match what can be clicked. The chips are
 * placed from the right, and the title and subtitle get the width that remains.
 */
#include "reports/protocol_cards_view.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/reports/protocol_texts.h"
#include "core/theme/zarn_theme.h"
#include "core/ui/zarn_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

ZarnTone protocolResultTone(AcceptanceResult result)
{
    switch (result) {
    case AcceptanceResult::accepted:
        return ZarnTone::success;
    case AcceptanceResult::acceptedWithDefects:
        return ZarnTone::warning;
    case AcceptanceResult::refused:
        return ZarnTone::critical;
    }
    // Reached by a value that none of the cases name, as the switch has no default.
    return ZarnTone::neutral;
}

// The chips from the right: the status, then (acceptance) the result, before the buttons.
struct ProtocolCardParts {
    QRectF status;
    QRectF result;
    int textRight = 0;
};

// Works leftwards from the first button. Example for an acceptance in a row 600 wide at x 0: the
// PDF button begins at 519, so right starts at 511. A status chip 60 wide begins at 451, a result
// chip 80 wide ends at 445 and begins at 365, and the text may run to 351.
ProtocolCardParts protocolCardParts(const ProtocolCardRow& row, const QRect& rowRect)
{
    ProtocolCardParts parts;
    const QRect card = ProtocolCardsView::cardRect(rowRect);
    const QRect pdf = ProtocolCardsView::pdfRect(row, rowRect);
    // Without a PDF button the status chip moves up to the menu button.
    int right = (pdf.isEmpty() ? ProtocolCardsView::menuRect(rowRect) : pdf).left() - 8;
    const QSizeF statusSize = ZarnStatusChip::naturalSize(row.status, false);
    parts.status = QRectF(right - statusSize.width(), card.center().y() - statusSize.height() / 2, statusSize.width(),
                          statusSize.height());
    right = int(parts.status.left()) - 6;
    if (row.acceptance) {
        const QSizeF resultSize = ZarnStatusChip::naturalSize(row.result, false);
        parts.result = QRectF(right - resultSize.width(), card.center().y() - resultSize.height() / 2,
                              resultSize.width(), resultSize.height());
        right = int(parts.result.left()) - 6;
    }
    parts.textRight = right - 8;
    return parts;
}

} // namespace

ProtocolCardRow ProtocolCardRow::of(const ProjectProtocol& protocol)
{
    ProtocolCardRow row;
    row.id = protocol.id;
    row.title = ProtocolTexts::label(protocol);
    row.subtitle = ProtocolTexts::subtitle(protocol);
    row.status = protocol.status;
    // Other protocols keep the empty result and the neutral tone, which paint() skips for them.
    row.acceptance = AcceptanceProtocolRepository::isAcceptance(protocol);
    if (row.acceptance) {
        const AcceptanceData data = AcceptanceProtocolRepository::dataOf(protocol);
        row.result = AcceptanceResultText::shortLabel(data.result, data.basis);
        row.resultTone = protocolResultTone(data.result);
    }
    return row;
}

ProtocolCardModel::ProtocolCardModel(QObject* parent)
    : ZarnListModel({Column::ofText(QStringLiteral("Protokoll"), {.flex = 1},
                                    [](const ProtocolCardRow& row) { return row.title; })},
                    parent)
{
}

class ProtocolCardDelegate : public QStyledItemDelegate {
public:
    explicit ProtocolCardDelegate(ProtocolCardsView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The gap is part of the row's height: 66 + 8 = 74, but 66 for the last row.
        const bool last = index.row() == m_view->m_model->rowCount() - 1;
        return {100, ProtocolCardsView::cardHeight + (last ? 0 : ProtocolCardsView::cardGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProtocolCardRow& row = m_view->m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QString& hover = m_view->hovered();
        const QString key = m_view->cardKey(row.id);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = ProtocolCardsView::cardRect(option.rect);
        // hovered() is compared as a whole key, so the card loses its hover look while the key of
        // one of its buttons is set.
        ReportCardsView::paintCard(p, card, hover == key);

        const QRect icon(card.left() + 16, card.center().y() - 12, 24, 24);
        p->drawPixmap(icon, m_view->cardIcon(QStringLiteral("description"), 24, t.accent.toQColor()));

        const ProtocolCardParts parts = protocolCardParts(row, option.rect);
        const int textLeft = icon.right() + 14;
        // On a narrow card the chips can reach past the start of the text; the width is then 0 and
        // not negative.
        const int textWidth = std::max(0, parts.textRight - textLeft);
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = zarnFont(11.5);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        // Both lines are centred as one block: heights of 18 and 14 with the 3 between them make
        // 35, so top lies 17 above the card's centre.
        const int top = card.center().y() - (boldMetrics.height() + 3 + smallMetrics.height()) / 2;
        p->setPen(t.text.toQColor());
        p->setFont(bold);
        p->drawText(QRect(textLeft, top, textWidth, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    boldMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
        p->setPen(t.textMuted.toQColor());
        p->setFont(small);
        p->drawText(QRect(textLeft, top + boldMetrics.height() + 3, textWidth, smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(row.subtitle, Qt::ElideRight, textWidth));

        if (row.acceptance)
            ZarnStatusChip::paint(*p, parts.result, row.result, row.resultTone, false);
        ZarnStatusChip::paint(*p, parts.status, row.status, ZarnTone::neutral, false);
        const QRect pdf = ProtocolCardsView::pdfRect(row, option.rect);
        if (!pdf.isEmpty())
            m_view->paintPdfButton(p, pdf, hover == ReportCardsView::pdfKey(key), true);
        const QRect menu = ProtocolCardsView::menuRect(option.rect);
        if (hover == m_view->menuKey(row.id)) {
            QPainterPath field;
            field.addRoundedRect(QRectF(menu), 6, 6);
            p->fillPath(field, t.accentSoft.toQColor());
        }
        // Shrinks the 32 x 32 button to the 20 x 20 that the icon is made for.
        p->drawPixmap(menu.adjusted(6, 6, -6, -6),
                      m_view->cardIcon(QStringLiteral("more_vert"), 20, t.textMuted.toQColor()));
        p->restore();
    }

private:
    ProtocolCardsView* m_view;
};

ProtocolCardsView::ProtocolCardsView(QWidget* parent)
    : ReportCardsView(QStringLiteral("protocol.card."), QStringLiteral("PDF erstellen"), parent)
{
    setObjectName(QStringLiteral("protocols.list"));
    setMenuKeys(QStringLiteral("protocol.menu."), QStringLiteral("Weitere Aktionen"));
    // The model comes first, as the delegate reads it for sizes and painting. Both are children of
    // the view, which deletes them.
    m_model = new ProtocolCardModel(this);
    m_delegate = new ProtocolCardDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
}

ProtocolCardsView::~ProtocolCardsView() = default;

void ProtocolCardsView::setRows(std::vector<ProtocolCardRow> rows)
{
    m_model->setRows(std::move(rows));
    // The last card has no gap below it: the heights of the rows around it change.
    doItemsLayout();
}

QRect ProtocolCardsView::cardRect(const QRect& rowRect)
{
    // Leaves out the gap at the bottom of the row, so a centre taken from this rectangle is the
    // card's and not the row's.
    return {rowRect.left(), rowRect.top(), rowRect.width(), cardHeight};
}

QRect ProtocolCardsView::menuRect(const QRect& rowRect)
{
    const QRect card = cardRect(rowRect);
    // QRect::right() is left + width - 1: in a row 600 wide at x 0 it is 599, and the button
    // begins at 555.
    return {card.right() - 12 - 32, card.center().y() - 16, 32, 32};
}

QRect ProtocolCardsView::pdfRect(const ProtocolCardRow& row, const QRect& rowRect)
{
    // The empty rectangle tells paint() and protocolCardParts() that there is no button.
    if (!row.acceptance)
        return {};
    return {menuRect(rowRect).left() - 4 - 32, cardRect(rowRect).center().y() - 16, 32, 32};
}
