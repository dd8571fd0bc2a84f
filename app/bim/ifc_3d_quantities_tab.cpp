/*
 * Builds the tab that sums quantities over the elements selected in the viewer and links them to
 * positions of a bill of quantities. User input goes to the shared page state, and the state's
 * changed signal runs refresh(), which writes the state back into the widgets. Database work runs
 * through ZarnAsync: a worker lambda gets copies of ids and inputs, and a second lambda takes the
 * result into the state. Assigning, removing and applying each end in loadPositions(), so the list
 * is read again before the success message is shown. The state can outlive the tab, so those
 * callbacks hold weak pointers and copies and never the tab itself.
 */
#include "bim/ifc_3d_quantities_tab.h"

#include "bim/ifc_3d_page.h"

#include "core/data/bim/bim_issue_repository.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Start of the key that names a table row; the rest is the position number, so "bimq.pos.01.0010"
// means the row whose number is "01.0010".
const QString rowPrefix = QStringLiteral("bimq.pos.");

// Puts the colour of the current theme into a fixed string. A label styled with it keeps that
// colour until it is styled again or the tab is built anew.
QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

QPushButton* textButton(const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("zarnKind", QStringLiteral("text"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* smallLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    QFont font = l->font();
    // Scales the label's own size, so 10 pt becomes 9 pt. This needs a font sized in points,
    // because pointSizeF() returns -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    l->setFont(font);
    return l;
}

// A heading of the side panel, inside the tab's own margins.
QLabel* sectionHeading(const QString& title, QWidget* parent)
{
    QLabel* l = Ifc3dPage::section(title, parent);
    l->setContentsMargins(0, 8, 0, 2);
    return l;
}

// What one load of the positions brings back from the worker.
struct Ifc3dLoaded {
    // Tells "the country was read and has no norm" (true, norm empty) from "not read" (false).
    // Only in the first case may the empty norm reach the state.
    bool normRead = false;
    std::optional<Norms::MeasurementNorm> norm;
    QList<BimLvPosition> positions;
    QSet<QString> allAssigned;
    QStringList openIssues;
};

} // namespace

// ---- The position list ----

Ifc3dPositionTable::Ifc3dPositionTable(QWidget* parent) : ZarnTableView(nullptr, parent)
{
    setObjectName(QStringLiteral("bimq.positions"));
    ZarnHeadOptions number;
    number.width = 64;
    ZarnHeadOptions text;
    text.flex = 3;
    ZarnHeadOptions figures;
    figures.flex = 3;
    // The chip column colours a row by fromModel, which refresh() derives from modelCount > 0: a
    // position with 3 linked elements gets the success tone, one with 0 the neutral tone. The
    // table is the model's parent and deletes it.
    m_model = new Model(
        {Model::Column::ofStrong(QStringLiteral("Nr."), number, [](const Ifc3dPositionRow& r) { return r.positionNo; }),
         Model::Column::ofText(QStringLiteral("Kurztext"), text, [](const Ifc3dPositionRow& r) { return r.shortText; }),
         Model::Column::ofChip(
             QStringLiteral("Menge"), figures, [](const Ifc3dPositionRow& r) { return r.line; },
             [](const Ifc3dPositionRow& r) { return r.fromModel ? ZarnTone::success : ZarnTone::neutral; })},
        this);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reports the id and not the row number, because the rows are filtered and replaced while the
    // id still names the same position.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit positionClicked(m_model->at(index.row()).id);
    });
}

void Ifc3dPositionTable::setRows(std::vector<Ifc3dPositionRow> rows)
{
    m_model->setRows(std::move(rows));
}

// Follows the choice held in the state. An id without a row, for example one hidden by the search,
// clears the selection. A row already selected is left alone, since this runs at every refresh.
// Selecting from code emits no clicked(), so nothing is sent back to the state.
void Ifc3dPositionTable::setChosen(const std::optional<QString>& chosenId)
{
    const int chosen = chosenId ? m_model->indexOf(*chosenId) : -1;
    if (chosen < 0)
        clearSelection();
    else if (!selectionModel()->isRowSelected(chosen, {}))
        selectRow(chosen);
}

