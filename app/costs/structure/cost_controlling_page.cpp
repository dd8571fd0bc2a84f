#include "costs/structure/cost_controlling_page.h"

#include "core/ava/controlling_levels.h"
#include "core/ava/cost_structure_rules.h"
#include "core/format/zarn_format.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_table_view.h"
#include "costs/benchmarks/benchmarks_panel.h"
#include "costs/estimate/cost_estimate_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// One shown row of the classification table.
struct CostStructureTableRow {
    int id = 0;
    QString code;
    QString title;
    QString zarnId;
    QString mapping;
    QString reference;
    double referenceValue = 0;
    bool operator==(const CostStructureTableRow&) const = default;
};

namespace {

using TableModel = ZarnListModel<CostStructureTableRow, ZarnNoRole>;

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

QString colorName(QRgb rgb)
{
    return QColor::fromRgba(rgb).name();
}

} // namespace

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

CostControllingPage::~CostControllingPage()
{
    m_state.close();
    m_state.setHost(nullptr);
}

void CostControllingPage::rebuild()
{
    // The section's panel lives while its tab is shown; the rest is rebuilt from the state.
    if (m_content) {
        if (m_sectionPanel && m_shownSection == m_state.section())
            m_sectionPanel->setParent(nullptr);
        else if (m_sectionPanel) {
            m_sectionPanel->deleteLater();
            m_sectionPanel = nullptr;
        }
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header());
    column->addWidget(body(), 1);
    m_layout->addWidget(m_content);
}

QWidget* CostControllingPage::header()
{
    auto* frame = new QWidget(m_content);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("Projekte  /  ") + m_state.project().name, frame, false, true));
    QLabel* title = label(QStringLiteral("Kalkulation"), frame, true);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    title->setFont(big);
    titles->addWidget(title);
    top->addLayout(titles);
    QLabel* badge = label(QStringLiteral("Gliederung: ") + ControllingLevels::label(m_state.system()), frame);
    badge->setObjectName(QStringLiteral("calc.system"));
    badge->setFrameShape(QFrame::StyledPanel);
    badge->setContentsMargins(8, 4, 8, 4);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    top->addStretch(1);
    if (m_state.section() == CostStructurePageState::sections.at(2)) {
        const qint64 count = m_state.snapshots().size();
        auto* list = new QPushButton(
            QStringLiteral("Kalkulationsstände") + (count > 0 ? QStringLiteral(" (%1)").arg(count) : QString()), frame);
        auto* fix = new QPushButton(QStringLiteral("🔒 Kalkulation festschreiben"), frame);
        fix->setDefault(true);
        auto* refresh = new QPushButton(QStringLiteral("Aktualisieren"), frame);
        connect(list, &QPushButton::clicked, &m_state, &CostStructurePageState::showSnapshots);
        connect(fix, &QPushButton::clicked, &m_state, &CostStructurePageState::fixCalculation);
        connect(refresh, &QPushButton::clicked, &m_state, &CostStructurePageState::reload);
        top->addWidget(list);
        top->addWidget(fix);
        top->addWidget(refresh);
    }
    column->addLayout(top);
    auto* tabs = new QHBoxLayout;
    for (const QString& section : CostStructurePageState::sections) {
        auto* tab = new QToolButton(frame);
        tab->setText(section);
        tab->setObjectName(QStringLiteral("calc.tab.") + section);
        tab->setAutoRaise(true);
        const bool selected = section == m_state.section();
        QFont font = tab->font();
        font.setBold(selected);
        font.setUnderline(selected);
        tab->setFont(font);
        connect(tab, &QToolButton::clicked, this, [this, section] { m_state.setSection(section); });
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    return frame;
}

