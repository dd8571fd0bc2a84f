/*
 * Builds the content of two page stages, one for awarding the offers of a tender and one for the
 * contracts of a project, out of the same small row, panel and scroll helpers. Each stage draws
 * itself empty, reads its rows in a background database job, moves them into its members and draws
 * itself again. Drawing always builds a whole new content widget from the members and swaps it for
 * the old one, and a theme change takes the same path. The stages write nothing themselves: a
 * click hands the row concerned to the shared page state, which must outlive them because they
 * hold it by reference.
 */
#include "costs/ava_award_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The owner only lends its device pixel ratio, so the 22 px pixmap is drawn sharply on scaled
// displays. It does not become the parent: the label belongs to nobody until a layout takes it in.
QLabel* awardIcon(const QString& name, const QColor& color, QWidget* owner)
{
    auto* shown = new QLabel;
    shown->setPixmap(ZarnIcons::pixmap(name, 22, color, owner->devicePixelRatioF()));
    shown->setFixedSize(26, 26);
    shown->setAlignment(Qt::AlignCenter);
    return shown;
}

// Returned without a parent, so the caller has to put it into a layout or a parent widget.
QFrame* awardPanel(const QString& name)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("avaRole", QStringLiteral("box"));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

// An entry of a list: icon, a bold title over a muted line, and at the right an amount and
// optionally a button.
QWidget* awardEntry(const QString& name, QLabel* mark, const QString& title, const QString& line, const QString& amount,
                    int amountWeight, QPushButton* button)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* head = AvaPageParts::roleLabel(title, "title", 13, 700);
    // The parts' object names derive from the row's name: "award.offer.7" gives
    // "award.offer.7.title", ".line" and ".amount". Names stay distinct as long as the ids behind
    // them do.
    head->setObjectName(name + QStringLiteral(".title"));
    texts->addWidget(head);
    QLabel* sub = AvaPageParts::roleLabel(line, "muted", 11.5, 400);
    sub->setObjectName(name + QStringLiteral(".line"));
    texts->addWidget(sub);
    // The texts are the only part with a stretch factor, so they take the free width and push the
    // amount and the button to the right edge.
    layout->addLayout(texts, 1);
    QLabel* sum = AvaPageParts::roleLabel(amount, "title", 13.5, amountWeight);
    sum->setObjectName(name + QStringLiteral(".amount"));
    layout->addWidget(sum);
    if (button)
        layout->addWidget(button);
    return row;
}

// Swaps the content below the stage's column; `current` is a reference to the stage's member,
// which is null on the first call and points to the new widget afterwards.
void replaceStageContent(QVBoxLayout* column, QWidget*& current, QWidget* next)
{
    if (current) {
        column->removeWidget(current);
        // The old widget lives on until control returns to the event loop, so it has to be hidden
        // now or it would still show beside its replacement. Deferred deletion also keeps it valid
        // if the rebuild was started from a handler of one of its own children.
        current->hide();
        current->deleteLater();
    }
    current = next;
    column->addWidget(next, 1);
}

// Takes ownership of `inner`, whose layout must already be set when it is passed in. Rows adapt to
// the width of the view, since the horizontal bar is off and the widget is resizable.
QScrollArea* awardScrolling(QWidget* inner)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The second selector reaches the inner widget: it is the child of the viewport, which in turn
    // is the child of the scroll area.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