// Compares the number behind the prefix with the rows now in the model, so a position filtered out
// by tender or search is not found. If two rows carry the same number, the upper one wins.
std::optional<int> Ifc3dPositionTable::rowOf(const QString& key) const
{
    if (!key.startsWith(rowPrefix))
        return std::nullopt;
    const QString number = key.mid(rowPrefix.size());
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->at(row).positionNo == number)
            return row;
    return std::nullopt;
}

// Gives the area of the row in viewport coordinates. Top and height come from the first cell, the
// width from the viewport, so all columns are covered: a cell at top 52 with height 26 in a
// viewport 400 wide gives (0, 52, 400, 26).
std::optional<QRect> Ifc3dPositionTable::hitRect(const QString& key) const
{
    const std::optional<int> row = rowOf(key);
    if (!row)
        return std::nullopt;
    const QRect first = visualRect(m_model->index(*row, 0));
    return QRect(0, first.top(), viewport()->width(), first.height());
}

// Does what a mouse click on the row does for listeners: it scrolls the row into view and emits
// the same signal. It does not select the row itself; that follows when the owner calls
// setChosen(). False means that the key names no current row.
bool Ifc3dPositionTable::press(const QString& key)
{
    const std::optional<int> row = rowOf(key);
    if (!row)
        return false;
    scrollTo(m_model->index(*row, 0));
    emit positionClicked(m_model->at(*row).id);
    return true;
}

// ---- The tab ----

Ifc3dQuantitiesTab::Ifc3dQuantitiesTab(std::shared_ptr<Ifc3dPageState> state, Snack snack, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    // Answers of the store may come after the page went (the state outlives it).
    m_snack = [self = QPointer<Ifc3dQuantitiesTab>(this), snack = std::move(snack)](const QString& text) {
        // Drops the text once the tab is gone or when no receiver was given, so the rest of the
        // code can call m_snack without testing it.
        if (self && snack)
            snack(text);
    };
    setObjectName(QStringLiteral("ifc3d.quantities"));
    // Comes before the first refresh and before any load, because loadPositions() ends with
    // refreshMarks(), which should find the reader in place.
    connectStore(m_state);
    build();
    connect(m_state.get(), &Ifc3dPageState::changed, this, [this] {
        // The order of the conditions matters: takeQuantityStart() is called only when a mesh key
        // is there and no error is set. Moved to the front, it would also be called while the
        // model is not ready.
        if (m_state->meshKey() && m_state->errorText().isEmpty() && m_state->takeQuantityStart()) {
            // The load answers later, so its callback watches the state weakly: it neither keeps
            // the state alive nor touches one that is gone.
            const QPointer<Ifc3dPageState> state(m_state.get());
            loadPositions(*m_state, [state](const QString& failure) {
                if (state && !failure.isEmpty())
                    state->failStart(failure);
            });
        }
        refresh();
    });
    // build() leaves several labels empty and the buttons in their default state, so the tab is
    // filled once without waiting for the first change.
    refresh();
}

