/*
 * Shows one kind of execution entry as a row of figure cards above a table with a totals row.
 * Signals of the page state and of the store lead to refresh(), which asks the store for the kind,
 * takes what is held at that moment and passes it to the static cardsOf() and rowsOf(). The column
 * list, the row cells, the totals and the column number tested on a tap all rest on the same
 * column order. A tap finds its entry through the index its row carries into m_shown, which is
 * replaced in step with the rows.
 */
#include "costs/controlling/controlling_execution_view.h"

#include "core/ava/invoice_status.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "costs/controlling/controlling_execution_store.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_view_parts.h"
#include "costs/controlling/kpi_card.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace E = ControllingExecution;

// Counted from zero: columnsOf() appends "Prüfung" after five common columns, so it is number 5. A
// column inserted before it must move this number too, or taps on the dots go unanswered.
constexpr int approvalColumn = 5;
constexpr quint32 negativeRed = 0xFFC0392B;
constexpr quint32 linkOrange = 0xFFD9781E;
constexpr quint32 dashGrey = 0xFFA3AEB8;
constexpr quint32 controlBlue = 0xFF1769AA;
const QString linkTip = QStringLiteral("Schadensumlage: Nachtrag und Belastung sind verknüpft");

// The order here is the order in which rowsOf() pushes its cells and refresh() its totals; the
// three must change together.
QList<ControllingTableColumn> columnsOf(const E::Kind& kind)
{
    QList<ControllingTableColumn> list{
        {QStringLiteral("Nr."), {.width = 100}},          {QStringLiteral("Titel"), {.flex = 3}},
        {QStringLiteral("Auftragnehmer"), {.flex = 2}},   {QStringLiteral("Betrag"), {.right = true, .width = 125}},
        {QStringLiteral("Status"), {.width = 120}, true},
    };
    // Tied to the same condition in rowsOf(), which adds a sixth cell for invoices and no other
    // kind.
    if (kind.kind == E::invoice)
        list.append({QStringLiteral("Prüfung"), {.width = 96}, true});
    return list;
}

// Keeps the icon name and the fill flag as dynamic properties on the button, so that styleButton()
// can restyle it later from the button alone. The button has no parent yet; it gets one through
// the layout it is put in.
QPushButton* actionButton(const QString& text, const QString& name, const QString& icon, bool filled)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("zarnIcon", icon);
    button->setProperty("filled", filled);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(36);
    return button;
}

// Icon ink and style sheet hold colours resolved at the time of the call, so this has to run again
// after each theme change, not just once at creation.
void styleButton(QPushButton* button)
{
    const ZarnThemeTokens& t = zarn();
    const bool filled = button->property("filled").toBool();
    const QColor ink = filled ? QColor(Qt::white) : t.accent.toQColor();
    button->setIcon(ZarnIcons::icon(button->property("zarnIcon").toString(), 18, ink));
    button->setStyleSheet(
        filled ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                "padding: 0 14px; font-weight: 700; }")
                     .arg(css(t.fillOrAccent()), css(ZarnColor::fromArgb(0xFFFFFFFF)))
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                "border-radius: 8px; padding: 0 14px; font-weight: 700; }")
                     .arg(css(t.accent), css(t.border)));
}

} // namespace

