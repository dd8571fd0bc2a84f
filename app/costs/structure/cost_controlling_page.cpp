/*
 * Draws the calculation page from CostStructurePageState and sends clicks and typing back to it.
 * The state's changed() signal runs rebuild(), which makes a new m_content out of header() and
 * body(); body() picks a placeholder, an error text, a section panel or the price memory view. The
 * handlers here change the state and not the widgets, so what is shown follows from the state. The
 * section panel, the table and the search focus outlive a rebuild, and the first two must be taken
 * out of the old content before that is deleted.
 */
#include "costs/structure/cost_controlling_page.h"

#include "core/ava/controlling_levels.h"
#include "core/ava/cost_structure_rules.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "costs/benchmarks/benchmarks_panel.h"
#include "costs/estimate/cost_estimate_panel.h"
#include "costs/structure/cost_structure_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A caller that sets another font afterwards replaces the weight chosen by bold. The muted look
// goes through a palette role and so follows a later palette change, which a fixed colour would
// not.
QLabel* label(const QString& text, QWidget* parent, bool bold = false, bool muted = false)
{
    auto* result = new QLabel(text, parent);
    QFont font = result->font();
    font.setBold(bold);
    result->setFont(font);
    if (muted)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

// Writes a colour as style sheet text with the given opacity; the alpha bits of rgb are dropped.
// For 0xFF1373C8 and 0.10 the parts are 0x13 = 19, 0x73 = 115 and 0xC8 = 200, which gives
// "rgba(19, 115, 200, 0.10)".
QString tint(QRgb rgb, double opacity)
{
    const QColor color = QColor::fromRgba(rgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(opacity, 'f', 2));
}

// The border colour is written into the style sheet here, so a line shows a changed theme only
// once it is made anew.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return line;
}

QFrame* card(QWidget* parent, const QString& name = {})
{
    auto* frame = new QFrame(parent);
    if (!name.isEmpty())
        frame->setObjectName(name);
    frame->setProperty("zarnCard", true);
    return frame;
}

// A section tab: bold and underlined (2.4) in the accent colour while selected, muted otherwise.
class SectionTab : public QAbstractButton {
public:
    // A click toggles a checkable button, the selected tab included. The rebuild that follows the
    // click makes new tabs and takes their checked state from the current section.
    SectionTab(const QString& text, bool selected, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Measures the text in bold whether or not the tab is selected, so the tabs keep their width
    // when the selection moves. A text 80 pixels wide in bold gives 104 by 38.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setBold(true);
        return {QFontMetrics(bold).horizontalAdvance(text()) + 24, 38};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const ZarnThemeTokens& t = zarn();
        QFont font = this->font();
        font.setBold(isChecked());
        p.setFont(font);
        p.setPen((isChecked() ? t.accent : t.textMuted).toQColor());
        p.drawText(rect().adjusted(0, 0, 0, -3), Qt::AlignCenter, text());
        if (isChecked()) {
            const double line = 2.4;
            // In a tab 104 wide and 38 high the line starts at x 6, is 92 wide and runs from y
            // 35.6 to the bottom edge. The text box above ends 3 pixels from that edge and so
            // stays clear of it.
            p.fillRect(QRectF(6, height() - line, width() - 12, line), t.accent.toQColor());
        }
    }
};

} // namespace

