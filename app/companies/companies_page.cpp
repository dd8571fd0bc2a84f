/*
 * Shows participants, address book and trades as three tables under a common header, drawn from a
 * CompaniesPageState that outlives the page. Input by the user goes into that state; the page
 * redraws from it in changed() and searched() and keeps no records besides the rows of its tables.
 * Participants, companies and trades are views 0, 1 and 2 throughout, in the chips, the arrays and
 * the stack. Dialogs answer later, so their callbacks hold a QPointer to the page and test it
 * before they touch the state.
 */
#include "companies/companies_page.h"

#include "companies/companies_dialogs.h"
#include "companies/companies_table.h"
#include "core/companies/companies_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString participantsEmpty =
    QStringLiteral("Noch keine Firmen in diesem Projekt.\n„Firma zum Projekt“ fügt eine Firma hinzu, „Aus "
                   "Projektdaten übernehmen“ holt Firmen aus AVA, Aufgaben, Mängeln und RFIs.");
const QString companiesEmpty = QStringLiteral("Das Adressbuch ist leer. „Neue Firma“ legt eine Firma an.");

// The chips are checkable but form no exclusive group; CompaniesHeader::setView keeps exactly one
// of them checked.
QPushButton* chip(const QString& label, const QString& icon, int index, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QStringLiteral("companies.view.%1").arg(index));
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ZarnIcons::icon(icon, 16, t.text.toQColor()));
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 12px; border: 1px solid %1; border-radius: 8px; "
                                         "background: %2; color: %3; } "
                                         "QPushButton:checked { background: %4; border-color: %5; }")
                              .arg(css(t.border), css(t.surface), css(t.text), css(t.accentSoft), css(t.accent)));
    return button;
}

// Replaces the widget's layout by `next`, holding the same child widgets.
void relayout(QWidget* box, QLayout* next, const QList<QWidget*>& items)
{
    // A widget accepts a new layout only when it has none, so the old one has to go first.
    // Deleting a layout leaves the widgets it arranged alive, as they belong to the box.
    delete box->layout();
    next->setContentsMargins(0, 0, 0, 0);
    for (QWidget* item : items)
        next->addWidget(item);
    box->setLayout(next);
}

// Turns the chips and the action buttons, kept in different containers, into the one list type
// that relayout takes.
template <class Buttons> QList<QWidget*> widgetsOf(const Buttons& buttons)
{
    QList<QWidget*> widgets;
    for (QPushButton* button : buttons)
        widgets.append(button);
    return widgets;
}

CompaniesTableRow participantRow(const ProjectCompany& participant)
{
    const QString trade = CompaniesRules::tradeText(participant.trade);
    // The cells have to stand in the order of the columns in buildView; the same holds for
    // companyRow and tradeRow. A participant with 3 open issues shows "3", one with none shows an
    // empty cell instead of a zero.
    return {participant.id,
            {{trade, false, !participant.trade},
             {participant.company.name, true, false},
             {label(participant.role), false, false},
             {participant.openIssues > 0 ? QString::number(participant.openIssues) : QString(),
              participant.openIssues > 0, false},
             {participant.contactName, false, false},
             {CompaniesRules::contactText(participant), false, true}}};
}

CompaniesTableRow companyRow(const Company& company)
{
    return {company.id,
            {{company.name, true, false},
             {company.shortName, false, false},
             {company.phone, false, false},
             {company.email, false, false},
             {company.address, false, true}}};
}

CompaniesTableRow tradeRow(const Trade& trade)
{
    return {trade.id,
            {{trade.code, false, true},
             {trade.name, true, false},
             {trade.groupName, false, false},
             {CompaniesRules::origin(trade), false, true}}};
}

