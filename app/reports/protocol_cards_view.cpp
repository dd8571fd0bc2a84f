#include "reports/protocol_cards_view.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/reports/protocol_texts.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

const QString protocolCardPrefix = QStringLiteral("protocol.card.");
const QString protocolPdfPrefix = QStringLiteral("protocol.pdf.");
const QString protocolMenuPrefix = QStringLiteral("protocol.menu.");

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
    return ZarnTone::neutral;
}

// The chips from the right: status, then (acceptance) the result; the PDF button before the menu.
struct ProtocolCardParts {
    QRectF status;
    QRectF result;
    int textRight = 0;
};

ProtocolCardParts protocolCardParts(const ProtocolCardRow& row, const QRect& card)
{
    ProtocolCardParts parts;
    int right = row.acceptance ? ProtocolCardsView::pdfRect(card).left() - 8
                               : ProtocolCardsView::menuRect(card).left() - 8;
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

// The id after a key's prefix, and which part the key names.
struct ProtocolKeyParts {
    QString id;
    QString prefix;
};

std::optional<ProtocolKeyParts> protocolKey(const QString& key)
{
    for (const QString& prefix : {protocolCardPrefix, protocolPdfPrefix, protocolMenuPrefix})
        if (key.startsWith(prefix))
            return ProtocolKeyParts{key.mid(prefix.size()), prefix};
    return std::nullopt;
}

} // namespace

ProtocolCardRow ProtocolCardRow::of(const ProjectProtocol& protocol)
{
    ProtocolCardRow row;
    row.id = protocol.id;
    row.title = ProtocolTexts::label(protocol);
    row.subtitle = ProtocolTexts::subtitle(protocol);
    row.status = protocol.status;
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
        const bool last = index.row() == m_view->m_model->rowCount() - 1;
        return {100, ProtocolCardsView::cardHeight + (last ? 0 : ProtocolCardsView::cardGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProtocolCardRow& row = m_view->m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QString& hover = m_view->m_hover;
        const bool hoverCard = hover == protocolCardPrefix + row.id;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), ProtocolCardsView::cardHeight);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p->fillPath(frame, (hoverCard ? t.surfaceAlt : t.surface).toQColor());
        p->setPen(QPen((hoverCard ? t.borderStrong : t.border).toQColor(), 1));
        p->drawPath(frame);

        const QRect icon(card.left() + 16, card.center().y() - 12, 24, 24);
        ZarnIcons::icon(QStringLiteral("description"), 24, t.accent.toQColor()).paint(p, icon, Qt::AlignCenter);

        const ProtocolCardParts parts = protocolCardParts(row, card);
        const int textLeft = icon.right() + 14;
        const int textWidth = std::max(0, parts.textRight - textLeft);
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = zarnFont(11.5);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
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
        const auto button = [&](const QRect& rect, const QString& prefix, const QString& name, const QColor& ink) {
            if (hover == prefix + row.id) {
                QPainterPath field;
                field.addRoundedRect(QRectF(rect), 6, 6);
                p->fillPath(field, t.accentSoft.toQColor());
            }
            ZarnIcons::icon(name, 20, ink).paint(p, rect.adjusted(6, 6, -6, -6), Qt::AlignCenter);
        };
        if (row.acceptance)
            button(ProtocolCardsView::pdfRect(card), protocolPdfPrefix, QStringLiteral("picture_as_pdf"), t.accent.toQColor());
        button(ProtocolCardsView::menuRect(card), protocolMenuPrefix, QStringLiteral("more_vert"), t.textMuted.toQColor());
        p->restore();
    }

private:
    ProtocolCardsView* m_view;
};

ProtocolCardsView::ProtocolCardsView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("protocols.list"));
    ZarnPaintedList::setUp(this);
    m_model = new ProtocolCardModel(this);
    m_delegate = new ProtocolCardDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setResizeMode(QListView::Adjust);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), qOverload<>(&QWidget::update));
}

ProtocolCardsView::~ProtocolCardsView() = default;

void ProtocolCardsView::setRows(std::vector<ProtocolCardRow> rows)
{
    m_model->setRows(std::move(rows));
    // The last card has no gap below it: the heights of the rows around it change.
    doItemsLayout();
}

QRect ProtocolCardsView::menuRect(const QRect& card)
{
    return {card.right() - 12 - 32, card.center().y() - 16, 32, 32};
}

QRect ProtocolCardsView::pdfRect(const QRect& card)
{
    return {menuRect(card).left() - 4 - 32, card.center().y() - 16, 32, 32};
}

QRect ProtocolCardsView::cardAt(int row) const
{
    const QRect rect = visualRect(m_model->index(row, 0));
    return {rect.left(), rect.top(), rect.width(), cardHeight};
}

std::optional<QRect> ProtocolCardsView::hitRect(const QString& key) const
{
    const std::optional<ProtocolKeyParts> parts = protocolKey(key);
    if (!parts)
        return std::nullopt;
    const int row = m_model->indexOf(parts->id);
    if (row < 0)
        return std::nullopt;
    const QRect card = cardAt(row);
    if (parts->prefix == protocolMenuPrefix)
        return menuRect(card);
    if (parts->prefix == protocolPdfPrefix)
        return m_model->at(row).acceptance ? std::optional<QRect>(pdfRect(card)) : std::nullopt;
    return card;
}

bool ProtocolCardsView::press(const QString& key)
{
    if (!hitRect(key))
        return false;
    scrollTo(m_model->index(m_model->indexOf(protocolKey(key)->id), 0), QAbstractItemView::EnsureVisible);
    activate(key);
    return true;
}

QString ProtocolCardsView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const ProtocolCardRow& row = m_model->at(index.row());
    const QRect card = cardAt(index.row());
    if (menuRect(card).contains(point))
        return protocolMenuPrefix + row.id;
    if (row.acceptance && pdfRect(card).contains(point))
        return protocolPdfPrefix + row.id;
    if (card.contains(point))
        return protocolCardPrefix + row.id;
    return {};
}

void ProtocolCardsView::activate(const QString& key)
{
    const std::optional<ProtocolKeyParts> parts = protocolKey(key);
    if (!parts)
        return;
    if (parts->prefix == protocolMenuPrefix) {
        const QRect rect = *hitRect(key);
        emit menuRequested(parts->id, viewport()->mapToGlobal(rect.bottomLeft()));
    } else if (parts->prefix == protocolPdfPrefix) {
        emit pdfRequested(parts->id);
    } else {
        emit opened(parts->id);
    }
}

void ProtocolCardsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QString key = keyAt(event->position().toPoint());
        if (!key.isEmpty()) {
            activate(key);
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ProtocolCardsView::mouseMoveEvent(QMouseEvent* event)
{
    setHover(keyAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

bool ProtocolCardsView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHover({});
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString key = keyAt(help->pos());
        if (key.startsWith(protocolMenuPrefix))
            QToolTip::showText(help->globalPos(), QStringLiteral("Weitere Aktionen"), viewport());
        else if (key.startsWith(protocolPdfPrefix))
            QToolTip::showText(help->globalPos(), QStringLiteral("PDF erstellen"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void ProtocolCardsView::setHover(const QString& key)
{
    if (key == m_hover)
        return;
    m_hover = key;
    viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}
