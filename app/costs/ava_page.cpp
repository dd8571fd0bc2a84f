/*
 * Lays out a navigation column beside the body of the current stage and keeps both in step with
 * AvaPageState. Clicks in the navigation call into the state; its changed signal comes back to
 * onChanged, which marks the navigation, reloads the tender entries or replaces the body according
 * to the flags. Tenders arrive through callbacks, so late answers are sorted out by a load number
 * for the navigation and by a QPointer for the body. The state may outlive the page, so the
 * destructor takes the page's host out of it.
 */
#include "costs/ava_page.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "costs/ava_award_stage.h"
#include "costs/ava_execution_stage.h"
#include "costs/ava_library_stage.h"
#include "costs/ava_lv_list_stage.h"
#include "costs/ava_offer_check_view.h"
#include "costs/ava_offers_stage.h"
#include "costs/ava_page_host.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_price_comparison_stage.h"
#include "costs/ava_tendering_stage.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A group heading: a folder icon and the name in small, bold, spaced, muted capitals.
QWidget* groupHeading(const QString& name, int index)
{
    auto* heading = new QWidget;
    heading->setObjectName(QStringLiteral("ava.group.") + QString::number(index));
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(10, index == 0 ? 6 : 16, 8, 4);
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("folder"), 14, zarn().textMuted.toQColor(), heading->devicePixelRatioF()));
    row->addWidget(icon);
    auto* label = new QLabel(name.toUpper());
    label->setObjectName(QStringLiteral("ava.group.label"));
    label->setProperty("avaRole", QStringLiteral("group"));
    QFont font = zarnFont(11, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    row->addWidget(label, 1);
    return heading;
}

} // namespace

namespace {

// The offer check's and the award's content for the tender of a picker stage; null for the other stages.
QWidget* checkAndAwardContent(AvaPageState& state, int stage, const QString& tenderId)
{
    if (stage == AvaPageRules::offerCheckStage)
        return new AvaOfferCheckView(state, tenderId);
    if (stage == AvaPageRules::awardStage)
        return new AvaAwardStage(state, tenderId);
    return nullptr;
}

} // namespace

AvaPage::AvaPage(std::shared_ptr<AvaPageState> state, std::unique_ptr<AvaPageHost> host, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("ava.page"));
    // The state is given a plain pointer while the page owns the host, so the destructor has to
    // withdraw it.
    m_state->setHost(m_host.get());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildNavigation());
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("ava.divider"));
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setFixedWidth(1);
    row->addWidget(divider);
    m_bodyRoom = ZarnPageScaffold::contentRoom(QStringLiteral("ava.body"));
    row->addWidget(m_bodyRoom, 1);

    // Connected before start(), so changes it signals already reach onChanged. The navigation and
    // the body room have to exist by then, as the handlers use them.
    connect(m_state.get(), &AvaPageState::changed, this, &AvaPage::onChanged);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &AvaPage::restyle);
    restyle();
    markNavigation();
    rebuildBody();
    reloadNavTenders();
    m_state->start();
}

AvaPage::~AvaPage()
{
    // Another page may have taken over the shared state and set its own host in the meantime; only
    // this page's own host is withdrawn.
    if (m_state->host() == m_host.get())
        m_state->setHost(nullptr);
}

QWidget* AvaPage::buildNavigation()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ava.navigation"));
    scroll->setFixedWidth(AvaPageParts::navigationWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("ava.nav"));
    auto* nav = new QVBoxLayout(column);
    nav->setContentsMargins(12, 18, 12, 16);
    nav->setSpacing(2);
    auto* heading = new QLabel(QStringLiteral("AVA"));
    heading->setObjectName(QStringLiteral("ava.heading"));
    heading->setProperty("avaRole", QStringLiteral("title"));
    heading->setFont(zarnFont(18, 800));
    heading->setContentsMargins(10, 0, 0, 6);
    nav->addWidget(heading);

    const QList<AvaPageRules::Stage>& stages = AvaPageRules::stages();
    const QStringList& groups = AvaPageRules::groups();
    for (int g = 0; g < groups.size(); ++g) {
        nav->addWidget(groupHeading(groups[g], g));
        for (const AvaPageRules::Stage& stage : stages) {
            if (stage.group != groups[g])
                continue;
            auto* entry = new AvaNavRow(stage.icon, stage.title, 0, false);
            entry->setObjectName(QStringLiteral("ava.nav.") + QString::number(stage.index));
            connect(entry, &QAbstractButton::clicked, this, [this, index = stage.index] { m_state->tapStage(index); });
            // markNavigation compares the position in m_stageRows with the stage number, so
            // walking the groups has to yield the stages in the order of their index.
            m_stageRows.append(entry);
            nav->addWidget(entry);
            if (stage.index == AvaPageRules::lvStage) {
                m_navTenders = new QWidget;
                m_navTenders->setObjectName(QStringLiteral("ava.nav.lv"));
                m_navTenderList = new QVBoxLayout(m_navTenders);
                m_navTenderList->setContentsMargins(0, 0, 0, 0);
                m_navTenderList->setSpacing(1);
                nav->addWidget(m_navTenders);
            }
        }
    }
    nav->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