// The order matters: the host is set before anything can ask for a dialog, and the connection is
// made before initialize() so that its answer reaches the page. initialize() emits nothing when it
// starts, which is why the page draws itself once beforehand.
CostControllingPage::CostControllingPage(CostStructureProject project, std::unique_ptr<CostStructureHost> host,
                                         QWidget* parent)
    : QWidget(parent), m_state(std::move(project)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("costStructurePage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_state.setHost(m_host.get());
    connect(&m_state, &CostStructurePageState::changed, this, &CostControllingPage::rebuild);
    rebuild();
    m_state.initialize();
}

// Members are destroyed in reverse order of declaration, so m_host goes before m_state. The state
// is therefore closed and loses its plain host pointer here, while both still exist.
CostControllingPage::~CostControllingPage()
{
    m_state.close();
    m_state.setHost(nullptr);
}

// isVisibleTo() asks whether the table would show if the page did, so the answer also holds for a
// page not on screen yet. Under a placeholder, in another section or with no rows, the table is
// hidden and the result is null.
CostStructureTable* CostControllingPage::table() const
{
    return m_table && m_table->isVisibleTo(const_cast<CostControllingPage*>(this)) ? m_table : nullptr;
}

// Often runs from inside a click on a widget in the very content it replaces. The steps are: note
// the focus, rescue what is kept, drop the old content, build the new one, give the focus back.
// The focus must be read first, because hiding the old content takes it away from the search
// field.
void CostControllingPage::rebuild()
{
    // The section's panel lives while its tab is shown and the table while the page does; the
    // rest is rebuilt from the state.
    if (m_content) {
        // The search field keeps the focus through reloads, also the ones whose placeholder hides it.
        if (const QWidget* focus = QApplication::focusWidget(); focus && focus != this)
            m_searchFocus = focus->objectName() == QLatin1String("calc.search") && m_content->isAncestorOf(focus);
        // Detached, the panel escapes the deletion of the old content. m_shownSection names the
        // section last built, not the one last asked for, so the test still works after a
        // placeholder.
        if (m_sectionPanel && m_shownSection == m_state.section())
            m_sectionPanel->setParent(nullptr);
        else if (m_sectionPanel) {
            m_sectionPanel->deleteLater();
            m_sectionPanel = nullptr;
        }
        if (m_table) {
            // Explicitly hidden, the table stays out of sight as a loose child of the page, even
            // when the page is shown again.
            m_table->hide();
            m_table->setParent(this);
        }
        m_content->hide();
        // Deletion waits for the event loop: the sender of the signal being handled, a tab or the
        // search field for example, can be a child of this content, and its handler has yet to
        // return.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header());
    column->addWidget(body(), 1);
    m_layout->addWidget(m_content);
    m_content->show();
    // The flag keeps its value when no widget has the focus or the page itself has it. A search
    // thus carries the focus through a reload: from the field to the page, then to the new field.
    // Focus on another widget clears the flag.
    if (m_searchFocus) {
        // While the placeholder shows, the page holds the focus for the field.
        if (auto* search = m_content->findChild<QLineEdit*>(QStringLiteral("calc.search")))
            search->setFocus();
        else
            setFocus();
    }
}

QWidget* CostControllingPage::header()
{
    auto* frame = new QWidget(m_content);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* path = label(QStringLiteral("Projekte  /  ") + m_state.project().name, frame, false, true);
    path->setObjectName(QStringLiteral("calc.path"));
    titles->addWidget(path);
    QLabel* title = label(QStringLiteral("Kalkulation"), frame, true);
    title->setFont(zarnFont(zarnText().headlineSmall));
    titles->addWidget(title);
    top->addLayout(titles);
    top->addSpacing(14);
    const ZarnThemeTokens& t = zarn();
    QLabel* badge = label(QStringLiteral("Gliederung: ") + ControllingLevels::label(m_state.system()), frame);
    badge->setObjectName(QStringLiteral("calc.system"));
    badge->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 4px 10px; "
                                        "background: %2; color: %3; }")
                             .arg(css(t.border), css(t.surface), css(t.text)));
    top->addWidget(badge, 0, Qt::AlignVCenter);
    top->addStretch(1);
    // These buttons belong to the third section alone. Sections are told apart by their place in
    // CostStructurePageState::sections, so a new order there has to be followed here and in
    // body().
    if (m_state.section() == CostStructurePageState::sections.at(2)) {
        const qint64 count = m_state.snapshots().size();
        QPushButton* list = ZarnForm::button(QStringLiteral("calc.snapshots"),
                                             QStringLiteral("Kalkulationsstände") +
                                                 (count > 0 ? QStringLiteral(" (%1)").arg(count) : QString()),
                                             QStringLiteral("outlined"), QStringLiteral("history"), frame);
        QPushButton* fix = ZarnForm::button(QStringLiteral("calc.fix"), QStringLiteral("Kalkulation festschreiben"),
                                            QStringLiteral("filled"), QStringLiteral("lock"), frame);
        QPushButton* refresh = ZarnForm::button(QStringLiteral("calc.refresh"), QStringLiteral("Aktualisieren"),
                                                QStringLiteral("outlined"), QStringLiteral("refresh"), frame);
        connect(list, &QPushButton::clicked, &m_state, &CostStructurePageState::showSnapshots);
        connect(fix, &QPushButton::clicked, &m_state, &CostStructurePageState::fixCalculation);
        connect(refresh, &QPushButton::clicked, &m_state, &CostStructurePageState::reload);
        top->addWidget(list);
        top->addWidget(fix);
        top->addWidget(refresh);
    }
    column->addLayout(top);
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    for (const QString& section : CostStructurePageState::sections) {
        auto* tab = new SectionTab(section, section == m_state.section(), frame);
        tab->setObjectName(QStringLiteral("calc.tab.") + section);
        // The section is captured by value; the copy lives in the connection, which the deferred
        // deletion in rebuild() keeps alive while setSection() still works with it.
        connect(tab, &QAbstractButton::clicked, this, [this, section] { m_state.setSection(section); });
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    column->addWidget(divider(frame));
    return frame;
}

// The checks run in order of precedence: loading hides an earlier error, and an error hides the
// section. Neither placeholder touches m_sectionPanel or m_shownSection, so after a reload the
// same panel comes back with its contents.
QWidget* CostControllingPage::body()
{
    if (m_state.loading())
        return new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}, m_content);
    if (m_state.error()) {
        QLabel* text =
            label(QStringLiteral("Kalkulation konnte nicht geladen werden:\n") + *m_state.error(), m_content);
        text->setObjectName(QStringLiteral("calc.error"));
        text->setAlignment(Qt::AlignCenter);
        return text;
    }
    const QString& section = m_state.section();
    if (section == CostStructurePageState::sections.at(2)) {
        m_sectionPanel = nullptr;
        auto* frame = new QWidget(m_content);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(10);
        column->addWidget(kpis());
        column->addWidget(systemBar());
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The stretch factors share the width 7 to 4: of 1100 free pixels the table gets 700 and
        // the price memory 400, unless a minimum width says otherwise.
        row->addWidget(classificationTable(), 7);
        row->addWidget(priceMemory(), 4);
        column->addLayout(row, 1);
        m_shownSection = section;
        return frame;
    }
    // A panel is made once per visit to its section. It gets country, currency and system as they
    // are now; a rebuild that reuses it hands over no newer values.
    if (!m_sectionPanel || m_shownSection != section) {
        const CostStructureProject& project = m_state.project();
        const FailureSink failures = [this](const QString& text) {
            if (m_host)
                m_host->snack(text, CostStructurePageState::snackMilliseconds);
        };
        if (section == CostStructurePageState::sections.at(0))
            m_sectionPanel = new CostEstimatePanel(
                {project.id, project.name, project.number, m_state.countryCode(), m_state.currency(), true}, failures);
        else
            m_sectionPanel = new CostBenchmarksPanel(m_state.benchmarkSystem(), failures);
        m_shownSection = section;
    }
    m_sectionPanel->setParent(m_content);
    return m_sectionPanel;
}