// The pointer leads into the given list and is valid only until that list changes. Null means that
// the id is not, or no longer, in it.
template <class T> const T* byId(const QList<T>& list, const QString& id)
{
    for (const T& item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

// ---- header ---------------------------------------------------------------------

CompaniesHeader::CompaniesHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("companies.header"));
    const ZarnThemeTokens& t = zarn();

    m_identity = new QWidget(this);
    auto* identity = new QHBoxLayout(m_identity);
    identity->setContentsMargins(0, 0, 0, 0);
    identity->setSpacing(12);
    auto* badge = new QLabel(m_identity);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ZarnIcons::pixmap(QStringLiteral("business"), 22, t.accent.toQColor(), devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(t.accentSoft)));
    identity->addWidget(badge, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Firmen & Gewerke"), m_identity);
    title->setObjectName(QStringLiteral("companies.title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 900;").arg(css(t.text)));
    titles->addWidget(title);
    m_figures = new QLabel(m_identity);
    m_figures->setObjectName(QStringLiteral("companies.figures"));
    m_figures->setWordWrap(true);
    m_figures->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(css(t.textMuted)));
    // Room for two lines, so a long project name never pushes into the title.
    m_figures->setFixedHeight(2 * QFontMetrics(zarnFont(11.5)).lineSpacing() + 2);
    m_figures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text may be cut off but never asks for width, so long figures cannot push the header
    // wider than the window.
    m_figures->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titles->addWidget(m_figures);
    identity->addLayout(titles, 1);

    m_actionBox = new QWidget(this);
    m_chipBox = new QWidget(this);
    const std::array<std::pair<QString, QString>, 3> chips{{{QStringLiteral("Projektbeteiligte"), "groups"},
                                                            {QStringLiteral("Adressbuch"), "contacts"},
                                                            {QStringLiteral("Gewerke"), "handyman"}}};
    // The position of a chip is the number of its view, so the order of `chips` must match the
    // view numbers of the page state.
    for (int i = 0; i < 3; ++i) {
        m_chips[size_t(i)] = chip(chips[size_t(i)].first, chips[size_t(i)].second, i, m_chipBox);
        // A click first flips the check of the button itself. setView then sets all three anew, so
        // a click on the chip already active leaves it checked.
        connect(m_chips[size_t(i)], &QPushButton::clicked, this, [this, i] {
            setView(i);
            emit viewChosen(i);
        });
    }

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("companies.search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 4px 6px; "
                                           "background: %2; color: %3; }")
                                .arg(css(t.border), css(t.surface), css(t.text)));
    connect(m_search, &QLineEdit::textChanged, this, &CompaniesHeader::searchEdited);
    // Has to come last: it fills the action box and ends in arrange(), which needs the identity,
    // both boxes and the search field.
    setView(0);
}

void CompaniesHeader::setFigures(const QString& text)
{
    m_figures->setText(text);
}

// Checks the matching chip and builds the actions of the view anew. It emits nothing, so the page
// can call it to follow the state without starting a loop; viewChosen comes from a click on a chip
// only.
void CompaniesHeader::setView(int view)
{
    m_view = view;
    for (int i = 0; i < 3; ++i)
        m_chips[size_t(i)]->setChecked(i == view);
    // The buttons are deleted at once and not deferred, so setView must not be called from within
    // the press of one of them.
    qDeleteAll(m_actions);
    m_actions.clear();
    const auto add = [this](const QString& key, const QString& text, const QString& kind, const QString& icon) {
        // The key is also what actionPressed reports. "companies.add" occurs in all three views,
        // and the page tells by its view what is to be added.
        QPushButton* button = ZarnForm::button(key, text, kind, icon, m_actionBox);
        connect(button, &QPushButton::clicked, this, [this, key] { emit actionPressed(key); });
        m_actions.append(button);
    };
    if (view == 0) {
        add(QStringLiteral("companies.import"), QStringLiteral("Aus Projektdaten übernehmen"),
            QStringLiteral("outlined"), QStringLiteral("input"));
        add(QStringLiteral("companies.fromPlans"), QStringLiteral("Aus Planköpfen vorschlagen"),
            QStringLiteral("outlined"), QStringLiteral("document_scanner"));
        add(QStringLiteral("companies.add"), QStringLiteral("Firma zum Projekt"), QStringLiteral("filled"),
            QStringLiteral("add"));
    } else {
        add(QStringLiteral("companies.add"), view == 1 ? QStringLiteral("Neue Firma") : QStringLiteral("Neues Gewerk"),
            QStringLiteral("filled"), QStringLiteral("add"));
    }
    // Forces arrange() to run even if the width class has not changed. Otherwise the new buttons
    // would belong to no layout.
    m_arranged = false;
    // While the header is being built the width is not final; resizeEvent corrects the arrangement
    // later.
    arrange(width() >= CompaniesRules::wideHeaderFrom);
}

void CompaniesHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= CompaniesRules::wideHeaderFrom);
}

// Lays out the header in one of two forms: side by side in two rows, or everything stacked with
// wrapping buttons. The widgets stay the same in both, only the layouts around them are replaced.
void CompaniesHeader::arrange(bool wide)
{
    // Dragging the window edge brings a stream of resize events. Only one that crosses
    // wideHeaderFrom leads to a rebuild.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // Deletes the nested rows too, but no widgets. It has to happen before the new column is
    // created, as a widget with a layout refuses a second one.
    delete layout();
    const QList<QWidget*> chips = widgetsOf(m_chips);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (wide) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        relayout(m_actionBox, actions, widgetsOf(m_actions));
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(6);
        relayout(m_chipBox, chipRow, chips);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(m_identity, 1);
        top->addWidget(m_actionBox, 0, Qt::AlignVCenter);
        column->addLayout(top);
        column->addSpacing(12);
        auto* second = new QHBoxLayout;
        second->setSpacing(0);
        second->addWidget(m_chipBox);
        second->addStretch(1);
        // Fixes the minimum and the maximum width at once, which is why the narrow form has to
        // reset both.
        m_search->setFixedWidth(260);
        second->addWidget(m_search);
        column->addLayout(second);
    } else {
        relayout(m_actionBox, new ZarnFlowLayout(8, Qt::AlignLeft), widgetsOf(m_actions));
        relayout(m_chipBox, new ZarnFlowLayout(6, Qt::AlignLeft), chips);
        column->addWidget(m_identity);
        column->addSpacing(10);
        column->addWidget(m_actionBox);
        column->addSpacing(12);
        column->addWidget(m_chipBox);
        column->addSpacing(8);
        // Undoes the fixed 260 pixels of the wide form; with either limit left standing, the field
        // could not follow the width of the column.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(m_search);
    }
    // Widgets created after their parent became visible start out hidden. This concerns the
    // actions, which setView makes anew; before the header is first shown the call does no harm.
    for (QPushButton* button : std::as_const(m_actions))
        button->show();
}

// ---- page -----------------------------------------------------------------------

CompaniesPage::CompaniesPage(CompaniesPageState& state, CompaniesPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_state(state), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("companies.page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    m_header = new CompaniesHeader(this);
    // Search text and view are restored before the signals are connected, so they do not go back
    // to the state as if the user had entered them.
    m_header->searchField()->setText(m_state.search());
    m_header->setView(m_state.view());
    column->addWidget(m_header);
    connect(m_header, &CompaniesHeader::viewChosen, this, [this](int view) { m_state.setView(view); });
    connect(m_header, &CompaniesHeader::searchEdited, this, [this](const QString& text) { m_state.setSearch(text); });
    // The two special keys exist in the participants view only. What remains is "companies.add",
    // whose meaning depends on the view the state has at that moment.
    connect(m_header, &CompaniesHeader::actionPressed, this, [this](const QString& key) {
        const int view = m_state.view();
        if (key == QLatin1String("companies.import"))
            m_state.importFromProjectData();
        else if (key == QLatin1String("companies.fromPlans"))
            m_state.suggestFromPlans();
        else if (view == CompaniesPageState::participantsView)
            addParticipant();
        else if (view == CompaniesPageState::companiesView)
            newCompany();
        else
            newTrade();
    });

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("companies.body"));
    // The skeleton takes index 0 of the body and the views follow as 1 to 3. changed() depends on
    // this when it adds 1 to the view.
    auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}, m_body);
    skeleton->setObjectName(QStringLiteral("companies.loading"));
    skeleton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_body->addWidget(skeleton);
    for (int view = 0; view < 3; ++view)
        m_body->addWidget(buildView(view));
    column->addWidget(m_body, 1);

    // The order matters: attached first, the page can be reached by the state; changed() then
    // shows what the state still holds from earlier; start() comes last, because anything it
    // reports needs a page that is complete.
    m_state.attach(this);
    changed();
    m_state.start(m_inputs.project, m_inputs.plans);
}

