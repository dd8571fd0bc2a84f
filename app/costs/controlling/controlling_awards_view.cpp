/*
 * Sets up the awards tab once and refills it from the shared page state afterwards. The
 * constructor builds two figure cards, an empty banner slot and the table, subscribes to the state
 * and then fills them through refresh(). That method derives the awarded rows and the totals with
 * the same amount lookup, so cards, banner, lines and total band agree. The state is held by
 * reference and must stay alive while refresh() can run.
 */
#include "costs/controlling/controlling_awards_view.h"

#include "core/ava/controlling_awards.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_view_parts.h"
#include "costs/controlling/kpi_card.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace {

// cellsOf() fills its cells by position, so a column added or moved here needs the same change
// there.
const QList<ControllingTableColumn>& columns()
{
    static const QList<ControllingTableColumn> list{
        {QStringLiteral("Code"), {.width = 110}},
        {QStringLiteral("Bezeichnung"), {.flex = 3}},
        {QStringLiteral("LV-Wert"), {.flex = 1, .right = true}},
        {QStringLiteral("Vergabe"), {.flex = 1, .right = true}},
        {QStringLiteral("Differenz"), {.right = true, .width = 130}},
    };
    return list;
}

std::vector<ControllingCell> cellsOf(const ControllingAwards::Line& line, bool total)
{
    return {{.text = line.code, .bold = total},
            {.text = line.title},
            {.text = line.lv, .bold = total},
            {.text = line.award, .bold = true},
            {.text = line.difference, .bold = total}};
}

} // namespace

ControllingAwardsView::ControllingAwardsView(ControllingPageState& state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("controlling.view.awards"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    m_cards = new QHBoxLayout;
    m_cards->setSpacing(12);
    // refresh() pairs figures and cards by index; a third figure would stay unshown until this
    // count grows.
    for (int i = 0; i < 2; ++i) {
        auto* card = new KpiCard({}, this);
        card->setObjectName(QStringLiteral("controlling.awards.card.%1").arg(i));
        // The money values stay readable where the shares would cut them.
        card->setMinimumWidth(controllingCardMinimum);
        m_cardWidgets.append(card);
        m_cards->addWidget(card, 1);
    }
    m_cards->addStretch(4);
    column->addLayout(m_cards);
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);
    m_table = new ControllingTableCard(columns(), QStringLiteral("controlling.awards.table"), this);
    column->addWidget(m_table, 1);
    connect(&state, &ControllingPageState::changed, this, [this](ControllingChanges changes) {
        if (changes & (ControllingChanges(ControllingChange::rows) | ControllingChange::amounts))
            refresh();
    });
    refresh();
}

void ControllingAwardsView::refresh()
{
    const ControllingAwards::Num num = [this](const ControllingRow& row, const QString& key) {
        return m_state.num(row, key);
    };
    const ControllingRows awarded = ControllingAwards::awardRows(m_state.rows(), num);
    // Summed over the page's rows, not just the awarded ones, so the band can differ from the sum
    // of the listed lines.
    const ControllingTotals::Totals totals = ControllingTotals::totals(m_state.rows(), num);
    const std::vector<KpiFigure> cardFigures = ControllingAwards::cards(totals, int(awarded.size()));
    for (size_t i = 0; i < cardFigures.size() && int(i) < m_cardWidgets.size(); ++i)
        m_cardWidgets[int(i)]->setFigure(cardFigures[i]);

    // takeAt() hands over the layout item but not its widget, so both are deleted; without this
    // loop an old banner would stay beside the new one.
    while (QLayoutItem* item = m_bannerSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (const std::optional<ControllingAwards::Banner> banner = ControllingAwards::banner(totals))
        m_bannerSlot->addWidget(
            controllingBanner(banner->over ? ControllingBannerLook::red() : ControllingBannerLook::amber(),
                              banner->text, QStringLiteral("controlling.awards.banner")));

    std::vector<ControllingTableRow> rows;
    rows.reserve(size_t(awarded.size()));
    // The running index keeps the keys distinct when one id occurs twice: A becomes A#0 in the
    // first row and A#1 in the second.
    for (const ControllingRow& row : awarded)
        rows.push_back({row.zarnId + QLatin1Char('#') + QString::number(rows.size()),
                        cellsOf(ControllingAwards::line(row, num), false),
                        {}});
    m_table->setRows(std::move(rows), ControllingAwards::emptyText);
    m_table->setTotals(cellsOf(ControllingAwards::total(totals), true));
}

// Made without a parent, so the caller has to take ownership.
QWidget* makeControllingAwardsView(ControllingPageState& state)
{
    return new ControllingAwardsView(state);
}