// Gives the state a function that reads the marked elements of one position from the database. The
// reader is stored in the state, so it captures the raw pointer; a captured shared_ptr would form
// a cycle and the state would never be freed.
void Ifc3dQuantitiesTab::connectStore(const std::shared_ptr<Ifc3dPageState>& state)
{
    Ifc3dPageState* raw = state.get();
    const QString modelId = raw->args().modelId;
    raw->setMarksReader([raw, modelId](int generation, const QString& lvNodeId) {
        ZarnAsync::run(
            raw,
            [modelId, lvNodeId] {
                return BimQuantityRepository(ZarnDatabase::instance()).assignedGuids(lvNodeId, modelId);
            },
            [raw, generation](QSet<QString> guids) { raw->applyMarks(generation, std::move(guids)); },
            [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Markierung lesen"), error); });
    });
}

// Creates the widgets once and connects them to the state. Texts that depend on data, such as
// those of the same-type, issue and assign buttons, are left out here and written by refresh().
void Ifc3dQuantitiesTab::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("bimq.scroll"));
    // The content takes the width of the viewport and there is no horizontal bar, so the wrapping
    // labels break into more lines instead of running out of the panel.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(14, 4, 14, 10);
    column->setSpacing(4);

    column->addWidget(sectionHeading(QStringLiteral("AUSWAHL"), inner));
    auto* countRow = new QHBoxLayout;
    m_count = new QLabel(inner);
    m_count->setObjectName(QStringLiteral("bimq.count"));
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    countRow->addWidget(m_count, 1);
    m_multi = new QCheckBox(QStringLiteral("Mehrfach"), inner);
    m_multi->setObjectName(QStringLiteral("bimq.multi"));
    // toggled() also fires when refresh() calls setChecked(). Without the guard refresh() would
    // write its own value back into the state while still reading from it. The combo boxes and the
    // search field need the same guard; the push buttons do not, as clicked() fires only for a
    // real click.
    connect(m_multi, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_state->setMultiSelect(on);
    });
    countRow->addWidget(m_multi);
    column->addLayout(countRow);

    auto* rules = new QHBoxLayout;
    rules->setSpacing(2);
    m_sameType = textButton(QStringLiteral("bimq.sameType"), inner);
    connect(m_sameType, &QPushButton::clicked, this, [this] { m_state->selectSameType(); });
    m_sameMaterial = textButton(QStringLiteral("bimq.sameMaterial"), inner);
    m_sameMaterial->setText(QStringLiteral("Gleiches Material"));
    connect(m_sameMaterial, &QPushButton::clicked, this, [this] { m_state->selectSameMaterial(); });
    m_sameName = textButton(QStringLiteral("bimq.sameName"), inner);
    m_sameName->setText(QStringLiteral("Gleicher Name"));
    connect(m_sameName, &QPushButton::clicked, this, [this] { m_state->selectSameName(); });
    rules->addWidget(m_sameType);
    rules->addWidget(m_sameMaterial);
    rules->addWidget(m_sameName);
    rules->addStretch(1);
    column->addLayout(rules);
    auto* rules2 = new QHBoxLayout;
    rules2->setSpacing(2);
    m_issues = textButton(QStringLiteral("bimq.issues"), inner);
    connect(m_issues, &QPushButton::clicked, this, [this] { m_state->selectOpenIssues(); });
    m_clear = textButton(QStringLiteral("bimq.clear"), inner);
    m_clear->setText(QStringLiteral("Leeren"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state->clearSelection(); });
    rules2->addWidget(m_issues);
    rules2->addWidget(m_clear);
    rules2->addStretch(1);
    column->addLayout(rules2);

    // The index serves three times: as enum value, as place in the row lists and, in refresh(), as
    // place in the array of six sums. The enum must therefore start at 0, have no gaps and end
    // with height; a kind placed after height would get no row.
    for (int i = 0; i <= int(BimQuantityKind::height); ++i) {
        const auto kind = BimQuantityKind(i);
        auto* row = new QPushButton(inner);
        row->setObjectName(QStringLiteral("bimq.kind.") + BimQuantityKindText::name(kind));
        row->setCheckable(true);
        row->setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, as its caption is a child label, so the name for
        // screen readers must be set here.
        row->setAccessibleName(BimQuantityKindText::label(kind));
        row->setFixedHeight(26);
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; background: transparent; "
                                          "text-align: left; } QPushButton:checked { background: %1; }")
                               .arg(css(zarn().accentSoft)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 0, 6, 0);
        auto* mark = new QLabel(row);
        // The labels lie on top of the button. Letting mouse events pass through them makes the
        // whole row act as one button.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* label = new QLabel(BimQuantityKindText::label(kind), row);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* sum = new QLabel(row);
        sum->setObjectName(QStringLiteral("bimq.sum.") + BimQuantityKindText::name(kind));
        sum->setAttribute(Qt::WA_TransparentForMouseEvents);
        sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(mark);
        line->addWidget(label, 1);
        line->addWidget(sum);
        connect(row, &QPushButton::clicked, this, [this, kind] { m_state->setQuantityKind(kind); });
        m_kindRows << row;
        m_kindMarks << mark;
        m_kindSums << sum;
        column->addWidget(row);
    }

    auto* deductRow = new QHBoxLayout;
    m_deduct = new QCheckBox(QStringLiteral("Öffnungen abziehen"), inner);
    m_deduct->setObjectName(QStringLiteral("bimq.deduct"));
    connect(m_deduct, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_state->setDeduct(on);
    });
    deductRow->addWidget(m_deduct);
    deductRow->addStretch(1);
    deductRow->addWidget(new QLabel(QStringLiteral("übermessen bis "), inner));
    m_over = new QComboBox(inner);
    m_over->setObjectName(QStringLiteral("bimq.over"));
    // Filled before the signal is connected: the first item added to an empty box becomes the
    // current one, and that change would otherwise set the area limit in the state.
    for (const double limit : Ifc3dQuantityRules::areaLimits())
        m_over->addItem(Ifc3dQuantityRules::areaLimitLabel(limit), limit);
    connect(m_over, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            m_state->setAreaLimit(m_over->itemData(index).toDouble());
    });
    deductRow->addWidget(m_over);
    column->addLayout(deductRow);
    m_openings = smallLabel(QStringLiteral("bimq.openings"), inner);
    m_openings->setStyleSheet(mutedStyle());
    column->addWidget(m_openings);
    m_rule = smallLabel(QStringLiteral("bimq.rule"), inner);
    m_rule->setTextFormat(Qt::RichText);
    column->addWidget(m_rule);

    column->addWidget(sectionHeading(QStringLiteral("LV-POSITION"), inner));
    m_noLv = smallLabel(QStringLiteral("bimq.noLv"), inner);
    m_noLv->setText(
        QStringLiteral("In diesem Projekt gibt es noch kein LV. Unter LV / AVA eines einlesen oder anlegen."));
    m_noLv->setStyleSheet(mutedStyle());
    column->addWidget(m_noLv);

    // Holds everything that needs a position list, so refresh() can swap the whole block for the
    // "no LV" hint with one call.
    m_lvArea = new QWidget(inner);
    auto* lv = new QVBoxLayout(m_lvArea);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(4);
    auto* searchRow = new QHBoxLayout;
    m_tender = new QComboBox(m_lvArea);
    m_tender->setObjectName(QStringLiteral("bimq.tender"));
    m_tender->setMaximumWidth(150);
    // The index is -1 when the box is cleared or no tender is set; there is no item to read then.
    connect(m_tender, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            m_state->setTender(m_tender->itemData(index).toString());
    });
    searchRow->addWidget(m_tender);
    m_search = new QLineEdit(m_lvArea);
    m_search->setObjectName(QStringLiteral("bimq.search"));
    m_search->setPlaceholderText(QStringLiteral("Position suchen (Nr. oder Text) …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, zarn().textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_refreshing)
            m_state->setSearch(text);
    });
    searchRow->addWidget(m_search, 1);
    lv->addLayout(searchRow);
    m_table = new Ifc3dPositionTable(m_lvArea);
    m_table->setMinimumHeight(200);
    connect(m_table, &Ifc3dPositionTable::positionClicked, this,
            [this](const QString& id) { m_state->choosePosition(id); });
    lv->addWidget(m_table, 1);
    auto* divider = new QFrame(m_lvArea);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    lv->addWidget(divider);
    m_warning = smallLabel(QStringLiteral("bimq.warning"), m_lvArea);
    m_warning->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().warning)));
    lv->addWidget(m_warning);
    m_assign = ZarnForm::button(QStringLiteral("bimq.assign"), {}, QStringLiteral("filled"),
                                QStringLiteral("playlist_add"), m_lvArea);
    connect(m_assign, &QPushButton::clicked, this, &Ifc3dQuantitiesTab::assign);
    lv->addWidget(m_assign);
    auto* pair = new QHBoxLayout;
    m_show = ZarnForm::button(QStringLiteral("bimq.show"), {}, QStringLiteral("outlined"), {}, m_lvArea);
    connect(m_show, &QPushButton::clicked, this, [this] { m_state->showAssigned(); });
    m_remove = ZarnForm::button(QStringLiteral("bimq.remove"), QStringLiteral("Auswahl entfernen"),
                                QStringLiteral("outlined"), {}, m_lvArea);
    connect(m_remove, &QPushButton::clicked, this, &Ifc3dQuantitiesTab::removeSelected);
    pair->addWidget(m_show, 1);
    pair->addWidget(m_remove, 1);
    lv->addLayout(pair);
    m_apply = ZarnForm::button(QStringLiteral("bimq.apply"), {}, QStringLiteral("outlined"), QStringLiteral("check"),
                               m_lvArea);
    connect(m_apply, &QPushButton::clicked, this, &Ifc3dQuantitiesTab::applyToLv);
    lv->addWidget(m_apply);
    column->addWidget(m_lvArea, 1);
}