void AvaPage::reloadNavTenders()
{
    // Each call takes a new number and only the newest may fill the list: if load 1 answers after
    // load 2 has begun, 1 differs from m_navLoad and its rows are dropped, and the same goes for
    // its error.
    const int load = ++m_navLoad;
    m_state->tenders(
        m_navTenders,
        [this, load](ZarnRows tenders) {
            if (load == m_navLoad)
                showNavTenders(tenders);
        },
        // A failed load shows no entries; the stages stay usable.
        [this, load](std::exception_ptr) {
            if (load == m_navLoad)
                showNavTenders({});
        });
}

void AvaPage::showNavTenders(const ZarnRows& tenders)
{
    // Deletion waits for the event loop, so an entry that is still handling its click is not
    // destroyed under it.
    for (AvaNavRow* row : std::as_const(m_tenderRows))
        row->deleteLater();
    m_tenderRows.clear();
    for (const ZarnRow& tender : tenders) {
        const QString id = tender.text(QStringLiteral("id"));
        // m_tenderRows holds one widget per id. A second entry under the same id would push the
        // first out of the hash, and that one would then no longer be marked or removed.
        if (m_tenderRows.contains(id))
            continue;
        auto* entry = new AvaNavRow(QStringLiteral("description"), AvaPageRules::navTenderLabel(tender), 18, true);
        entry->setObjectName(QStringLiteral("ava.nav.lv.") + id);
        connect(entry, &QAbstractButton::clicked, this, [this, tender] { m_state->tapNavTender(tender); });
        m_navTenderList->addWidget(entry);
        m_tenderRows.insert(id, entry);
    }
    markNavigation();
}

// Within the LV stage, the mark sits on the stage row or on a tender, not on both. With tender "a"
// open, the stage row is unchecked and row "a" checked; with none open, the stage row is checked.
// If the open tender has no entry, for example after a failed load, nothing is marked.
void AvaPage::markNavigation()
{
    const int stage = m_state->stage();
    const std::optional<ZarnRow>& open = m_state->openTender();
    for (int i = 0; i < m_stageRows.size(); ++i)
        m_stageRows[i]->setChecked(stage == i && (i != AvaPageRules::lvStage || !open));
    const QString openId = open ? open->text(QStringLiteral("id")) : QString();
    // Testing open as well keeps a tender with an empty id from matching the empty openId when
    // none is open.
    for (auto it = m_tenderRows.cbegin(); it != m_tenderRows.cend(); ++it)
        it.value()->setChecked(stage == AvaPageRules::lvStage && open && it.key() == openId);
}

// One signal can carry several flags, so the parts are tested one after the other. The navigation
// comes first because an execution stage that handles the change itself ends the method early.
// Other flags leave the body standing.
void AvaPage::onChanged(AvaChanges changes)
{
    if (changes & (AvaChanges(AvaChange::stage) | AvaChange::openLv))
        markNavigation();
    if (changes & AvaChange::reload)
        reloadNavTenders();
    if (reloadExecutionStage(changes))
        return;
    if (changes & (AvaChanges(AvaChange::stage) | AvaChange::openLv | AvaChange::openLibrary | AvaChange::reload))
        rebuildBody();
}

void AvaPage::rebuildBody()
{
    m_body = makeBody();
    ZarnPageScaffold::replaceContent(m_bodyRoom, m_body);
}