CompaniesPage::~CompaniesPage()
{
    // The state lives on after the page and would otherwise keep calling a destroyed object.
    m_state.detach(this);
}

// Builds one view as a stack of its own: the label for an empty list at index 0, the table at
// index 1. refill() and emptyText() count on these positions. The parts are stored under the view
// number, so each view must be built exactly once.
QWidget* CompaniesPage::buildView(int view)
{
    // Shared by all pages and created at the first call. The inner lists must stay in step with
    // the cells that participantRow, companyRow and tradeRow produce.
    static const std::array<QList<std::pair<QString, int>>, 3> columns{{{{QStringLiteral("Gewerk"), 3},
                                                                         {QStringLiteral("Firma"), 4},
                                                                         {QStringLiteral("Rolle"), 2},
                                                                         {QStringLiteral("Offen"), 1},
                                                                         {QStringLiteral("Ansprechpartner"), 3},
                                                                         {QStringLiteral("Kontakt"), 4}},
                                                                        {{QStringLiteral("Firma"), 4},
                                                                         {QStringLiteral("Kurzname"), 2},
                                                                         {QStringLiteral("Telefon"), 2},
                                                                         {QStringLiteral("E-Mail"), 3},
                                                                         {QStringLiteral("Adresse"), 4}},
                                                                        {{QStringLiteral("Code"), 2},
                                                                         {QStringLiteral("Gewerk"), 5},
                                                                         {QStringLiteral("Gruppe"), 3},
                                                                         {QStringLiteral("Herkunft"), 2}}}};
    static const std::array<QString, 3> deleteTips{QStringLiteral("Aus Projekt entfernen"),
                                                   QStringLiteral("Aus Adressbuch löschen"),
                                                   QStringLiteral("Gewerk ausblenden")};
    auto* stack = new QStackedWidget(m_body);
    stack->setObjectName(QStringLiteral("companies.view%1").arg(view));
    auto* empty = new QLabel(stack);
    empty->setObjectName(QStringLiteral("companies.empty"));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty->setWordWrap(true);
    empty->setMargin(32);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    stack->addWidget(empty);
    auto* model = new CompaniesTableModel(columns[size_t(view)], deleteTips[size_t(view)], stack);
    auto* table = new CompaniesTable(model, stack);
    table->setObjectName(QStringLiteral("companies.table%1").arg(view));
    stack->addWidget(table);
    // The view number is bound to the connection, so an id is looked up in the list its table
    // shows, whichever view the state has by then.
    connect(table, &CompaniesTable::editRequested, this, [this, view](const QString& id) { edit(view, id); });
    connect(table, &CompaniesTable::deleteRequested, this, [this, view](const QString& id) { remove(view, id); });
    m_views[size_t(view)] = stack;
    m_tables[size_t(view)] = table;
    m_models[size_t(view)] = model;
    m_empty[size_t(view)] = empty;
    return stack;
}

// Goes by what the stack shows and not by the label: an empty string means that the table is in
// front.
QString CompaniesPage::emptyText(int view) const
{
    QStackedWidget* stack = m_views[size_t(view)];
    return stack->currentIndex() == 0 ? m_empty[size_t(view)]->text() : QString();
}

