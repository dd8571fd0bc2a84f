/*
 * Shows the check of a tender's offers as a painted summary table above the findings of one
 * selected offer. The view first builds a skeleton, then a database job reads and checks the
 * offers, and its answer fills the members from which build() makes the content again. A click on
 * a row or chip changes the selection or the kind filter and goes through build() too, as does a
 * theme change. Head and rows are separate widgets that line up because both take their column
 * positions from columnSpans().
 */
#include "costs/ava_offer_check_view.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

using OfferCheckSummary::Tone;

namespace {

constexpr int rankWidth = 50;
// Half of the gap goes to each side of a cell: the rank span of 50 at x 8 gives a text box 40 wide
// at x 13.
constexpr int cellGap = 10;
// Carries a cell's Tone as an int from AvaOfferFindingsModel::data() to FindingDelegate, which
// casts it back; both ends must use the same role.
constexpr int toneRole = Qt::UserRole + 40;

// Looks the colour up in the current theme at each call, so painted widgets need no stored
// colours. Plain leaves the switch and takes the normal text colour, as would an int cast to no
// known tone.
QColor toneColor(Tone tone)
{
    const ZarnThemeTokens& t = zarn();
    switch (tone) {
    case Tone::muted:
        return t.textMuted.toQColor();
    case Tone::danger:
        return t.danger.toQColor();
    case Tone::warning:
        return t.warning.toQColor();
    case Tone::success:
        return t.success.toQColor();
    case Tone::plain:
        break;
    }
    return t.text.toQColor();
}

// The x range of every summary column for a row `width` wide: fixed widths, the bidder takes the rest.
QList<std::pair<int, int>> columnSpans(int width)
{
    const QList<AvaOfferCheckView::Column>& columns = AvaOfferCheckView::columns();
    int fixed = 0;
    for (const AvaOfferCheckView::Column& c : columns)
        fixed += c.width;
    // The 16 is the margin of 8 at either end. The fixed widths add up to 920, so a row 1200 wide
    // leaves 264 for the bidder: rank starts at 8, bidder at 58 and the offered total at 322.
    // Below 1056 the bidder stays at 120 and the spans run past the given width.
    const int flexible = std::max(120, width - fixed - 16);
    QList<std::pair<int, int>> spans;
    int x = 8;
    for (const AvaOfferCheckView::Column& c : columns) {
        const int w = c.width > 0 ? c.width : flexible;
        spans.append({x, w});
        x += w;
    }
    return spans;
}

// The least width at which the columns fit. Width 0 forces the bidder column to its minimum of
// 120, so the last column starts at 958 and is 90 wide; with the right margin of 8 that makes
// 1056. Head and rows both use this value as their minimum, which keeps their columns aligned when
// the table scrolls sideways.
int summaryMinimumWidth()
{
    const std::pair<int, int> last = columnSpans(0).back();
    return last.first + last.second + 8;
}

// The summary table's head row: 34 high on surface-alt with rounded top corners.
class SummaryHead : public QWidget {
public:
    SummaryHead()
    {
        setObjectName(QStringLiteral("offercheck.head"));
        setFixedHeight(34);
        setMinimumWidth(summaryMinimumWidth());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect());
        // The shape reaches 12 below the widget, as far as the corner radius, so its lower curves
        // fall outside the clip and the bottom edge stays square against the first row.
        path.addRoundedRect(r.adjusted(0, 0, 0, 12), 12, 12);
        p.setClipRect(r);
        p.fillPath(path, t.surfaceAlt.toQColor());
        const QFont font = ZarnTableFonts::current().heading;
        p.setFont(font);
        p.setPen(t.textMuted.toQColor());
        const QList<std::pair<int, int>> spans = columnSpans(width());
        const QList<AvaOfferCheckView::Column>& columns = AvaOfferCheckView::columns();
        for (int i = 0; i < columns.size(); ++i) {
            // Same box arithmetic as in AvaOfferCheckRow::paintEvent; changing one without the
            // other shifts headings against their values.
            const QRect box(spans[i].first + cellGap / 2, 0, spans[i].second - cellGap, height());
            p.drawText(box, Qt::AlignVCenter | (columns[i].right ? Qt::AlignRight : Qt::AlignLeft),
                       QFontMetrics(font).elidedText(columns[i].heading.toUpper(), Qt::ElideRight, box.width()));
        }
    }
};