// The local table describes the tiles and one loop builds them, so another figure needs just
// another entry. The first two count the state's rows and prices, the next two come from
// priceCounts(), and the last depends on the selected row.
QWidget* CostControllingPage::kpis()
{
    auto* frame = new QWidget(m_content);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const CostStructureRules::PriceCounts counts =
        CostStructureRules::priceCounts(m_state.prices(), m_state.project().id);
    // Without stats the last tile shows a dash and says that there are no reference prices yet; a
    // zero would pass for a price.
    const auto& stats = m_state.stats();
    struct Tile {
        QString label;
        QString value;
        QString icon;
        QRgb accent;
        QString caption;
    };
    const Tile tiles[] = {
        {QStringLiteral("Klassifikationen"), QString::number(m_state.rows().size()), QStringLiteral("account_tree"),
         0xFF1373C8, QStringLiteral("sichtbar in ") + ControllingLevels::label(m_state.system())},
        {QStringLiteral("Preisgedächtnis"), QString::number(m_state.prices().size()), QStringLiteral("history"),
         0xFF2D8D55, QStringLiteral("historische Preise")},
        {QStringLiteral("Vorprojekte"), QString::number(counts.projects), QStringLiteral("apartment"), 0xFF7A61B5,
         QStringLiteral("mit Preiswerten")},
        {QStringLiteral("Aktuelles Projekt"), QString::number(counts.current), QStringLiteral("request_quote"),
         0xFFE28A1C, QStringLiteral("gespeicherte Preise")},
        {QStringLiteral("Ø ausgewählte Position"), stats ? ZarnFormat::money(stats->average) : QStringLiteral("–"),
         QStringLiteral("calculate"), 0xFF3D9450,
         stats ? QString::number(stats->count) + QStringLiteral(" Vergleichswerte")
               : QStringLiteral("noch keine Referenzpreise")},
    };
    for (const Tile& tile : tiles) {
        QFrame* box = card(frame, QStringLiteral("calc.kpi.") + tile.label);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        auto* icon = new QLabel(box);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(ZarnIcons::pixmap(tile.icon, 20, QColor::fromRgba(tile.accent), box->devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint(tile.accent, 0.10)));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* name = label(tile.label, box, false, true);
        name->setFont(zarnFont(zarnText().labelMedium));
        texts->addWidget(name);
        QLabel* value = label(tile.value, box, true);
        value->setObjectName(QStringLiteral("calc.kpi.value"));
        value->setFont(zarnFont(zarnText().titleLarge.size, 700));
        texts->addWidget(value);
        QLabel* caption = label(tile.caption, box, false, true);
        caption->setObjectName(QStringLiteral("calc.kpi.caption"));
        caption->setFont(zarnFont(zarnText().bodySmall));
        // Ignored drops the caption's text width from the layout, so a long caption is cut off and
        // does not push its tile wider than the other four.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(caption);
        line->addLayout(texts, 1);
        row->addWidget(box, 1);
    }
    return frame;
}