// Builds the widgets for the kind first and fills them last, since refresh() writes into the cards
// and the table.
ControllingExecutionView::ControllingExecutionView(ControllingPageState& state, const E::Kind& kind, QWidget* parent)
    : QWidget(parent), m_state(state), m_store(ControllingExecutionStore::of(state)), m_kind(kind)
{
    setObjectName(QStringLiteral("controlling.view.") + kind.kind);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Must agree with the number of figures cardsOf() returns for the kind; refresh() fills only
    // as many cards as both sides have.
    const int count = kind.kind == E::invoice ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        auto* card = new KpiCard({}, this);
        card->setObjectName(QStringLiteral("controlling.exec.card.%1").arg(i));
        // The money values stay readable where the shares would cut them.
        card->setMinimumWidth(controllingCardMinimum);
        m_cards.append(card);
        cards->addWidget(card, 1);
    }
    // The blank space weighs 3 against 1 for each card: two cards are given about a fifth each of
    // the free width, three invoice cards about a sixth each. It also pushes the buttons to the
    // right edge.
    cards->addStretch(3);
    if (kind.kind == E::change) {
        QPushButton* notices = actionButton(QStringLiteral("Mitteilungen"), QStringLiteral("controlling.notices"),
                                            QStringLiteral("mail"), false);
        QPushButton* damage = actionButton(QStringLiteral("Nachtrag mit Schadensumlage"),
                                           QStringLiteral("controlling.damage"), QStringLiteral("call_split"), true);
        connect(notices, &QPushButton::clicked, this, [this] { m_store.showNotices(); });
        connect(damage, &QPushButton::clicked, this, [this] { m_store.allocateDamage(); });
        for (QPushButton* button : {notices, damage}) {
            styleButton(button);
            cards->addWidget(button, 0, Qt::AlignTop);
        }
        // The view is the context object, so the connection ends with it. Both buttons become its
        // children when the card row is added to the column below.
        connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [notices, damage] {
            styleButton(notices);
            styleButton(damage);
        });
    }
    column->addLayout(cards);
    m_table = new ControllingTableCard(columnsOf(kind), QStringLiteral("controlling.exec.table"), this);
    column->addWidget(m_table, 1);
    connect(m_table, &ControllingTableCard::tapped, this, &ControllingExecutionView::tapped);
    // Changes of another sort, such as a different tab, cause no redraw here.
    connect(&state, &ControllingPageState::changed, this, [this](ControllingChanges changes) {
        if (changes &
            (ControllingChanges(ControllingChange::rows) | ControllingChange::loading | ControllingChange::amounts))
            refresh();
    });
    // The store reports every kind through one signal, so a view has to pick out its own.
    connect(&m_store, &ControllingExecutionStore::updated, this, [this](const QString& updated) {
        if (updated == m_kind.kind)
            refresh();
    });
    // The first fill also starts the read, because refresh() asks the store before it draws.
    refresh();
}

// With null data the cards stay in place and show the figures of an empty E::Figures, so the
// layout does not jump while a list is being read. The third card, for invoices, shows a count and
// not an amount.
std::vector<KpiFigure> ControllingExecutionView::cardsOf(const E::Data* data, const E::Kind& kind, bool gross,
                                                         double vatPct)
{
    const E::Figures figures = data ? E::figures(*data, kind.kind, gross, vatPct) : E::Figures{};
    std::vector<KpiFigure> cardFigures{
        {kind.title, ZarnFormat::money(figures.total), QString::number(figures.count) + QStringLiteral(" Vorgänge"),
         kind.icon, kind.accent, std::nullopt},
        {E::secondTitle(kind.kind), ZarnFormat::money(figures.effective), E::secondSubtitle(kind.kind),
         QStringLiteral("analytics"), kind.accent, std::nullopt},
    };
    if (kind.kind == E::invoice)
        cardFigures.push_back({QStringLiteral("In Kontrolle"), QString::number(figures.inControl),
                               QStringLiteral("Rechnungen mit offener Prüfstufe"), QStringLiteral("fact_check"),
                               controlBlue, std::nullopt});
    return cardFigures;
}