QWidget* AvaPage::makeBody()
{
    const int stage = m_state->stage();
    if (stage == AvaPageRules::contractsStage) {
        QWidget* contracts = new AvaContractsStage(*m_state);
        contracts->setProperty("avaStage", stage);
        return contracts;
    }
    if (QWidget* execution = executionStage(stage))
        return execution;
    // The stage number is used as an index here, so it has to lie within stages(). The picker flag
    // is tested before the single stages, and a stage without a view of its own gets the
    // placeholder.
    const AvaPageRules::Stage& entry = AvaPageRules::stages()[stage];
    QWidget* body = entry.picker                          ? pickerStage(stage)
                    : stage == AvaPageRules::lvStage      ? makeAvaLvStage(*m_state)
                    : stage == AvaPageRules::libraryStage ? new AvaLibraryStage(*m_state)
                                                          : AvaPageParts::placeholder(entry.title, entry.icon);
    body->setProperty("avaStage", stage);
    return body;
}

QWidget* AvaPage::pickerStage(int stage)
{
    const AvaPageRules::Stage& entry = AvaPageRules::stages()[stage];
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ava.stage"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    // The body is returned empty and filled when the tenders arrive. The guard covers column too,
    // since the layout dies with the body when the user moves to another stage before the answer.
    const QPointer<QWidget> guard(body);
    m_state->tenders(body, [this, guard, column, entry](ZarnRows tenders) {
        if (!guard)
            return;
        if (tenders.isEmpty()) {
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(
                AvaPageParts::stageEmpty(entry.title, QStringLiteral("Lege zuerst ein Leistungsverzeichnis an.")));
            return;
        }
        auto* top = new QHBoxLayout;
        top->setSpacing(16);
        top->addWidget(AvaPageParts::stageTitle(entry.title), 1);
        // Worked out from the loaded tenders and the stored id; the picker and the content below
        // use this value and not the stored id.
        const QString chosen = AvaPageRules::stageTenderValue(tenders, m_state->stageTenderId());
        top->addWidget(AvaPageParts::stageTenderPicker(tenders, chosen, [this, chosen](const QString& id) {
            if (id != chosen)
                m_state->chooseStageTender(id);
        }));
        column->addLayout(top);
        if (QWidget* own = checkAndAwardContent(*m_state, entry.index, chosen)) {
            own->setProperty("avaTender", chosen);
            column->addWidget(own, 1);
            return;
        }
        // The offers stage also gets the header row, because its buttons go beside the title and
        // the picker.
        QWidget* content = entry.index == AvaPageRules::tenderingStage ? tenderingView(chosen)
                           : entry.index == AvaPageRules::offersStage  ? offersView(top, tenders, chosen)
                           : entry.index == AvaPageRules::priceComparisonStage
                               ? new AvaPriceComparisonStage(*m_state, chosen)
                               : AvaPageParts::placeholder(entry.title, entry.icon);
        content->setProperty("avaTender", chosen);
        column->addWidget(content, 1);
    });
    return body;
}

// The callback lets the tendering view send the user on to the offers stage by the same path as a
// navigation click.
QWidget* AvaPage::tenderingView(const QString& tenderId)
{
    auto* view =
        new AvaTenderingView(*m_state, tenderId, nullptr, [this] { m_state->tapStage(AvaPageRules::offersStage); });
    view->setObjectName(QStringLiteral("tendering-%1-%2").arg(tenderId).arg(m_state->reloadCounter()));
    return view;
}

QWidget* AvaPage::offersView(QHBoxLayout* header, const ZarnRows& tenders, const QString& tenderId)
{
    auto* view = new AvaOffersStage(*m_state, tenders, tenderId);
    header->addWidget(view->headerButtons());
    return view;
}

void AvaPage::restyle()
{
    setStyleSheet(AvaPageParts::styleSheet());
    update();
}

QWidget* AvaPage::executionStage(int stage)
{
    const std::optional<AvaPageRules::ExecutionKind> kind = AvaPageRules::executionKindOfStage(stage);
    if (!kind)
        return nullptr;
    auto* view = new AvaExecutionStage(*m_state, *kind);
    view->setProperty("avaStage", stage);
    return view;
}

// True means the change is dealt with and no rebuild follows. With an execution stage shown,
// reload alone refreshes it in place, while reload together with stage gives false and the body is
// built anew. A change with none of the tested flags also returns true and leaves the view as it
// is.
bool AvaPage::reloadExecutionStage(AvaChanges changes)
{
    if (changes & (AvaChanges(AvaChange::stage) | AvaChange::openLv | AvaChange::openLibrary))
        return false;
    auto* stage = qobject_cast<AvaExecutionStage*>(m_body.data());
    if (!stage)
        return false;
    // The list is updated by id, so its scroll position and selection stay.
    if (changes & AvaChange::reload)
        stage->reload();
    return true;
}
