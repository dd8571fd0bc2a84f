/*
 * Shows one tender's offers in a list beside the items of the offer in focus. The constructor
 * draws an empty view, asks AvaPageState for the offers and draws again when they arrive. Each
 * drawing goes through showOffers, which drops both halves and builds them from m_offers and the
 * selection kept in the state. A click on an entry stores the selection and redraws without a new
 * query for the offers, while the detail loads its items each time it is built.
 */
#include "costs/ava_offers_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Index of the last, blank column from columns(), counted from 0. The tooltip, the icon delegate
// and the click handler rely on it, so it has to move with that column when others are added or
// removed.
constexpr int editColumn = 4;

struct OfferItemRow {
    QString id;
    ZarnRow row;
};

} // namespace

// The items of the offer in focus, in LV order.
class AvaOfferItemsModel : public ZarnListModel<OfferItemRow> {
public:
    explicit AvaOfferItemsModel(QObject* parent) : ZarnListModel<OfferItemRow>(columns(), parent) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ToolTipRole && index.column() == editColumn)
            return QStringLiteral("Angebots-EP bearbeiten");
        return ZarnListModel<OfferItemRow>::data(index, role);
    }

private:
    // The order here fixes the column indexes: Position 0, Menge 1, Angebots-EP 2, GP 3 and the
    // blank column 4, whose icon is painted by the delegate set in offerDetail. The number columns
    // take two functions, one for the numeric value and one for the shown text.
    static std::vector<Column> columns()
    {
        // The returned lambdas keep only the pointer to the key, so the key has to be a string
        // literal or live as long as the model.
        const auto money = [](const char* key) {
            return [key](const OfferItemRow& r) { return AvaPageRules::money(r.row.optReal(QLatin1String(key))); };
        };
        // A missing price gives 0.0 here, while money() above receives the empty optional itself
        // and decides on the text for it.
        const auto number = [](const char* key) {
            return [key](const OfferItemRow& r) { return r.row.optReal(QLatin1String(key)).value_or(0.0); };
        };
        return {
            Column::ofStrong(QStringLiteral("Position"), {3, false, {}},
                             [](const OfferItemRow& r) {
                                 return r.row.text(QStringLiteral("position_no")) + QStringLiteral(" · ") +
                                        r.row.text(QStringLiteral("short_text"));
                             }),
            Column::ofText(QStringLiteral("Menge · Kalk.-EP"), {2, false, {}},
                           [](const OfferItemRow& r) {
                               return AvaPageRules::plainQuantity(r.row.optReal(QStringLiteral("quantity"))) +
                                      QLatin1Char(' ') + r.row.text(QStringLiteral("unit")) +
                                      QStringLiteral(" · Kalk.-EP ") +
                                      AvaPageRules::money(r.row.optReal(QStringLiteral("calculation_unit_price")));
                           }),
            Column::ofNumber(QStringLiteral("Angebots-EP"), {{}, false, 110}, number("unit_price"),
                             money("unit_price")),
            Column::ofNumber(QStringLiteral("GP"), {{}, false, 120}, number("total_price"), money("total_price")),
            Column::ofText(QString(), {{}, false, 36}, [](const OfferItemRow&) { return QString(); }),
        };
    }
};