// Paints the findings list: alternate rows on surface-alt at half opacity, a bottom border, the
// kind label in its colour and the message muted.
class FindingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole cell itself without calling the base class, so the style adds no selection
    // or focus look. The painter is shared between cells, hence the save and restore around the
    // changes of pen and font.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const QRect cell = option.rect;
        p->save();
        if (index.row() % 2 == 1) {
            QColor alt = t.surfaceAlt.toQColor();
            alt.setAlphaF(0.5);
            p->fillRect(cell, alt);
        }
        p->setPen(t.border.toQColor());
        p->drawLine(cell.bottomLeft(), cell.bottomRight());
        const int column = index.column();
        const QFont font = column == 0   ? zarnFont(11.5, 400)
                           : column == 2 ? zarnFont(11.5, 700)
                                         : zarnFont(12.5, column == 1 ? 500 : 400);
        // The first column is inset by 14 instead of 6, to keep its text off the panel's edge.
        const QRect box = cell.adjusted(column == 0 ? 14 : 6, 0, -6, 0);
        const QString value = index.data().toString();
        p->setPen(toneColor(static_cast<Tone>(index.data(toneRole).toInt())));
        if (column == 0)
            ZarnTableLook::drawTabular(*p, box, value, font, false);
        else {
            p->setFont(font);
            p->drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(value, Qt::ElideRight, box.width()));
        }
        p->restore();
    }
    // The height matches the default section size that findingsPanel() sets on the vertical
    // header; both use rowHeight.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {0, AvaOfferFindingsModel::rowHeight};
    }
};

} // namespace

// The list is fixed for the model's lifetime. Another offer or filter gets a new model from
// findingsPanel(), so there are no reset or insert signals to send.
AvaOfferFindingsModel::AvaOfferFindingsModel(QList<OfferFinding> findings, QObject* parent)
    : QAbstractTableModel(parent), m_findings(std::move(findings))
{
}

// A valid parent is a cell, and cells of a flat table have no children.
int AvaOfferFindingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_findings.size());
}

int AvaOfferFindingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant AvaOfferFindingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const OfferFinding& finding = m_findings[index.row()];
    // The tooltip gives the same text as the cell, so a value the delegate has elided can still be
    // read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0:
            return finding.positionNo;
        case 1:
            return finding.shortText;
        case 2:
            return OfferCheckSummary::kindLabel(finding.kind);
        default:
            return finding.message;
        }
    }
    // The kind label takes the colour of its kind and the message is muted; position number and
    // short text are plain.
    if (role == toneRole)
        return static_cast<int>(index.column() == 2   ? OfferCheckSummary::kindTone(finding.kind)
                                : index.column() == 3 ? Tone::muted
                                                      : Tone::plain);
    return {};
}

// Gives sizing hints instead of heading texts, as the header is hidden. Columns 0 and 2 have fixed
// widths of 120 and 130 with flex 0; columns 1 and 3 have flex 3 and 4 and an empty width.
QVariant AvaOfferFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == zarnRole(ZarnCellRole::flex))
        return section == 1 ? 3 : section == 3 ? 4 : 0;
    if (role == zarnRole(ZarnCellRole::width))
        return section == 0 ? 120.0 : section == 2 ? 130.0 : QVariant();
    return {};
}

AvaOfferCheckRow::AvaOfferCheckRow(OfferCheckSummary::Row row, QWidget* parent)
    : QAbstractButton(parent), m_row(std::move(row))
{
    setObjectName(QStringLiteral("offercheck.row.") + m_row.offerId);
    // The text is not painted by paintEvent(), which draws the bidder from m_row; here it names
    // the button for lookups and assistive tools.
    setText(m_row.bidder);
    setAccessibleName(m_row.bidder);
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(fixedHeight);
    setMinimumWidth(summaryMinimumWidth());
}

QSize AvaOfferCheckRow::sizeHint() const
{
    return {summaryMinimumWidth(), fixedHeight};
}

// Answers tooltip requests itself because the hint belongs to the rank cell alone, where an
// incomplete offer shows an icon. That cell covers x 8 up to but not including 58, whatever the
// row's width. Elsewhere, or on a complete offer, a tip still showing is hidden.
bool AvaOfferCheckRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::pair<int, int> rank = columnSpans(width()).front();
        if (m_row.incomplete && help->pos().x() >= rank.first && help->pos().x() < rank.first + rank.second)
            QToolTip::showText(help->globalPos(), OfferCheckSummary::incompleteTip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractButton::event(event);
}