QWidget* CostControllingPage::systemBar()
{
    auto* frame = new QWidget(m_content);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label(QStringLiteral("Gliederung anzeigen nach"), frame, false, true));
    for (const QString& system : CostStructurePageState::systems) {
        const bool selected = system == m_state.system();
        QPushButton* chip =
            ZarnForm::button(QStringLiteral("calc.system.") + system, ControllingLevels::label(system),
                             selected ? QStringLiteral("filled") : QStringLiteral("outlined"), QString(), frame);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        // A click on the current chip also goes through and reloads; the rebuild then restores the
        // check mark that the click toggled off.
        connect(chip, &QPushButton::clicked, this, [this, system] { m_state.setSystem(system); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    auto* search = new QLineEdit(m_state.search(), frame);
    search->setObjectName(QStringLiteral("calc.search"));
    search->setPlaceholderText(QStringLiteral("Code, Gewerk oder Position suchen …"));
    search->setFixedSize(270, 36);
    const QColor muted = zarn().textMuted.toQColor();
    search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, muted), QLineEdit::LeadingPosition);
    QAction* go = search->addAction(ZarnIcons::icon(QStringLiteral("arrow_forward"), 18, zarn().accent.toQColor()),
                                    QLineEdit::TrailingPosition);
    go->setObjectName(QStringLiteral("calc.search.go"));
    go->setToolTip(QStringLiteral("Suchen"));
    // textEdited reports typing alone and not text set by code, so filling the field does not feed
    // back into the state. Enter and the arrow both start a reload, which reads with the search
    // text the state then holds.
    connect(search, &QLineEdit::textEdited, &m_state, &CostStructurePageState::setSearch);
    connect(search, &QLineEdit::returnPressed, &m_state, &CostStructurePageState::reload);
    connect(go, &QAction::triggered, &m_state, &CostStructurePageState::reload);
    row->addWidget(search);
    return frame;
}