// The offer is copied into the entry, so painting does not depend on the list it came from. A
// click toggles the checked state by itself, and clicking the entry in focus would uncheck it; the
// stage then rebuilds the list and sets the state from the focus again.
AvaOfferEntry::AvaOfferEntry(const ZarnRow& offer, QWidget* parent) : QAbstractButton(parent), m_offer(offer)
{
    const QString bidder = offer.text(QStringLiteral("bidder_name"));
    setText(bidder);
    setAccessibleName(bidder);
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent needs to keep its
    // underMouse() background current.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(58);
    // The width hint is ignored, so the entry takes the width of the scroll area and a long name
    // does not widen the list.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize AvaOfferEntry::sizeHint() const
{
    return {AvaOffersStage::listWidth, height()};
}

void AvaOfferEntry::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || underMouse()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4.5, 3.5, -4.5, -3.5), 8, 8);
        p.fillPath(path, (isChecked() ? t.accentSoft : t.surfaceAlt).toQColor());
    }
    const QFont totalFont = zarnFont(13.5, 800);
    const QString total = AvaPageRules::money(m_offer.optReal(QStringLiteral("offer_total")));
    const int totalWidth = QFontMetrics(totalFont).horizontalAdvance(total);
    const QRect inner = rect().adjusted(16, 8, -16, -8);
    p.setFont(totalFont);
    p.setPen(t.text.toQColor());
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, total);
    // The total is measured first because it decides the room left for the texts. With an entry
    // 358 wide and a total of 80, inner is 326 wide and 326 - 80 - 12 leaves 234; longer texts end
    // in an ellipsis.
    const int textWidth = inner.width() - totalWidth - 12;
    const QFont titleFont = zarnFont(13, 700);
    p.setFont(titleFont);
    const QRect top(inner.left(), inner.top(), textWidth, inner.height() / 2);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, textWidth));
    const QFont lineFont = zarnFont(11.5, 400);
    p.setFont(lineFont);
    p.setPen(t.textMuted.toQColor());
    const QRect bottom(inner.left(), inner.center().y(), textWidth, inner.height() / 2);
    p.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(AvaPageRules::offerLine(m_offer), Qt::ElideRight, textWidth));
}

AvaOffersStage::AvaOffersStage(AvaPageState& state, const ZarnRows& tenders, const QString& tenderId, QWidget* parent)
    : QWidget(parent), m_state(state), m_tenders(tenders), m_tenderId(tenderId)
{
    setObjectName(QStringLiteral("offers-%1-%2").arg(tenderId).arg(state.reloadCounter()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_row = new QVBoxLayout;
    column->addLayout(m_row, 1);
    // Drawn while m_loading is still true, so the list stays blank and does not say that there are
    // no offers.
    showOffers({});
    const QPointer<AvaOffersStage> self(this);
    // The stage may be destroyed before the answer comes, hence the QPointer check. m_loading has
    // to be false before the redraw, since offerList chooses its empty text by it.
    m_state.offers(this, tenderId, [self](ZarnRows offers) {
        if (self) {
            self->m_loading = false;
            self->showOffers(std::move(offers));
        }
    });
}

// The box has no parent; the caller puts it into a header row outside this widget. The clicks are
// connected with the stage as context, so they stop working once the stage is destroyed even if
// the buttons still exist.
QWidget* AvaOffersStage::headerButtons()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QPushButton* import = ZarnForm::button(QStringLiteral("ava.offers.import"), QStringLiteral("Angebot einlesen"),
                                           QStringLiteral("outlined"), QStringLiteral("upload"), box);
    connect(import, &QPushButton::clicked, this, [this] {
        for (const ZarnRow& tender : std::as_const(m_tenders))
            if (tender.text(QStringLiteral("id")) == m_tenderId)
                return m_state.importOffer(tender);
    });
    row->addWidget(import);
    QPushButton* add = ZarnForm::button(QStringLiteral("ava.offers.new"), QStringLiteral("Angebot"),
                                        QStringLiteral("filled"), QStringLiteral("add"), box);
    connect(add, &QPushButton::clicked, this, [this] { m_state.createOfferDialog(m_tenderId); });
    row->addWidget(add);
    return box;
}

// Points into m_offers, so the pointer must not be kept past the next showOffers.
const ZarnRow* AvaOffersStage::focused() const
{
    const int focus = AvaPageRules::focusedOffer(m_offers, m_state.selectedOfferId());
    return focus < 0 ? nullptr : &m_offers[focus];
}

void AvaOffersStage::showOffers(ZarnRows offers)
{
    m_offers = std::move(offers);
    // Deleting a layout does not delete its widgets, so they are taken out one by one. They are
    // hidden at once and deleted later, because this can run inside the click of one of the
    // entries being removed. On the first call there is nothing to take.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* part = inner->takeAt(0)) {
                if (QWidget* widget = part->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete part;
            }
        }
        delete item;
    }
    // The old model goes with its panel; without an offer in focus no new one is set, and the
    // member would be left dangling.
    m_model = nullptr;
    auto* split = new QHBoxLayout;
    split->setSpacing(16);
    split->addWidget(offerList());
    const ZarnRow* focus = focused();
    split->addWidget(focus ? offerDetail(*focus)
                           : AvaPageParts::stageEmpty(QStringLiteral("Angebotspositionen"),
                                                      QStringLiteral("Wähle ein Angebot aus.")),
                     1);
    // The two panels are created without a parent and get this stage as theirs when the layout is
    // added here.
    m_row->addLayout(split, 1);
}