// Writes the whole state into the widgets. It runs at every change of the state, so the costly
// parts, the tender box and the table rows, are rebuilt only when their content differs.
void Ifc3dQuantitiesTab::refresh()
{
    const Ifc3dPageState& s = *m_state;
    const Ifc3dQuantityState& q = s.quantities();
    // Stays set up to the last line so that the widgets' own signals are ignored meanwhile. A
    // return added in between would leave the flag set and make the tab ignore the user's input.
    m_refreshing = true;
    const bool empty = s.selection().isEmpty();
    m_count->setText(Ifc3dQuantityRules::selectionText(s.selection().size()));
    m_multi->setChecked(s.multiSelect());

    // An empty object means there is no element to compare with, so all three rule buttons are
    // off. Otherwise material and name also need a value: an element with "t" and "n" but an empty
    // "m" leaves only the material button disabled.
    const QJsonObject last = s.lastElement();
    m_sameType->setEnabled(!last.isEmpty());
    m_sameType->setText(
        last.isEmpty()
            ? QStringLiteral("Gleiche Art")
            : QStringLiteral("Alle „%1“").arg(Ifc3dPageState::typeName(last.value(QStringLiteral("t")).toString())));
    m_sameMaterial->setEnabled(!last.isEmpty() && !last.value(QStringLiteral("m")).toString().isEmpty());
    m_sameName->setEnabled(!last.isEmpty() && !last.value(QStringLiteral("n")).toString().isEmpty());
    m_issues->setVisible(!q.openIssues.isEmpty());
    m_issues->setText(QStringLiteral("Mit offenen Mängeln (%1)").arg(q.openIssues.size()));
    m_clear->setEnabled(!empty);

    // Computed once and used twice: for the rows below and, at the index of the current kind, for
    // the text of the assign button, so both show the same figure.
    const std::array<double, 6> sums = s.selectionSums();
    for (int i = 0; i < m_kindRows.size(); ++i) {
        const auto kind = BimQuantityKind(i);
        const bool current = q.kind == kind;
        m_kindRows[i]->setChecked(current);
        m_kindMarks[i]->setPixmap(ZarnIcons::cached(
            current ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"), 16,
            (current ? zarn().accent : zarn().textMuted).toQColor(), devicePixelRatioF()));
        m_kindSums[i]->setText(Ifc3dQuantityRules::kindSum(kind, empty, sums[std::size_t(i)]));
    }

    m_deduct->setChecked(q.deduction.on);
    m_over->setEnabled(q.deduction.on);
    // findData() gives -1 for a limit that is not among the items; the box then shows the first
    // one, while the state keeps its own value because of the guard.
    const int limitIndex = m_over->findData(q.deduction.areaLimit);
    m_over->setCurrentIndex(limitIndex < 0 ? 0 : limitIndex);
    m_openings->setText(Ifc3dQuantityRules::openingsText(s.selectionOpenings(), q.deduction.on));
    const Ifc3dQuantityRules::RuleLine rule = Ifc3dQuantityRules::ruleLine(q);
    m_rule->setVisible(rule.shown);
    if (rule.shown) {
        const QString colour = css(rule.confirmed ? zarn().text : zarn().warning);
        QString symbol;
        // Three cases: no rule gives no symbol, a confirmed rule "§" in the accent colour, an
        // unconfirmed one "?" in the warning colour.
        if (rule.hasRule)
            symbol = rule.confirmed ? QStringLiteral("<span style=\"color:%1\">§</span> ").arg(css(zarn().accent))
                                    : QStringLiteral("<span style=\"color:%1\">?</span> ").arg(css(zarn().warning));
        // The label shows rich text, so the rule is escaped: a "<" in it would otherwise start a
        // tag. Passing colour and text in one arg() call also keeps a "%1" inside the text from
        // being replaced.
        m_rule->setText(symbol +
                        QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, rule.text.toHtmlEscaped()));
        m_rule->setToolTip(rule.tooltip);
        // Keeps the plain sentence, without symbol and markup, readable from the widget.
        m_rule->setProperty("ruleText", rule.text);
    }

    // Looks at all positions and not at the filtered ones, so a search without hits leaves the
    // search field visible and the user can change it.
    const bool hasLv = !q.positions.isEmpty();
    m_noLv->setVisible(!hasLv);
    m_lvArea->setVisible(hasLv);
    if (hasLv) {
        const QList<std::pair<QString, QString>> tenders = Ifc3dQuantityRules::tenders(q.positions);
        m_tender->setVisible(tenders.size() > 1);
        // The box is rebuilt only if the number, an id or a label differs. The count is compared
        // first, so the loop never reads past either list, and it stops at the first difference.
        bool same = m_tender->count() == tenders.size();
        for (int i = 0; same && i < tenders.size(); ++i)
            same = m_tender->itemData(i).toString() == tenders[i].first && m_tender->itemText(i) == tenders[i].second;
        if (!same) {
            m_tender->clear();
            for (const auto& [id, label] : tenders)
                m_tender->addItem(label, id);
        }
        m_tender->setCurrentIndex(q.tender ? m_tender->findData(*q.tender) : -1);
        // Setting the text moves the cursor to the end. While the user types, field and state
        // already agree, and skipping the call leaves the cursor where it is.
        if (m_search->text() != q.search)
            m_search->setText(q.search);
        // Built again only for a new list, tender or search: a selection in the viewer leaves it be.
        if (q.loads != m_rowsLoad || q.tender != m_rowsTender || q.search != m_rowsSearch) {
            // These three values are the key of the rows on show. Typing "be" after "b" changes
            // the search and filters again; a click on another element leaves all three equal and
            // skips the block.
            m_rowsLoad = q.loads;
            m_rowsTender = q.tender;
            m_rowsSearch = q.search;
            std::vector<Ifc3dPositionRow> rows;
            const QList<BimLvPosition> visible = Ifc3dQuantityRules::visiblePositions(q);
            rows.reserve(std::size_t(visible.size()));
            for (const BimLvPosition& p : visible)
                rows.push_back(
                    {p.id, p.positionNo, p.shortText, Ifc3dQuantityRules::positionLine(p), p.modelCount > 0});
            m_table->setRows(std::move(rows));
        }
        // Stands outside the block above because the choice can change while the list stays the
        // same, and after it because the id is looked up in the new rows.
        m_table->setChosen(q.chosen ? std::optional<QString>(q.chosen->id) : std::nullopt);

        const QString warning = Ifc3dQuantityRules::unitWarning(q);
        m_warning->setText(warning);
        m_warning->setVisible(!warning.isEmpty());
        m_assign->setText(Ifc3dQuantityRules::assignText(q, empty, sums[std::size_t(q.kind)]));
        m_assign->setEnabled(Ifc3dQuantityRules::canAssign(q, empty, s.busy()));
        m_show->setText(Ifc3dQuantityRules::showText(q));
        m_show->setEnabled(!q.assigned.isEmpty());
        m_remove->setEnabled(Ifc3dQuantityRules::canRemove(q, s.selection()));
        m_apply->setText(Ifc3dQuantityRules::applyText(q));
        m_apply->setEnabled(Ifc3dQuantityRules::canApply(q));
    }
    m_refreshing = false;
}