void CompaniesPage::refill(int view)
{
    // Rows straight from the loaded lists: a keystroke over thousands of firms copies no record.
    const QList<qsizetype> shown = m_state.shownIndexes(view);
    // `shown` holds positions in the full lists, so the state must not change them until the rows
    // are built. With hits at 2 and 5 the table gets two rows, made from records 2 and 5.
    std::vector<CompaniesTableRow> rows;
    rows.reserve(size_t(shown.size()));
    // Filled only if the list as a whole is empty. A search without hits in a list of 40 firms
    // leaves it blank, so the table appears without rows instead of claiming that there are no
    // firms. Trades have no such text and always show their table.
    QString empty;
    if (view == CompaniesPageState::participantsView) {
        if (m_state.participants().isEmpty())
            empty = participantsEmpty;
        for (const qsizetype i : shown)
            rows.push_back(participantRow(m_state.participants()[i]));
    } else if (view == CompaniesPageState::companiesView) {
        if (m_state.companies().isEmpty())
            empty = companiesEmpty;
        for (const qsizetype i : shown)
            rows.push_back(companyRow(m_state.companies()[i]));
    } else {
        for (const qsizetype i : shown)
            rows.push_back(tradeRow(m_state.trades()[i]));
    }
    m_models[size_t(view)]->setRows(std::move(rows));
    m_empty[size_t(view)]->setText(empty);
    m_views[size_t(view)]->setCurrentIndex(empty.isEmpty() ? 1 : 0);
}

// Brings the whole page into line with the state: figures, view, then either the skeleton or the
// rows.
void CompaniesPage::changed()
{
    m_header->setFigures(m_state.figures());
    // Only on a real difference, because setView rebuilds the action buttons.
    if (m_header->view() != m_state.view())
        m_header->setView(m_state.view());
    if (m_state.loading()) {
        m_body->setCurrentIndex(0);
        return;
    }
    // Only the visible view is refilled; the other two keep their former rows until they are
    // shown.
    refill(m_state.view());
    m_body->setCurrentIndex(m_state.view() + 1);
}

// The short way after a change of the search: only the rows are renewed, header and stack stay as
// they are. While loading the skeleton is in front, and changed() fills the table afterwards with
// the search then in force.
void CompaniesPage::searched()
{
    if (!m_state.loading())
        refill(m_state.view());
}

void CompaniesPage::notice(const QString& text)
{
    if (m_inputs.notice)
        m_inputs.notice(text);
}

// Without a failure callback the text goes out as an ordinary notice, and without that one either
// it is dropped.
void CompaniesPage::failure(const QString& text)
{
    if (m_inputs.failure)
        m_inputs.failure(text);
    else
        notice(text);
}

// The page's dialogs go with it (another project, a theme switch).
QWidget* CompaniesPage::dialogParent() const
{
    // The cast is needed because this method is const while a dialog wants a parent it may modify.
    return const_cast<CompaniesPage*>(this);
}

// The table supplies just an id, so the record is looked up afresh. If the state has lost it since
// the table was drawn, nothing opens. For a trade, editing means renaming.
void CompaniesPage::edit(int view, const QString& id)
{
    if (view == CompaniesPageState::participantsView) {
        if (const ProjectCompany* participant = byId(m_state.participants(), id))
            editParticipant(*participant);
    } else if (view == CompaniesPageState::companiesView) {
        if (const Company* company = byId(m_state.companies(), id))
            editCompany(*company);
    } else if (const Trade* trade = byId(m_state.trades(), id)) {
        renameTrade(*trade);
    }
}

// Passes the id on without a question to the user at this point. The table changes only when the
// state reports back.
void CompaniesPage::remove(int view, const QString& id)
{
    if (view == CompaniesPageState::participantsView)
        m_state.removeParticipant(id);
    else if (view == CompaniesPageState::companiesView)
        m_state.deleteCompany(id);
    else
        m_state.deleteTrade(id);
}

// Runs in two steps: the first dialog asks for the name, then the state creates the company and
// calls back with the finished record, which opens in the edit dialog.
void CompaniesPage::newCompany()
{
    QPointer<CompaniesPage> self(this);
    CompaniesDialogs::askName(dialogParent(), QStringLiteral("Neue Firma"), QStringLiteral("Firmenname"), QString(),
                              [self](std::optional<QString> name) {
                                  if (!self || !name)
                                      return;
                                  // `handled` tells the state that the record has been dealt with.
                                  // It is called here if the page has gone, and otherwise by
                                  // editCompany when its dialog closes, so that the state is not
                                  // left waiting.
                                  self->m_state.newCompany(
                                      *name, [self](const Company& company, std::function<void()> handled) {
                                          if (self)
                                              self->editCompany(company, std::move(handled));
                                          else
                                              handled();
                                      });
                              });
}