// Paints in layers: first the tint and bar of a checked row, then the bottom line, then the cells,
// so the half-transparent tint does not cover the text. The column numbers used below are
// positions in AvaOfferCheckView::columns(), so reordering that list means renumbering the calls
// here.
void AvaOfferCheckRow::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    if (isChecked()) {
        QColor tint = t.accent.toQColor();
        tint.setAlphaF(0.12);
        p.fillRect(rect(), tint);
        p.fillRect(QRect(0, 0, 3, height()), t.accent.toQColor());
    }
    p.setPen(t.border.toQColor());
    p.drawLine(0, height() - 1, width(), height() - 1);

    const QList<std::pair<int, int>> spans = columnSpans(width());
    const QFont bold = zarnFont(12.5, 700);
    const QFont plain = zarnFont(12.5, 400);
    const auto cell = [&](int column, const OfferCheckSummary::Cell& value, bool strong) {
        const QRect box(spans[column].first + cellGap / 2, 0, spans[column].second - cellGap, height());
        p.setPen(toneColor(value.tone));
        ZarnTableLook::drawTabular(p, box, value.text, strong ? bold : plain,
                                   AvaOfferCheckView::columns()[column].right);
    };
    if (m_row.incomplete) {
        const int size = 17;
        // Centred in the row with integer division: (36 - 17) / 2 puts the icon at y 9, and it
        // starts at x 13 like the rank text would.
        const QRect icon(spans[0].first + cellGap / 2, (height() - size) / 2, size, size);
        ZarnIcons::icon(QStringLiteral("error"), size, t.warning.toQColor()).paint(&p, icon, Qt::AlignCenter);
    } else {
        cell(0, {OfferCheckSummary::rankText(m_row), Tone::plain}, true);
    }
    {
        // The bidder's name can be longer than its column, which may shrink to 120 and leave 110
        // for text, so it is elided instead of going through the cell helper.
        const QRect box(spans[1].first + cellGap / 2, 0, spans[1].second - cellGap, height());
        p.setFont(bold);
        p.setPen(t.text.toQColor());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(bold).elidedText(m_row.bidder, Qt::ElideRight, box.width()));
    }
    cell(2, {ZarnFormat::money(m_row.offered), Tone::plain}, false);
    cell(3, {ZarnFormat::money(m_row.recomputed), Tone::plain}, true);
    // The recomputed total comes first and the offered one second; the order matters to a
    // difference.
    cell(4, OfferCheckSummary::difference(m_row.recomputed, m_row.offered), false);
    cell(5, OfferCheckSummary::discountCell(m_row.discount), false);
    cell(6, {ZarnFormat::money(m_row.net), Tone::plain}, true);
    // Arithmetic errors are counted in the danger tone, missing prices and conspicuous items in
    // the warning tone.
    cell(7, OfferCheckSummary::countCell(m_row.arithmetic, Tone::danger), true);
    cell(8, OfferCheckSummary::countCell(m_row.missing, Tone::warning), true);
    cell(9, OfferCheckSummary::countCell(m_row.conspicuous, Tone::warning), true);
}

// Built once on first use and shared by head, rows and columnSpans(), so the reference stays
// valid. Width 0 marks the flexible column. There must be just one, since columnSpans() gives the
// whole remaining width to each column marked so, and two would overrun the row.
const QList<AvaOfferCheckView::Column>& AvaOfferCheckView::columns()
{
    static const QList<Column> all = {
        {QStringLiteral("Rang"), rankWidth, false},   {QStringLiteral("Bieter"), 0, false},
        {QStringLiteral("Angeboten"), 130, true},     {QStringLiteral("Geprüft"), 130, true},
        {QStringLiteral("Differenz"), 120, true},     {QStringLiteral("Nachlass"), 80, true},
        {QStringLiteral("Geprüft netto"), 130, true}, {QStringLiteral("Rechenfehler"), 100, true},
        {QStringLiteral("Preis fehlt"), 90, true},    {QStringLiteral("Auffällig"), 90, true},
    };
    return all;
}