QWidget* CostControllingPage::body()
{
    if (m_state.loading())
        return new ZarnTableSkeleton(8, {3, 4, 2, 1, 3}, m_content);
    if (m_state.error()) {
        QLabel* text =
            label(QStringLiteral("Kalkulation konnte nicht geladen werden:\n") + *m_state.error(), m_content);
        text->setAlignment(Qt::AlignCenter);
        return text;
    }
    const QString& section = m_state.section();
    if (section == CostStructurePageState::sections.at(2)) {
        m_sectionPanel = nullptr;
        auto* frame = new QWidget(m_content);
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(kpis());
        column->addWidget(systemBar());
        auto* row = new QHBoxLayout;
        row->addWidget(classificationTable(), 7);
        row->addWidget(priceMemory(), 4);
        column->addLayout(row, 1);
        m_shownSection = section;
        return frame;
    }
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

QWidget* CostControllingPage::kpis()
{
    auto* frame = new QWidget(m_content);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    const CostStructureRules::PriceCounts counts =
        CostStructureRules::priceCounts(m_state.prices(), m_state.project().id);
    const auto& stats = m_state.stats();
    struct Tile {
        QString label;
        QString value;
        QString caption;
        QRgb accent;
    };
    const Tile tiles[] = {
        {QStringLiteral("Klassifikationen"), QString::number(m_state.rows().size()),
         QStringLiteral("sichtbar in ") + ControllingLevels::label(m_state.system()), 0xFF1373C8},
        {QStringLiteral("Preisgedächtnis"), QString::number(m_state.prices().size()),
         QStringLiteral("historische Preise"), 0xFF2D8D55},
        {QStringLiteral("Vorprojekte"), QString::number(counts.projects), QStringLiteral("mit Preiswerten"),
         0xFF7A61B5},
        {QStringLiteral("Aktuelles Projekt"), QString::number(counts.current), QStringLiteral("gespeicherte Preise"),
         0xFFE28A1C},
        {QStringLiteral("Ø ausgewählte Position"), stats ? ZarnFormat::money(stats->average) : QStringLiteral("–"),
         stats ? QString::number(stats->count) + QStringLiteral(" Vergleichswerte")
               : QStringLiteral("noch keine Referenzpreise"),
         0xFF3D9450},
    };
    for (const Tile& tile : tiles) {
        auto* box = new QFrame(frame);
        box->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(box);
        QLabel* name = label(tile.label, box, false, true);
        name->setStyleSheet(QStringLiteral("color: %1").arg(colorName(tile.accent)));
        column->addWidget(name);
        QLabel* value = label(tile.value, box, true);
        QFont font = value->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        value->setFont(font);
        column->addWidget(value);
        column->addWidget(label(tile.caption, box, false, true));
        row->addWidget(box, 1);
    }
    return frame;
}

QWidget* CostControllingPage::systemBar()
{
    auto* frame = new QWidget(m_content);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(label(QStringLiteral("Gliederung anzeigen nach"), frame, false, true));
    for (const QString& system : CostStructurePageState::systems) {
        auto* chip = new QPushButton(ControllingLevels::label(system), frame);
        chip->setCheckable(true);
        chip->setChecked(system == m_state.system());
        chip->setObjectName(QStringLiteral("calc.system.") + system);
        connect(chip, &QPushButton::clicked, this, [this, system] { m_state.setSystem(system); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    auto* search = new QLineEdit(m_state.search(), frame);
    search->setObjectName(QStringLiteral("calc.search"));
    search->setPlaceholderText(QStringLiteral("Code, Gewerk oder Position suchen …"));
    search->setFixedSize(270, 36);
    search->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    QAction* go = search->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QLineEdit::TrailingPosition);
    go->setText(QStringLiteral("→"));
    connect(search, &QLineEdit::textEdited, &m_state, &CostStructurePageState::setSearch);
    connect(search, &QLineEdit::returnPressed, &m_state, &CostStructurePageState::reload);
    connect(go, &QAction::triggered, &m_state, &CostStructurePageState::reload);
    row->addWidget(search);
    return frame;
}

QWidget* CostControllingPage::classificationTable()
{
    auto* frame = new QFrame(m_content);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    auto* title = new QHBoxLayout;
    title->addWidget(
        label(QStringLiteral("Kostenstruktur · ") + ControllingLevels::label(m_state.system()), frame, true));
    title->addStretch(1);
    title->addWidget(label(QString::number(m_state.rows().size()) + QStringLiteral(" Einträge"), frame, false, true));
    column->addLayout(title);
    if (m_state.rows().isEmpty()) {
        QLabel* none = label(QStringLiteral("Keine Einträge gefunden."), frame, false, true);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return frame;
    }
    using Column = TableModel::Column;
    auto* model = new TableModel(
        {Column::ofText(QStringLiteral("Code"), {{}, false, 120},
                        [](const CostStructureTableRow& r) { return r.code; }),
         Column::ofText(QStringLiteral("Bezeichnung"), {1, false, {}},
                        [](const CostStructureTableRow& r) { return r.title; }),
         Column::ofText(QStringLiteral("ZARNOVA-ID"), {{}, false, 110},
                        [](const CostStructureTableRow& r) { return r.zarnId; }),
         Column::ofText(QStringLiteral("Mapping"), {{}, false, 80},
                        [](const CostStructureTableRow& r) { return r.mapping; }),
         Column::ofNumber(
             QStringLiteral("Ref.-EP"), {{}, true, 80}, [](const CostStructureTableRow& r) { return r.referenceValue; },
             [](const CostStructureTableRow& r) { return r.reference; })},
        frame);
    std::vector<CostStructureTableRow> rows;
    rows.reserve(static_cast<size_t>(m_state.rows().size()));
    const QString& system = m_state.system();
    for (int i = 0; i < m_state.rows().size(); ++i) {
        const ZarnRow& source = m_state.rows().at(i);
        const int level = CostStructureRules::displayLevel(system, source);
        CostStructureTableRow row;
        row.id = i;
        row.code = QString(2 * (level - 1), QLatin1Char(' ')) + source.text(QStringLiteral("display_code"));
        const QString shown = source.text(QStringLiteral("display_title"));
        row.title = QString(3 * (level - 1), QLatin1Char(' ')) +
                    (shown.isEmpty() ? source.text(QStringLiteral("name")) : shown);
        row.zarnId = source.text(QStringLiteral("zarn_id"));
        const auto badge = CostStructureRules::mappingBadge(system, source.text(QStringLiteral("mapping_type")),
                                                            source.optReal(QStringLiteral("mapping_confidence")));
        row.mapping = badge ? badge->text : QString();
        const std::optional<double> reference = m_state.referencePrice(row.zarnId);
        row.referenceValue = reference.value_or(0);
        row.reference = reference ? ZarnFormat::number(*reference, 2) : QStringLiteral("–");
        rows.push_back(std::move(row));
    }
    model->setRows(std::move(rows));
    auto* table = new ZarnTableView(model, frame);
    table->setObjectName(QStringLiteral("calc.table"));
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every row of the selected item is highlighted.
    for (int i = 0; i < m_state.rows().size(); ++i) {
        if (m_state.isSelected(m_state.rows().at(i)))
            table->selectionModel()->select(model->index(i, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    connect(table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() >= 0 && index.row() < m_state.rows().size())
            m_state.selectRow(m_state.rows().at(index.row()));
    });
    column->addWidget(table, 1);
    return frame;
}

QWidget* CostControllingPage::priceMemory()
{
    auto* frame = new QFrame(m_content);
    frame->setObjectName(QStringLiteral("calc.prices"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    const auto& selected = m_state.selected();
    if (!selected) {
        QLabel* none = label(QStringLiteral("Position auswählen"), frame, false, true);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return frame;
    }
    const QString zarnId = selected->text(QStringLiteral("zarn_id"));
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("Preisgedächtnis"), frame, true));
    QLabel* item = label(zarnId + QStringLiteral(" · ") + selected->text(QStringLiteral("name")), frame, false, true);
    item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(item);
    head->addLayout(titles, 1);
    auto* add = new QPushButton(QStringLiteral("+ Preis"), frame);
    add->setObjectName(QStringLiteral("calc.price"));
    connect(add, &QPushButton::clicked, &m_state, &CostStructurePageState::addPrice);
    head->addWidget(add);
    column->addLayout(head);
    if (const auto& stats = m_state.stats()) {
        auto* figures = new QHBoxLayout;
        const std::pair<QString, double> stat[] = {{QStringLiteral("Letzter EP"), stats->latest},
                                                   {QStringLiteral("Ø EP"), stats->average},
                                                   {QStringLiteral("Min."), stats->minimum},
                                                   {QStringLiteral("Max."), stats->maximum}};
        for (const auto& [name, value] : stat) {
            auto* box = new QVBoxLayout;
            box->addWidget(label(name, frame, false, true));
            box->addWidget(label(ZarnFormat::money(value), frame, true));
            figures->addLayout(box, 1);
        }
        column->addLayout(figures);
    } else {
        QLabel* none = label(QStringLiteral("Für diese ZARNOVA-ID sind noch keine historischen Preise gespeichert."),
                             frame, false, true);
        none->setWordWrap(true);
        column->addWidget(none);
    }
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
    for (const ZarnRow& price : m_state.selectedPrices()) {
        auto* entry = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(label(CostStructureRules::entryProject(price), frame, true));
        left->addWidget(label(CostStructureRules::entrySupplier(price), frame, false, true));
        left->addWidget(label(CostStructureRules::localDay(price.text(QStringLiteral("price_date"))) +
                                  QStringLiteral(" · ") + price.text(QStringLiteral("price_type")),
                              frame, false, true));
        entry->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->addWidget(label(ZarnFormat::money(price.real(QStringLiteral("unit_price"))), frame, true), 0,
                         Qt::AlignRight);
        right->addWidget(label(CostStructureRules::entryUnit(price), frame, false, true), 0, Qt::AlignRight);
        entry->addLayout(right);
        column->addLayout(entry);
    }
    column->addStretch(1);
    return frame;
}