// Reads the positions, assigned elements and open issues, and the norm if still unknown, in one
// worker run and hands them to the state. `done` gets an empty string on success and the message
// on failure. It is not called when the load succeeds but the state is gone, so nothing essential
// may depend on it.
void Ifc3dQuantitiesTab::loadPositions(Ifc3dPageState& page, std::function<void(const QString& failure)> done)
{
    const Ifc3dPageArgs& args = page.args();
    // Decided before the worker starts, and the ids are copied too, so the worker never reads the
    // page state, which belongs to the calling thread.
    const bool needNorm = !page.quantities().normKnown;
    const QPointer<Ifc3dPageState> state(&page);
    ZarnAsync::run(
        &page,
        [projectId = args.projectId, modelId = args.modelId, needNorm] {
            ZarnDatabase& database = ZarnDatabase::instance();
            BimQuantityRepository repo(database);
            Ifc3dLoaded loaded;
            // Without the country the norm stays unknown and is asked again at the next load.
            if (needNorm) {
                try {
                    loaded.norm = Norms::MeasurementNormText::forCountry(repo.countryOf(projectId));
                    loaded.normRead = true;
                } catch (...) {
                    loaded.normRead = false;
                }
            }
            // These two reads are not caught here, unlike the norm and the issues: without them
            // there is no list to show. An exception goes to the error lambda and the state keeps
            // its earlier positions.
            loaded.positions = repo.positions(projectId);
            loaded.allAssigned = repo.allAssignedGuids(modelId);
            // Without the issues the rule button only stays away.
            try {
                for (const BimElementIssue& issue : BimIssueRepository(database).issuesOfModel(projectId, modelId))
                    if (issue.status != ProjectIssueStatus::done && issue.status != ProjectIssueStatus::closed)
                        loaded.openIssues.append(issue.guid);
            } catch (...) {
                // Drops what was collected before the failure, so the list is either complete or
                // empty.
                loaded.openIssues.clear();
            }
            return loaded;
        },
        [state, done](Ifc3dLoaded loaded) {
            if (!state)
                return;
            if (loaded.normRead)
                state->setNorm(loaded.norm);
            state->setOpenIssues(std::move(loaded.openIssues));
            state->setPositions(std::move(loaded.positions), std::move(loaded.allAssigned));
            // Asked for last, when the new positions are already in the state, so the marks are
            // read against the reloaded list.
            state->refreshMarks();
            if (done)
                done({});
        },
        [done](std::exception_ptr error) {
            if (done)
                done(ZarnFailure::message(error));
        });
}