// Serves both a new company and one chosen in the table. `company` need not outlive the call, as
// the dialog works on a copy.
void CompaniesPage::editCompany(const Company& company, std::function<void()> handled)
{
    QPointer<CompaniesPage> self(this);
    CompaniesDialogs::editCompany(dialogParent(), company,
                                  [self, handled = std::move(handled)](std::optional<Company> edited) {
                                      if (self && edited)
                                          self->m_state.saveCompany(*edited);
                                      // Called after a cancel as well, and after saving, so the
                                      // edited record is with the state first. It is empty when
                                      // the call comes from edit().
                                      if (handled)
                                          handled();
                                  });
}

void CompaniesPage::newTrade()
{
    QPointer<CompaniesPage> self(this);
    CompaniesDialogs::askName(dialogParent(), QStringLiteral("Neues Gewerk"), QStringLiteral("Bezeichnung"), QString(),
                              [self](std::optional<QString> name) {
                                  // A blank name arrives as none, the same as a cancel, so no
                                  // trade without a name is added from here.
                                  if (self && name)
                                      self->m_state.addTrade(*name);
                              });
}

void CompaniesPage::renameTrade(const Trade& trade)
{
    QPointer<CompaniesPage> self(this);
    // The id is copied into the callback, because `trade` refers into the list of the state, which
    // may be replaced while the dialog is open. Confirming without a change still sends the old
    // name to the state.
    CompaniesDialogs::askName(dialogParent(), QStringLiteral("Gewerk umbenennen"), QStringLiteral("Bezeichnung"),
                              trade.name, [self, id = trade.id](std::optional<QString> name) {
                                  if (self && name)
                                      self->m_state.renameTrade(id, *name);
                              });
}

void CompaniesPage::editParticipant(const ProjectCompany& participant)
{
    QPointer<CompaniesPage> self(this);
    // As in renameTrade, only a copy of the id is kept for the answer. The dialog gets the trades
    // as they are at opening; later changes do not reach it.
    CompaniesDialogs::editParticipant(
        dialogParent(), participant, m_state.trades(),
        [self, id = participant.id](std::optional<CompaniesDialogs::ParticipantValues> values) {
            // The arguments are in a different order than the fields of ParticipantValues: notes
            // follow the contact name, and the e-mail comes before the phone. Four of them are
            // strings, so the compiler would not notice a swap.
            if (self && values)
                self->m_state.updateParticipant(id, values->contactName, values->notes, values->role, values->tradeId,
                                                values->contactEmail, values->contactPhone);
        });
}

void CompaniesPage::addParticipant()
{
    QPointer<CompaniesPage> self(this);
    // The names are a snapshot of the address book at opening. They only feed the suggestions; the
    // state receives the text the user settled on.
    CompaniesDialogs::addParticipant(dialogParent(), CompaniesRules::namesOf(m_state.companies()), m_state.trades(),
                                     [self](std::optional<CompaniesDialogs::NewParticipant> added) {
                                         if (self && added)
                                             self->m_state.addParticipant(added->name, added->role, added->tradeId);
                                     });
}

void CompaniesPage::openReadProgress(std::shared_ptr<CompaniesPlanRun> run)
{
    // The window deletes itself on closing, so m_progress has to become null by itself for the
    // tests in the next two methods to hold.
    m_progress = new CompaniesReadProgress(dialogParent(), std::move(run));
    m_progress->open();
}

void CompaniesPage::readProgressed(const CompaniesPlanRun& run)
{
    if (m_progress)
        m_progress->progressed(run.done, run.total);
}

void CompaniesPage::closeReadProgress()
{
    // done() is the way to close it, since CompaniesReadProgress overrides reject() with an empty
    // body. It also triggers finished(), which sets progressClosed in the run.
    if (m_progress)
        m_progress->done(QDialog::Accepted);
}

void CompaniesPage::chooseCandidates(std::shared_ptr<CompaniesPlanRun> run, std::function<void()> apply)
{
    // The dialog shares the run with the state, so ticks and roles are already in it when `apply`
    // is called without arguments.
    CompaniesDialogs::chooseCandidates(dialogParent(), std::move(run), std::move(apply));
}