// An empty result returns early and leaves the table where rebuild() parked it, hidden under the
// page and ready for the next result with rows.
QWidget* CostControllingPage::classificationTable()
{
    QFrame* frame = card(m_content);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 0, 16, 0);
    title->addWidget(
        label(QStringLiteral("Kostenstruktur · ") + ControllingLevels::label(m_state.system()), frame, true));
    title->addStretch(1);
    QLabel* count = label(QString::number(m_state.rows().size()) + QStringLiteral(" Einträge"), frame, false, true);
    count->setObjectName(QStringLiteral("calc.count"));
    title->addWidget(count);
    column->addLayout(title);
    if (m_state.rows().isEmpty()) {
        QLabel* none = label(QStringLiteral("Keine Einträge gefunden."), frame, false, true);
        none->setObjectName(QStringLiteral("calc.empty"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return frame;
    }
    // The table is made and connected together and once; a connection made on each rebuild would
    // call selectRow() several times for one tap.
    if (!m_table) {
        m_table = new CostStructureTable(this);
        // source is used as an index into the state's rows at the time of the tap, so it is
        // checked against them: with 3 rows, 0 to 2 select, while -1 or 3 is ignored.
        connect(m_table, &CostStructureTable::rowTapped, this, [this](int source) {
            if (source >= 0 && source < m_state.rows().size())
                m_state.selectRow(m_state.rows().at(source));
        });
    }
    const auto& selected = m_state.selected();
    // Rows, prices and selection are handed over afresh each time, since the kept table may still
    // hold those of an earlier system or search.
    m_table->present(CostStructureTable::rowsOf(m_state.rows(), m_state.system(),
                                                [this](const QString& id) { return m_state.referencePrice(id); }),
                     selected ? selected->text(QStringLiteral("zarn_id")) : QString());
    m_table->setParent(frame);
    column->addWidget(m_table, 1);
    // Undoes the hide() in rebuild(); showing the content does not bring back a child that was
    // hidden explicitly.
    m_table->show();
    return frame;
}

// Without a selection the placeholder is all there is, and no add button is offered. Otherwise
// stats and price list are tested separately, as each has its own text for the empty case.
QWidget* CostControllingPage::priceMemory()
{
    QFrame* frame = card(m_content, QStringLiteral("calc.prices"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    const auto& selected = m_state.selected();
    if (!selected) {
        QLabel* none = label(QStringLiteral("Position auswählen"), frame, false, true);
        none->setObjectName(QStringLiteral("calc.prices.none"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return frame;
    }
    const QString zarnId = selected->text(QStringLiteral("zarn_id"));
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("Preisgedächtnis"), frame, true));
    QLabel* item = label(zarnId + QStringLiteral(" · ") + selected->text(QStringLiteral("name")), frame, false, true);
    item->setObjectName(QStringLiteral("calc.prices.item"));
    item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(item);
    head->addLayout(titles, 1);
    QPushButton* add = ZarnForm::button(QStringLiteral("calc.price"), QStringLiteral("Preis"), QStringLiteral("filled"),
                                        QStringLiteral("add"), frame);
    connect(add, &QPushButton::clicked, &m_state, &CostStructurePageState::addPrice);
    head->addWidget(add, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(divider(frame));
    if (const auto& stats = m_state.stats()) {
        auto* figures = new QHBoxLayout;
        const std::pair<QString, double> stat[] = {{QStringLiteral("Letzter EP"), stats->latest},
                                                   {QStringLiteral("Ø EP"), stats->average},
                                                   {QStringLiteral("Min."), stats->minimum},
                                                   {QStringLiteral("Max."), stats->maximum}};
        for (const auto& [name, value] : stat) {
            auto* box = new QVBoxLayout;
            box->setSpacing(1);
            QLabel* caption = label(name, frame, false, true);
            caption->setFont(zarnFont(zarnText().labelSmall));
            box->addWidget(caption);
            // One line each: a figure too wide for its quarter ends in an ellipsis, the whole on hover.
            auto* figure = new ZarnElidedLabel(ZarnFormat::money(value), frame);
            figure->setFont(zarnFont(zarnText().labelLarge.size, 700));
            figure->setToolTip(figure->text());
            box->addWidget(figure);
            figures->addLayout(box, 1);
        }
        column->addLayout(figures);
    } else {
        QLabel* none = label(QStringLiteral("Für diese ZARNOVA-ID sind noch keine historischen Preise gespeichert."),
                             frame, false, true);
        none->setWordWrap(true);
        column->addWidget(none);
    }
    column->addWidget(divider(frame));
    auto* line = new QHBoxLayout;
    line->addWidget(label(QStringLiteral("Preise aus Vorprojekten"), frame, true));
    line->addStretch(1);
    line->addWidget(
        label(QString::number(m_state.selectedPrices().size()) + QStringLiteral(" Werte"), frame, false, true));
    column->addLayout(line);
    if (m_state.selectedPrices().isEmpty()) {
        column->addStretch(1);
        column->addWidget(label(QStringLiteral("Noch keine Vergleichspreise"), frame, true), 0, Qt::AlignCenter);
        QLabel* hint = label(QStringLiteral("Speichere Preise aus Angeboten, Aufträgen oder Ist-Kosten. Beim nächsten "
                                            "Projekt stehen sie an derselben ") +
                                 zarnId + QStringLiteral(" wieder zur Verfügung."),
                             frame, false, true);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch(1);
        return frame;
    }
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("calc.prices.list"));
    // The list fills at least the height of the view, which lets the stretch at its end push a few
    // entries to the top.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The card shows through the list.
    scroll->setProperty("calcList", true);
    scroll->setStyleSheet(QStringLiteral("[calcList=\"true\"] { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setProperty("calcList", true);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    bool first = true;
    // Lines go between entries, not around them: 3 prices give 2 dividers.
    for (const ZarnRow& price : m_state.selectedPrices()) {
        if (!first)
            entries->addWidget(divider(list));
        first = false;
        auto* entry = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->setSpacing(1);
        left->addWidget(label(CostStructureRules::entryProject(price), list, true));
        left->addWidget(label(CostStructureRules::entrySupplier(price), list, false, true));
        left->addWidget(label(CostStructureRules::localDay(price.text(QStringLiteral("price_date"))) +
                                  QStringLiteral(" · ") + price.text(QStringLiteral("price_type")),
                              list, false, true));
        entry->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(1);
        right->addWidget(label(ZarnFormat::money(price.real(QStringLiteral("unit_price"))), list, true), 0,
                         Qt::AlignRight);
        right->addWidget(label(CostStructureRules::entryUnit(price), list, false, true), 0, Qt::AlignRight);
        right->addStretch(1);
        entry->addLayout(right);
        entries->addLayout(entry);
    }
    entries->addStretch(1);
    // QScrollArea needs the layout of its widget in place before setWidget(); with a layout added
    // later the list would stay invisible.
    scroll->setWidget(list);
    // The viewport is a widget of its own without the calcList property, so the style rule misses
    // it and its fill is switched off directly.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return frame;
}