QWidget* AvaOffersStage::offerList()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("ava.offers.list"));
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedWidth(listWidth);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(1, 1, 1, 1);
    if (m_offers.isEmpty()) {
        QLabel* none = AvaPageParts::roleLabel(m_loading ? QString() : QStringLiteral("Noch keine Angebote erfasst."),
                                               "muted", 12.5, 400);
        none->setObjectName(QStringLiteral("ava.offers.none"));
        none->setContentsMargins(16, 16, 16, 16);
        outer->addWidget(none);
        outer->addStretch(1);
        return panel;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* list = new QWidget;
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 4, 0, 4);
    entries->setSpacing(0);
    const ZarnRow* focus = focused();
    for (int i = 0; i < m_offers.size(); ++i) {
        if (i > 0)
            entries->addWidget(AvaPageParts::divider());
        const ZarnRow& offer = m_offers[i];
        auto* entry = new AvaOfferEntry(offer);
        const QString id = offer.text(QStringLiteral("id"));
        entry->setObjectName(QStringLiteral("ava.offers.entry.") + id);
        entry->setChecked(focus == &offer);
        // The selection is stored first because showOffers reads it through focused(). The id is
        // captured by value, since the offer reference does not outlive the redraw.
        connect(entry, &QAbstractButton::clicked, this, [this, id] {
            m_state.selectOffer(id);
            showOffers(m_offers);
        });
        entries->addWidget(entry);
    }
    entries->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
    return panel;
}

QWidget* AvaOffersStage::offerDetail(const ZarnRow& offer)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("ava.offers.detail"));
    panel->setProperty("avaRole", QStringLiteral("box"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    QLabel* title = AvaPageParts::roleLabel(offer.text(QStringLiteral("bidder_name")) + QStringLiteral(" · ") +
                                                AvaPageRules::money(offer.optReal(QStringLiteral("offer_total"))),
                                            "title", 15, 800);
    title->setObjectName(QStringLiteral("ava.offers.head"));
    head->addWidget(title, 1);
    QPushButton* discount = ZarnForm::button(QStringLiteral("ava.offers.discount"), QStringLiteral("Nachlass"),
                                             QStringLiteral("outlined"), QStringLiteral("percent"), panel);
    // Captures a copy of the row, as the reference points into m_offers, which the next redraw
    // replaces.
    connect(discount, &QPushButton::clicked, this, [this, offer] { m_state.editOfferDiscount(offer); });
    head->addWidget(discount);
    column->addLayout(head);
    column->addWidget(AvaPageParts::divider());

    m_model = new AvaOfferItemsModel(panel);
    auto* table = new ZarnTableView(m_model);
    table->setObjectName(QStringLiteral("ava.offers.items"));
    table->setItemDelegateForColumn(editColumn, new AvaIconCellDelegate(table, QStringLiteral("edit")));
    connect(table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_model && index.isValid() && index.column() == editColumn)
            m_state.editOfferItem(m_model->at(index.row()).row);
    });
    column->addWidget(table, 1);
    // Another offer can be chosen while the items load. The answer is bound to the model made for
    // its own offer, and is dropped once that model has been deleted with its panel.
    const QPointer<AvaOfferItemsModel> model(m_model);
    const QPointer<AvaOffersStage> self(this);
    m_state.offerItems(panel, offer.text(QStringLiteral("id")), [self, model](ZarnRows items) {
        if (!self || !model)
            return;
        self->m_items = items;
        std::vector<OfferItemRow> rows;
        rows.reserve(size_t(items.size()));
        for (const ZarnRow& item : items)
            rows.push_back({item.text(QStringLiteral("id")), item});
        model->replaceAll(std::move(rows));
    });
    return panel;
}