// Makes one row per entry, in the order of the data and without leaving any out. That is what lets
// a row's number serve as the index of its entry.
std::vector<ControllingTableRow> ControllingExecutionView::rowsOf(const E::Data* data, const E::Kind& kind, bool gross,
                                                                  double vatPct)
{
    std::vector<ControllingTableRow> rows;
    if (!data)
        return rows;
    rows.reserve(size_t(data->entries.size()));
    for (const E::Entry& entry : data->entries) {
        const QString& id = entry.id;
        const double amount = E::amount(entry, kind.kind, gross, vatPct);
        const E::Pill pill = E::statusPill(entry.status, kind.accent);
        ControllingCell title{.text = entry.title};
        // An entry whose id is in the linked set gets the link icon and its tip in front of the
        // title.
        if (data->linked.contains(id)) {
            title.leadIcon = QStringLiteral("link");
            title.leadColor = linkOrange;
            title.leadTip = linkTip;
        }
        std::vector<ControllingCell> cells{
            {.text = entry.code, .bold = true},
            title,
            {.text = entry.bidderName},
            {.text = ZarnFormat::money(amount), .color = amount < 0 ? negativeRed : 0, .bold = true},
            {.text = pill.text, .color = pill.color, .bold = true, .pill = true},
        };
        // A cancelled invoice gets a dash in place of the dots, matching tapped(), which opens
        // nothing for it.
        if (kind.kind == E::invoice) {
            if (entry.status == InvoiceStatus::cancelled)
                cells.push_back({.text = QStringLiteral("–"), .color = dashGrey});
            else
                cells.push_back({.dots = data->approvals.value(id)});
        }
        // The row key is the entry's id; without one it is built from the position, so the third
        // entry gets "#2" and does not share an empty key with others. The last value is the entry
        // index tapped() reads back.
        rows.push_back({id.isEmpty() ? QStringLiteral("#") + QString::number(rows.size()) : id,
                        std::move(cells),
                        {},
                        qsizetype(rows.size())});
    }
    return rows;
}

// Requesting first makes sure a needed read is under way; data() then gives what can be shown now,
// and the store's updated signal brings the control back here when the read is done.
void ControllingExecutionView::refresh()
{
    m_store.request(m_kind.kind);
    const E::Data* data = m_store.data(m_kind.kind);
    // Taken from the same data as the rows set below, so the indices in the rows fit this list.
    // Without data both are empty.
    m_shown = data ? data->entries : QList<E::Entry>();
    const std::vector<KpiFigure> cardFigures = cardsOf(data, m_kind, m_state.gross(), m_state.vatPct());
    for (size_t i = 0; i < cardFigures.size() && int(i) < m_cards.size(); ++i)
        m_cards[int(i)]->setFigure(cardFigures[i]);
    m_table->setRows(rowsOf(data, m_kind, m_state.gross(), m_state.vatPct()), E::emptyText(m_kind.title));
    // Calculated again because cardsOf() hands back finished texts; the same inputs give the total
    // of the first card.
    const E::Figures figures = data ? E::figures(*data, m_kind.kind, m_state.gross(), m_state.vatPct()) : E::Figures{};
    // Two empty cells skip "Titel" and "Auftragnehmer", which puts the sum under "Betrag".
    m_table->setTotals({{.text = QStringLiteral("Gesamt"), .bold = true},
                        {},
                        {},
                        {.text = ZarnFormat::money(figures.total), .bold = true}});
}

// Only the approval column of an invoice list reacts. The row is checked against the model before
// it is read, and the entry index against m_shown.
void ControllingExecutionView::tapped(int row, int column)
{
    if (m_kind.kind != E::invoice || column != approvalColumn || row < 0 || row >= m_table->model()->rowCount())
        return;
    const qsizetype index = m_table->model()->at(row).entry;
    if (index < 0 || index >= m_shown.size())
        return;
    const E::Entry& entry = m_shown[index];
    if (entry.status == InvoiceStatus::cancelled)
        return;
    m_store.approveInvoice(entry, m_kind.kind);
}

// The view is made without a parent, so the caller has to place it in a layout or otherwise own
// it.
QWidget* makeControllingExecutionView(ControllingPageState& state, const QString& tab)
{
    const std::optional<E::Kind> kind = E::kindOfTab(tab);
    return kind ? new ControllingExecutionView(state, *kind) : nullptr;
}