// Stores the selected elements' quantities under the chosen position. The busy flag spans the
// write and the reload after it: a second call returns at once, and the button's state also
// depends on the flag.
void Ifc3dQuantitiesTab::assign()
{
    Ifc3dPageState& s = *m_state;
    const Ifc3dQuantityState& q = s.quantities();
    if (!q.chosen || s.selection().isEmpty() || s.busy())
        return;
    s.setBusy(true);
    const QList<BimQuantityInput> inputs = s.assignInputs();
    // Copied because `q` refers to the live state: the user may choose another position or kind
    // while the worker runs, and both the write and the message must keep to what was pressed.
    const BimLvPosition position = *q.chosen;
    const BimQuantityKind kind = q.kind;
    const double sum = s.selectionSum();
    // Switched off, both limits are passed as empty although the state still holds them: with an
    // area limit of 2.5 the repository gets 2.5 when the box is ticked and no value when it is
    // not.
    const std::optional<double> deductOver =
        q.deduction.on ? std::optional<double>(q.deduction.areaLimit) : std::nullopt;
    const std::optional<double> volumeOver = q.deduction.on ? q.deduction.volumeLimit : std::nullopt;
    const QPointer<Ifc3dPageState> state(m_state.get());
    const Snack snack = m_snack;
    // Used for a failed write and for a failed reload. It releases the busy flag first, as the
    // assign button would otherwise stay locked.
    const auto fail = [state, snack](const QString& message) {
        if (state)
            state->setBusy(false);
        ZarnFailure::report(QStringLiteral("Zuordnen"), message, snack);
    };
    ZarnAsync::run(
        m_state.get(),
        [inputs, kind, args = s.args(), position, deductOver, volumeOver] {
            return BimQuantityRepository(ZarnDatabase::instance())
                .assign(inputs, kind, args.modelId, args.modelName, position, args.projectId, deductOver, volumeOver);
        },
        [state, snack, fail, position, sum, kind](qint64 count) {
            if (!state)
                return;
            loadPositions(*state, [state, snack, fail, count, position, sum, kind](const QString& failure) {
                if (!failure.isEmpty()) {
                    fail(failure);
                    return;
                }
                if (!state)
                    return;
                // Released only after the reload, so the next assignment starts from the updated
                // figures.
                state->setBusy(false);
                snack(Ifc3dQuantityRules::assignSnack(count, position, sum, kind));
            });
        },
        [fail](std::exception_ptr error) { fail(ZarnFailure::message(error)); });
}