AvaAwardStage::AvaAwardStage(AvaPageState& state, const QString& tenderId, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    // The reload counter is part of the name: tender "t1" at counter 3 gives "award-t1-3", so
    // stages from different reloads can be told apart.
    setObjectName(QStringLiteral("award-%1-%2").arg(tenderId).arg(state.reloadCounter()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Icon pixmaps and the box's colours are fixed when the widgets are built, so a new theme
    // needs a full rebuild rather than a repaint.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &AvaAwardStage::rebuild);
    // The job captures only a copy of the tender id and makes its own repository; the stage's
    // members are touched in the result callback alone.
    ZarnAsync::run(
        this,
        [tenderId] {
            CostControllingRepository costs(ZarnDatabase::instance());
            return Loaded{costs.avaOffersForTender(tenderId), costs.avaAwardForTender(tenderId)};
        },
        [this](Loaded loaded) {
            m_offers = std::move(loaded.offers);
            m_award = std::move(loaded.award);
            // Must be cleared before the rebuild, because the empty panel picks its text by this
            // flag. After a failed job it stays true, so the panel remains blank instead of
            // claiming that there are no offers.
            m_loading = false;
            rebuild();
        },
        // The stage keeps its empty content, as while it loads.
        [](std::exception_ptr error) { ErrorLog::reportUncaught(error); });
}

void AvaAwardStage::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (m_award)
        column->addWidget(awardBox(*m_award));
    column->addWidget(offerPanel());
    // Takes up the spare height, so the box and the panel stay at the top when there are few
    // offers.
    column->addStretch(1);
    replaceStageContent(m_column, m_content, awardScrolling(content));
}

QWidget* AvaAwardStage::awardBox(const ZarnRow& award)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("award.box"));
    box->setAttribute(Qt::WA_StyledBackground);
    QColor edge = t.accent.toQColor();
    edge.setAlphaF(0.35);
    // The dot in the object name is escaped because a style sheet would otherwise read ".box" as a
    // class selector. Selecting by name also keeps the border off the labels inside the box.
    box->setStyleSheet(QStringLiteral("#award\\.box { background: %1; border: 1px solid rgba(%2, %3, %4, 0.35); "
                                      "border-radius: 12px; }")
                           .arg(css(t.accentSoft))
                           .arg(edge.red())
                           .arg(edge.green())
                           .arg(edge.blue()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(awardIcon(QStringLiteral("verified"), t.accent.toQColor(), box));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* line = AvaPageParts::roleLabel(AvaPageRules::awardLine(award), "title", 14, 800);
    line->setObjectName(QStringLiteral("award.box.line"));
    texts->addWidget(line);
    if (const std::optional<QString> reason = AvaPageRules::awardReason(award)) {
        QLabel* why = AvaPageParts::roleLabel(*reason, "muted", 11.5, 400);
        why->setObjectName(QStringLiteral("award.box.reason"));
        why->setWordWrap(true);
        texts->addWidget(why);
    }
    row->addLayout(texts, 1);
    QLabel* state = AvaPageParts::roleLabel(QStringLiteral("vergeben"), "muted", 12, 600);
    state->setObjectName(QStringLiteral("award.box.state"));
    row->addWidget(state);
    return box;
}

// Lists the offers in the order the repository returned them; nothing is sorted here.
QWidget* AvaAwardStage::offerPanel()
{
    QFrame* list = awardPanel(QStringLiteral("award.offers"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(0);
    if (m_offers.isEmpty()) {
        QLabel* none = AvaPageParts::roleLabel(m_loading ? QString() : QStringLiteral("Noch keine Angebote vorhanden."),
                                               "muted", 12.5, 400);
        none->setObjectName(QStringLiteral("award.offers.none"));
        none->setContentsMargins(16, 12, 16, 12);
        column->addWidget(none);
        return list;
    }
    const ZarnThemeTokens& t = zarn();
    const QString awardedId = m_award ? m_award->text(QStringLiteral("offer_id")) : QString();
    for (int i = 0; i < m_offers.size(); ++i) {
        const ZarnRow& offer = m_offers[i];
        const QString id = offer.text(QStringLiteral("id"));
        // The emptiness check matters when there is no award: an offer without an id would
        // otherwise equal the empty awarded id and be shown as awarded. With an award for "o2",
        // only offer "o2" gets the disabled button; the others can still be clicked.
        const bool awarded = !awardedId.isEmpty() && id == awardedId;
        const QString name = QStringLiteral("award.offer.") + id;
        QPushButton* button = ZarnForm::button(
            name + QStringLiteral(".button"), awarded ? QStringLiteral("Vergeben") : QStringLiteral("Vergabe erteilen"),
            QStringLiteral("filled"), awarded ? QStringLiteral("verified") : QStringLiteral("gavel"), list);
        button->setEnabled(!awarded);
        // The row is captured by value, since `offer` refers to an element of a list that the load
        // callback replaces.
        if (!awarded)
            connect(button, &QPushButton::clicked, this, [this, offer] { m_state.awardOffer(offer); });
        if (i > 0)
            column->addWidget(AvaPageParts::divider());
        // A missing discount is shown as zero percent, whereas a missing total is passed on as an
        // empty optional for the money formatter to handle.
        column->addWidget(
            awardEntry(name,
                       awardIcon(awarded ? QStringLiteral("verified") : QStringLiteral("business"),
                                 (awarded ? t.accent : t.textMuted).toQColor(), list),
                       offer.text(QStringLiteral("bidder_name")),
                       QStringLiteral("Nachlass ") +
                           ZarnFormat::percent(offer.optReal(QStringLiteral("discount_pct")).value_or(0.0), 2),
                       AvaPageRules::money(offer.optReal(QStringLiteral("offer_total"))), 800, button));
    }
    return list;
}

AvaContractsStage::AvaContractsStage(AvaPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("contracts-%1").arg(state.reloadCounter()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 20, 24, 20);
    rebuild();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &AvaContractsStage::rebuild);
    // The project id is copied while the lambda is created, so the job itself never reads the page
    // state.
    ZarnAsync::run(
        this,
        [projectId = state.project().id] {
            CostControllingRepository costs(ZarnDatabase::instance());
            Loaded loaded;
            loaded.contracts = costs.avaContracts(projectId);
            // One award query per tender, run in tender order; tenders without an award are
            // skipped, so the result can be shorter than the tender list.
            for (const ZarnRow& tender : costs.avaTenders(projectId)) {
                std::optional<ZarnRow> award = costs.avaAwardForTender(tender.text(QStringLiteral("id")));
                if (!award)
                    continue;
                // The award row gets its tender's title here because the tenders themselves are
                // not kept, and the open award's card shows that title as its second line.
                award->insert(QStringLiteral("tender_title"), tender.value(QStringLiteral("title")));
                loaded.awards.append(*award);
            }
            return loaded;
        },
        [this](Loaded loaded) {
            m_contracts = std::move(loaded.contracts);
            m_awards = std::move(loaded.awards);
            m_loading = false;
            rebuild();
        },
        [](std::exception_ptr error) { ErrorLog::reportUncaught(error); });
}

// Also runs before the load has ended; both lists are then empty, so the badge is made from no
// contracts and the heading for open awards is left out.
void AvaContractsStage::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // The title is cut with an ellipsis, so it takes the row's free width; the badge stands at the right.
    head->addWidget(AvaPageParts::stageTitle(QStringLiteral("Verträge & Aufträge")), 1);
    QWidget* badge = AvaPageParts::badge(AvaPageRules::contractsBadge(m_contracts));
    badge->setObjectName(QStringLiteral("contracts.badge"));
    head->addWidget(badge);
    column->addLayout(head);
    QLabel* note = AvaPageParts::roleLabel(
        QStringLiteral("Vergabe und Auftrag bleiben getrennte Kostenstände. Ein Auftrag übernimmt "
                       "die vergebenen ZARNOVA-Positionen unverändert."),
        "muted", 12.5, 400);
    note->setObjectName(QStringLiteral("contracts.note"));
    note->setWordWrap(true);
    column->addWidget(note);
    // Worked out anew from both lists on each rebuild, so no separate list of open awards has to
    // be kept in step.
    const ZarnRows open = AvaPageRules::awardsWithoutContract(m_awards, m_contracts);
    if (!open.isEmpty()) {
        QLabel* heading = AvaPageParts::roleLabel(QStringLiteral("Vergaben ohne Auftrag"), "title", 13.5, 700);
        heading->setObjectName(QStringLiteral("contracts.open"));
        column->addWidget(heading);
        for (const ZarnRow& award : open)
            column->addWidget(openAward(award));
    }
    column->addWidget(contractPanel());
    column->addStretch(1);
    replaceStageContent(m_column, m_content, awardScrolling(content));
}

QWidget* AvaContractsStage::openAward(const ZarnRow& award)
{
    const QString name = QStringLiteral("contracts.open.") + award.text(QStringLiteral("id"));
    QFrame* card = awardPanel(name + QStringLiteral(".card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    QPushButton* button = ZarnForm::button(name + QStringLiteral(".button"), QStringLiteral("Auftrag erstellen"),
                                           QStringLiteral("filled"), QStringLiteral("description"), card);
    // Copying the award is essential: the reference points into a list local to rebuild(), which
    // is gone by the time the button can be clicked.
    connect(button, &QPushButton::clicked, this, [this, award] { m_state.createContractFromAward(award); });
    column->addWidget(awardEntry(name, awardIcon(QStringLiteral("handshake"), zarn().accent.toQColor(), card),
                                 AvaPageRules::awardCode(award, QStringLiteral("id")) + QStringLiteral(" · ") +
                                     award.text(QStringLiteral("bidder_name")),
                                 award.text(QStringLiteral("tender_title")),
                                 AvaPageRules::money(award.optReal(QStringLiteral("total_amount"))), 800, button));
    return card;
}

QWidget* AvaContractsStage::contractPanel()
{
    QFrame* list = awardPanel(QStringLiteral("contracts.list"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(0);
    if (m_contracts.isEmpty()) {
        // Blank while loading, so the message about missing contracts appears only once a load has
        // really returned none.
        QLabel* none = AvaPageParts::roleLabel(
            m_loading ? QString() : QStringLiteral("Noch kein Auftrag/Vertrag vorhanden."), "muted", 12.5, 400);
        none->setObjectName(QStringLiteral("contracts.none"));
        none->setContentsMargins(16, 12, 16, 12);
        column->addWidget(none);
        return list;
    }
    for (int i = 0; i < m_contracts.size(); ++i) {
        const ZarnRow& contract = m_contracts[i];
        if (i > 0)
            column->addWidget(AvaPageParts::divider());
        // Contract rows are for display only: the null button makes the row end with its amount.
        column->addWidget(awardEntry(QStringLiteral("contracts.entry.") + contract.text(QStringLiteral("id")),
                                     awardIcon(QStringLiteral("description"), zarn().accent.toQColor(), list),
                                     AvaPageRules::contractTitle(contract), AvaPageRules::contractLine(contract),
                                     AvaPageRules::money(contract.optReal(QStringLiteral("total_amount"))), 900,
                                     nullptr));
    }
    return list;
}