AvaOfferCheckView::AvaOfferCheckView(AvaPageState& state, const QString& tenderId, QWidget* parent) : QWidget(parent)
{
    // The name holds tender and reload counter: tender T7 at counter 3 gives "offercheck-T7-3", so
    // views of different reloads can be told apart.
    setObjectName(QStringLiteral("offercheck-%1-%2").arg(tenderId).arg(state.reloadCounter()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    QLabel* explanation = AvaPageParts::roleLabel(OfferCheckSummary::explanation(), "muted", 11.5, 400);
    explanation->setObjectName(QStringLiteral("offercheck.explanation"));
    explanation->setWordWrap(true);
    m_column->addWidget(explanation);
    // m_loading starts as true, so this first build shows the skeleton; it needs m_column and
    // comes before the load. The explanation above stays in place, as build() replaces only what
    // is below it.
    build();
    // Style sheets and the icon pixmap hold colours as they were when built, so a theme change has
    // to rebuild them; a repaint would not be enough.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &AvaOfferCheckView::build);
    load(tenderId);
}

// Works on its arguments alone and touches no view member, which lets load() run it on the worker.
// Items are read offer by offer, then handed to a single OfferCheck::run, and each result is
// stored under its offer's id. An offer is passed on even if its item list is empty.
AvaOfferCheckView::Loaded AvaOfferCheckView::loadAndCheck(CostControllingRepository& costs, const QString& tenderId)
{
    Loaded loaded;
    loaded.offers = costs.avaOffersForTender(tenderId);
    QList<std::pair<QString, QList<OfferCheckItem>>> items;
    items.reserve(loaded.offers.size());
    for (const ZarnRow& offer : std::as_const(loaded.offers)) {
        const QString id = offer.text(QStringLiteral("id"));
        items.append({id, costs.avaOfferCheckItems(id)});
    }
    for (auto& [id, result] : OfferCheck::run(items))
        loaded.results.insert(id, std::move(result));
    return loaded;
}

void AvaOfferCheckView::load(const QString& tenderId)
{
    m_loading = true;
    // Offers, their items and the check in one job on the database worker; a reload builds a new
    // view, this one's answer is then dropped.
    ZarnAsync::run(
        this,
        [tenderId] {
            CostControllingRepository costs(ZarnDatabase::instance());
            return loadAndCheck(costs, tenderId);
        },
        [this](Loaded loaded) {
            // The order counts: the summary and the selection are derived from the offers and
            // results just moved in, and m_loading must be false before build(), which would
            // otherwise show the skeleton again.
            m_offers = std::move(loaded.offers);
            m_results = std::move(loaded.results);
            m_summary = OfferCheckSummary::rows(m_offers, m_results);
            m_selectedId = OfferCheckSummary::selectedAfterLoad(m_offers, m_selectedId);
            m_loading = false;
            build();
        },
        // The view keeps its skeleton; the failure goes to the error log.
        [](std::exception_ptr error) { ErrorLog::reportUncaught(error); });
}

void AvaOfferCheckView::select(const QString& offerId)
{
    if (m_selectedId == offerId)
        return;
    m_selectedId = offerId;
    build();
}

// An empty filter is a value of its own and compares equal to another empty one. The filter is
// kept when a different offer is selected, since select() leaves it alone.
void AvaOfferCheckView::setKindFilter(std::optional<OfferFindingKind> kind)
{
    if (m_kindFilter == kind)
        return;
    m_kindFilter = kind;
    build();
}

// Replaces everything below the explanation with content made from the current members. The old
// content is hidden at once, because deleteLater() removes it only when control is back in the
// event loop and it would otherwise remain visible beside the new one.
void AvaOfferCheckView::build()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // Both belong to the old content, so they are cleared before it goes. findingsPanel() sets
    // them again if there are findings to list; in the other cases they stay null.
    m_model = nullptr;
    m_table = nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (m_loading) {
        auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
        skeleton->setObjectName(QStringLiteral("offercheck.skeleton"));
        column->addWidget(skeleton);
        column->addStretch(1);
    } else if (m_offers.isEmpty()) {
        QLabel* none = AvaPageParts::roleLabel(OfferCheckSummary::noOffers, "muted", 13, 400);
        none->setObjectName(QStringLiteral("offercheck.none"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
    } else {
        column->addWidget(summaryTable());
        column->addWidget(findingsPanel(), 1);
    }
    m_content = content;
    m_column->addWidget(content, 1);
}

// The scroll area serves sideways scrolling alone: its height is fixed to fit the head and the
// rows, so the vertical bar is switched off. The panel grows with the window and stops shrinking
// at the rows' minimum width, from where the horizontal bar takes over.
QWidget* AvaOfferCheckView::summaryTable()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("offercheck.summary"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* panel = new QFrame;
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    rows->addWidget(new SummaryHead);
    for (const OfferCheckSummary::Row& row : std::as_const(m_summary)) {
        auto* entry = new AvaOfferCheckRow(row);
        entry->setChecked(m_selectedId == row.offerId);
        connect(entry, &QAbstractButton::clicked, this, [this, id = row.offerId] {
            // Rebuilt after the click has ended: the row that was clicked goes with it.
            QMetaObject::invokeMethod(
                this, [this, id] { select(id); }, Qt::QueuedConnection);
        });
        rows->addWidget(entry);
    }
    scroll->setWidget(panel);
    // Head, rows and the panel's margins of 1 at top and bottom: three offers give 34 + 108 + 2 =
    // 144. It must follow any change to the head's height or the margins.
    const int height = 34 + int(m_summary.size()) * AvaOfferCheckRow::fixedHeight + 2;
    // Room for the sideways scroll bar of a narrow window.
    scroll->setFixedHeight(height + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return scroll;
}

QWidget* AvaOfferCheckView::findingsPanel()
{
    // Points into m_results, which stays unchanged while the panel is built; constFind avoids a
    // detach. It stays null without a selection or when the selected offer has no result.
    const OfferCheckResult* result = nullptr;
    QString bidder;
    if (m_selectedId) {
        if (const auto found = m_results.constFind(*m_selectedId); found != m_results.constEnd())
            result = &found.value();
        for (const ZarnRow& offer : std::as_const(m_offers))
            if (offer.text(QStringLiteral("id")) == *m_selectedId)
                bidder = offer.text(QStringLiteral("bidder_name"));
    }
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("offercheck.findings"));
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    QLabel* title = AvaPageParts::roleLabel(OfferCheckSummary::findingsHead(bidder), "title", 15, 800);
    title->setObjectName(QStringLiteral("offercheck.findings.head"));
    head->addWidget(title, 1);
    const ZarnThemeTokens& t = zarn();
    // Set on the panel so that it reaches the chips created below it.
    panel->setStyleSheet(
        QStringLiteral("QPushButton[avaRole=\"chip\"] { color: %1; background: transparent; border: 1px "
                       "solid %2; border-radius: 14px; padding: 4px 12px; }"
                       "QPushButton[avaRole=\"chip\"]:checked { color: %3; background: %4; "
                       "border-color: %3; }")
            .arg(css(t.text), css(t.border), css(t.accent), css(t.accentSoft)));
    auto* group = new QButtonGroup(panel);
    // Exclusive, so clicking the chip that is already checked leaves it checked.
    group->setExclusive(true);
    const QList<OfferCheckSummary::Chip>& chips = OfferCheckSummary::chips();
    for (int i = 0; i < chips.size(); ++i) {
        auto* chip = new QPushButton(chips[i].label);
        chip->setObjectName(QStringLiteral("offercheck.chip.") + QString::number(i));
        chip->setProperty("avaRole", QStringLiteral("chip"));
        chip->setCheckable(true);
        // With an empty filter, only a chip that itself has no kind compares equal and starts
        // checked.
        chip->setChecked(chips[i].kind == m_kindFilter);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(zarnFont(12, 600));
        group->addButton(chip);
        // Queued because setKindFilter() rebuilds the panel this chip sits in; the click has to
        // finish first.
        connect(chip, &QPushButton::clicked, this, [this, kind = chips[i].kind] {
            QMetaObject::invokeMethod(
                this, [this, kind] { setKindFilter(kind); }, Qt::QueuedConnection);
        });
        head->addWidget(chip);
    }
    column->addLayout(head);
    column->addWidget(AvaPageParts::divider());

    // No result gives an empty list as well. emptyFindings() receives the pointer itself and so
    // can tell a missing result from one without matching findings.
    const QList<OfferFinding> shown =
        result ? OfferCheckSummary::filtered(result->findings, m_kindFilter) : QList<OfferFinding>();
    if (shown.isEmpty()) {
        auto* empty = new QHBoxLayout;
        empty->setSpacing(8);
        empty->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("check_circle"), 20, zarn().success.toQColor(),
                                          panel->devicePixelRatioF()));
        empty->addWidget(icon);
        QLabel* said = AvaPageParts::roleLabel(OfferCheckSummary::emptyFindings(result), "text", 13, 500);
        said->setObjectName(QStringLiteral("offercheck.findings.empty"));
        empty->addWidget(said);
        empty->addStretch(1);
        column->addStretch(1);
        column->addLayout(empty);
        column->addStretch(1);
        // Returning here leaves m_model and m_table null, as build() set them.
        return panel;
    }
    // The panel is the model's parent, so the model goes when the content is replaced.
    m_model = new AvaOfferFindingsModel(shown, panel);
    m_table = new ZarnTableView(m_model);
    m_table->setObjectName(QStringLiteral("offercheck.findings.list"));
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along with it.
    m_table->setItemDelegate(new FindingDelegate(m_table));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(AvaOfferFindingsModel::rowHeight);
    // The list is for reading only: no row can be selected and it takes no keyboard focus.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_table, 1);
    return panel;
}