// Takes the whole selection off the chosen position. The message uses the count returned by the
// repository, which need not equal the number of selected elements.
void Ifc3dQuantitiesTab::removeSelected()
{
    const Ifc3dQuantityState& q = m_state->quantities();
    if (!q.chosen)
        return;
    const QStringList& selection = m_state->selection();
    const QSet<QString> guids(selection.cbegin(), selection.cend());
    const QString nodeId = q.chosen->id;
    const QString modelId = m_state->args().modelId;
    const QPointer<Ifc3dPageState> state(m_state.get());
    const Snack snack = m_snack;
    ZarnAsync::run(
        m_state.get(),
        [nodeId, modelId, guids] {
            return BimQuantityRepository(ZarnDatabase::instance()).remove(nodeId, modelId, guids);
        },
        [state, snack](qint64 removed) {
            if (!state)
                return;
            loadPositions(*state, [snack, removed](const QString& failure) {
                if (!failure.isEmpty())
                    ZarnFailure::report(QStringLiteral("Entfernen"), failure, snack);
                else
                    snack(Ifc3dQuantityRules::removeSnack(removed));
            });
        },
        [snack](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Entfernen"), error, snack); });
}

// Asks for confirmation and then writes the model quantity to the position. Cancelling only
// rejects the dialog, and nothing is written.
void Ifc3dQuantitiesTab::applyToLv()
{
    const Ifc3dQuantityState& q = m_state->quantities();
    if (!q.chosen)
        return;
    // The list may be reloaded while the dialog is open. The copy makes sure the position named in
    // the dialog is the one written, and the message can still name it afterwards.
    const BimLvPosition position = *q.chosen;
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("bimq.applyDialog"), QStringLiteral("check"),
                              zarn().accent.toQColor(), QStringLiteral("Als LV-Menge übernehmen"), 460);
    frame.addText(Ifc3dQuantityRules::applyDialogText(position), QStringLiteral("bimq.apply.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bimq.apply.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("bimq.apply.ok"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    const QPointer<Ifc3dPageState> state(m_state.get());
    const Snack snack = m_snack;
    connect(dialog, &QDialog::accepted, this, [state, snack, position] {
        // Time passes between opening and confirming, so the state is checked again before it
        // serves as context for the worker run.
        if (!state)
            return;
        ZarnAsync::run(
            state.data(), [id = position.id] { return BimQuantityRepository(ZarnDatabase::instance()).applyToLv(id); },
            [state, snack, position](std::optional<double> quantity) {
                if (!state)
                    return;
                // A node that is gone wrote nothing: say so, and the reload drops it from the list.
                loadPositions(*state, [snack, position, quantity](const QString& failure) {
                    if (!failure.isEmpty())
                        ZarnFailure::report(QStringLiteral("LV-Menge übernehmen"), failure, snack);
                    else
                        snack(quantity ? Ifc3dQuantityRules::applySnack(position, *quantity)
                                       : QStringLiteral("Die LV-Position gibt es nicht mehr."));
                });
            },
            [snack](std::exception_ptr error) {
                ZarnFailure::report(QStringLiteral("LV-Menge übernehmen"), error, snack);
            });
    });
    // Opened last, once both buttons and the accepted handler are connected.
    frame.open();
}
