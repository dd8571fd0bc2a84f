/*
 * Shows the stored benchmark libraries of one cost system on the left and their values on the
 * right. A change of system or library, or a confirmed search, ends in reload(), which reads both
 * lists on the database worker from copies of the current choice and fills the view when the
 * result is back. A generation counter lets just the newest result through, so late answers cannot
 * overwrite a newer choice; m_pending counts the panel's jobs still running. Deleting and
 * importing write first and then take the same way through reload().
 */
#include "costs/benchmarks/benchmarks_panel.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"
#include "costs/benchmarks/benchmark_import_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int valueRowHeight = 34;

QString benchmarkValue(const std::optional<double>& value)
{
    return ZarnFormat::number(value, 0);
}

// A count of 48 in EUR with a rate of 19 gives "48 Werte · EUR · inkl. MwSt"; a rate of 0 ends in
// "netto". The two strings go into one arg() call, so a percent sign in the first is not taken for
// a placeholder of the second.
QString librarySubtitle(const ZarnRow& library)
{
    const QString basis =
        library.real(QStringLiteral("vat_included_pct")) > 0 ? QStringLiteral("inkl. MwSt") : QStringLiteral("netto");
    return QStringLiteral("%1 Werte · %2 · %3")
        .arg(library.int64(QStringLiteral("count")))
        .arg(library.text(QStringLiteral("currency")), basis);
}

// Carries no colour of its own: applyTheme() finds the lines by this shared object name and
// colours them.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("bm.panel.divider"));
    return line;
}

// What one reload() brings back from the worker. The libraryId is the selection after the check
// against the libraries just read, so it can be empty although one was asked for.
struct Loaded {
    ZarnRows libraries;
    std::optional<QString> libraryId;
    QList<CostBenchmark> benchmarks;
};

} // namespace

struct CostBenchmarksPanelRow {
    QString id;
    CostBenchmark benchmark;
};

// Column headings are left empty because the panel hides the header. The number columns give a
// plain number and a separate text: a missing value counts as 0 in the first, while the text is
// made from the optional itself.
struct CostBenchmarksPanelModel : ZarnListModel<CostBenchmarksPanelRow> {
    using Row = CostBenchmarksPanelRow;
    explicit CostBenchmarksPanelModel(QObject* parent)
        : ZarnListModel<Row>(
              {
                  Column::ofStrong({}, {.width = 70}, [](const Row& r) { return r.benchmark.code; }),
                  Column::ofText({}, {.flex = 1}, [](const Row& r) { return r.benchmark.title; }),
                  Column::ofText({}, {.width = 90}, [](const Row& r) { return r.benchmark.unit; }),
                  Column::ofNumber(
                      {}, {.width = 70}, [](const Row& r) { return r.benchmark.low.value_or(0); },
                      [](const Row& r) { return benchmarkValue(r.benchmark.low); }),
                  Column::ofNumber(
                      {}, {.width = 80}, [](const Row& r) { return r.benchmark.mid.value_or(0); },
                      [](const Row& r) { return benchmarkValue(r.benchmark.mid); }),
                  Column::ofNumber(
                      {}, {.width = 70}, [](const Row& r) { return r.benchmark.high.value_or(0); },
                      [](const Row& r) { return benchmarkValue(r.benchmark.high); }),
                  Column::ofText({}, {.width = 170},
                                 [](const Row& r) {
                                     return r.benchmark.buildingType.isEmpty()
                                                ? r.benchmark.source
                                                : r.benchmark.source + QStringLiteral(" · ") + r.benchmark.buildingType;
                                 }),
              },
              parent)
    {
    }
};

// Builds the widgets, then colours them, shows the still empty lists and starts the first reading.
// applyTheme() and the two fill methods use the button group, heading, list and model, so they
// must stay behind the building.
CostBenchmarksPanel::CostBenchmarksPanel(CostSystem system, FailureSink failures, QWidget* parent)
    : QWidget(parent), m_system(system), m_failures(std::move(failures))
{
    setObjectName(QStringLiteral("bm.panel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_left = new QFrame(this);
    m_left->setObjectName(QStringLiteral("bm.panel.left"));
    m_left->setFixedWidth(320);
    m_left->setProperty("bmBox", true);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(12, 12, 12, 12);
    left->setSpacing(10);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The id of a segment is its position in CostSystemInfo::all(), used in both directions: from
    // click to system here, and from system to button in setSystem().
    m_systems = new QButtonGroup(this);
    m_systems->setExclusive(true);
    for (size_t i = 0; i < CostSystemInfo::all().size(); ++i) {
        const CostSystem each = CostSystemInfo::all()[i];
        auto* segment = new QPushButton(CostSystemInfo::shortName(each), m_left);
        segment->setObjectName(QStringLiteral("bm.panel.system.") + CostSystemInfo::code(each));
        segment->setCheckable(true);
        segment->setChecked(each == m_system);
        segment->setProperty("zarnKind", QStringLiteral("outlined"));
        m_systems->addButton(segment, int(i));
        segments->addWidget(segment, 1);
    }
    // idClicked comes from clicks alone, so setChecked() in setSystem() does not call back into
    // this handler.
    connect(m_systems, &QButtonGroup::idClicked, this,
            [this](int id) { setSystem(CostSystemInfo::all()[size_t(id)]); });
    left->addLayout(segments);
    QPushButton* import =
        ZarnForm::button(QStringLiteral("bm.panel.import"), QStringLiteral("Kennwerte einlesen (BKI …)"),
                         QStringLiteral("filled"), QStringLiteral("download"), m_left);
    connect(import, &QPushButton::clicked, this, &CostBenchmarksPanel::openImport);
    left->addWidget(import);
    left->addWidget(divider(m_left));
    auto* scroll = new QScrollArea(m_left);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* listHost = new QWidget(scroll);
    listHost->setAutoFillBackground(false);
    listHost->setStyleSheet(QStringLiteral("QWidget#bmLibraryHost { background: transparent; }"));
    m_libraryList = new QVBoxLayout(listHost);
    m_libraryList->setContentsMargins(0, 0, 0, 0);
    m_libraryList->setSpacing(2);
    scroll->setWidget(listHost);
    listHost->setObjectName(QStringLiteral("bmLibraryHost"));
    left->addWidget(scroll, 1);
    row->addWidget(m_left);

    m_right = new QFrame(this);
    m_right->setObjectName(QStringLiteral("bm.panel.right"));
    m_right->setProperty("bmBox", true);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(12, 12, 12, 12);
    right->setSpacing(10);
    auto* head = new QHBoxLayout;
    m_heading = new QLabel(m_right);
    m_heading->setObjectName(QStringLiteral("bm.panel.heading"));
    head->addWidget(m_heading, 1);
    m_search = new QLineEdit(m_right);
    m_search->setObjectName(QStringLiteral("bm.panel.search"));
    m_search->setFixedWidth(260);
    m_search->setPlaceholderText(QStringLiteral("Code oder Bezeichnung …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, zarn().textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    // Typing alone reads nothing; Return starts the search. reload() takes the text straight from
    // the field, so text typed but not confirmed also counts when another action reloads.
    connect(m_search, &QLineEdit::returnPressed, this, &CostBenchmarksPanel::reload);
    head->addWidget(m_search);
    right->addLayout(head);
    right->addWidget(divider(m_right));
    m_model = new CostBenchmarksPanelModel(this);
    m_table = new ZarnTableView(m_model, m_right);
    m_table->setObjectName(QStringLiteral("bm.panel.values"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(valueRowHeight);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    right->addWidget(m_table, 1);
    row->addWidget(m_right, 1);

    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &CostBenchmarksPanel::applyTheme);
    applyTheme();
    rebuildLibraries();
    showValues();
    reload();
}

CostBenchmarksPanel::~CostBenchmarksPanel() = default;

// The colours are written into style sheets as text, so a theme change needs them set again. The
// library entries get their colours while they are built, which is why the list is rebuilt at the
// end.
void CostBenchmarksPanel::applyTheme()
{
    // By property: the dotted object names are no style sheet selectors.
    const QString box = QStringLiteral("QFrame[bmBox=\"true\"] { background: %1; border: 1px solid %2; "
                                       "border-radius: 10px; }")
                            .arg(css(zarn().surface), css(zarn().border));
    m_left->setStyleSheet(box);
    m_right->setStyleSheet(box);
    for (QAbstractButton* segment : m_systems->buttons())
        segment->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 4px; border: 1px solid %1; color: %2; "
                                              "background: %3; } QPushButton:checked { background: %4; color: %5; "
                                              "font-weight: 600; }")
                                   .arg(css(zarn().border), css(zarn().text), css(zarn().surface),
                                        css(zarn().accentSoft), css(zarn().accent)));
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("bm.panel.divider")))
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(zarn().border)));
    m_heading->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(css(zarn().text)));
    rebuildLibraries();
}

// The old library choice is dropped because libraries are read per system. The button is ticked
// here for calls that do not come from a click; if the system is not in the list, the lookup
// yields no button and the check skips it.
void CostBenchmarksPanel::setSystem(CostSystem system)
{
    m_system = system;
    if (QAbstractButton* button =
            m_systems->button(int(std::find(CostSystemInfo::all().begin(), CostSystemInfo::all().end(), system) -
                                  CostSystemInfo::all().begin())))
        button->setChecked(true);
    m_libraryId.reset();
    reload();
}

// An empty id stands for all libraries. The list is rebuilt at once to move the highlight, while
// the values on the right follow when the reading is done.
void CostBenchmarksPanel::selectLibrary(const std::optional<QString>& libraryId)
{
    m_libraryId = libraryId;
    rebuildLibraries();
    reload();
}

void CostBenchmarksPanel::reload()
{
    // Marks this reading as the newest. With readings 4 and 5 under way m_generation is 5, so the
    // result of 4 is dropped whenever it arrives.
    const int generation = ++m_generation;
    ++m_pending;
    const CostSystem system = m_system;
    const std::optional<QString> selected = m_libraryId;
    const QString search = m_search->text();
    ZarnAsync::run(
        this,
        [system, selected, search] {
            CostEstimateRepository repository(ZarnDatabase::instance());
            Loaded loaded;
            loaded.libraries = repository.libraries(system);
            loaded.libraryId = selected;
            // The chosen library may have been deleted meanwhile, for instance by deleteLibrary(),
            // which leaves m_libraryId as it is. Falling back to all libraries keeps the values
            // from being filtered by an id that no entry shows.
            if (selected && std::none_of(loaded.libraries.begin(), loaded.libraries.end(), [&](const ZarnRow& row) {
                    return row.text(QStringLiteral("id")) == *selected;
                }))
                loaded.libraryId.reset();
            loaded.benchmarks = repository.benchmarks(system, {.libraryId = loaded.libraryId, .search = search});
            return loaded;
        },
        [this, generation](Loaded loaded) {
            // Counted down before the generation check, because a dropped job has ended as well.
            --m_pending;
            if (generation != m_generation)
                return;
            m_libraries = std::move(loaded.libraries);
            // Cannot undo a newer choice: setSystem() and selectLibrary() both call reload(),
            // which raises the generation and stops this result above.
            m_libraryId = loaded.libraryId;
            m_benchmarks = std::move(loaded.benchmarks);
            rebuildLibraries();
            showValues();
        },
        [this, generation](std::exception_ptr error) {
            --m_pending;
            if (generation == m_generation)
                ZarnFailure::report(QStringLiteral("Kennwerte laden"), error, m_failures);
        });
}

// Nothing is removed from the view by hand: after success reload() reads the lists anew and drops
// the selection if it was this library. After a failure the entry stays.
void CostBenchmarksPanel::deleteLibrary(const QString& libraryId)
{
    ++m_pending;
    ZarnAsync::run(
        this, [libraryId] { CostEstimateRepository(ZarnDatabase::instance()).deleteLibrary(libraryId); },
        [this] {
            --m_pending;
            reload();
        },
        [this](std::exception_ptr error) {
            --m_pending;
            ZarnFailure::report(QStringLiteral("Sammlung löschen"), error, m_failures);
        });
}

void CostBenchmarksPanel::openImport()
{
    // The import goes on after its dialog has closed and can outlive the panel, so the callback
    // checks a guarded pointer. A count of 0 means cancelled, failed or nothing stored, so there
    // is nothing new to read. The panel keeps its own system even if another was chosen in the
    // dialog.
    QPointer<CostBenchmarksPanel> self(this);
    showBenchmarkImport(window(), m_system, m_failures, [self](int count) {
        if (self && count > 0)
            self->reload();
    });
}

// Makes the entries anew from m_libraries, m_libraryId and the theme, without touching the
// database, so it can be called whenever one of these has changed.
void CostBenchmarksPanel::rebuildLibraries()
{
    // takeAt() returns null once the layout is empty. The item must be deleted here, but the
    // widget gets deleteLater(), since this can run inside the click of the very button being
    // removed. The stretch at the end has no widget.
    while (QLayoutItem* item = m_libraryList->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    auto* host = m_libraryList->parentWidget();
    const QString muted = css(zarn().textMuted);
    if (m_libraries.isEmpty()) {
        auto* empty =
            new QLabel(QStringLiteral("Noch keine Kennwerte für %1.").arg(CostSystemInfo::shortName(m_system)), host);
        empty->setObjectName(QStringLiteral("bm.panel.empty"));
        empty->setWordWrap(true);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        m_libraryList->addWidget(empty);
        m_libraryList->addStretch(1);
        return;
    }
    const auto rowStyle = [](bool selected) {
        return QStringLiteral("QPushButton { text-align: left; padding: 8px 10px; border: none; border-radius: 8px; "
                              "background: %1; color: %2; }")
            .arg(selected ? css(zarn().accentSoft) : QStringLiteral("transparent"), css(zarn().text));
    };
    auto* all = new QPushButton(QStringLiteral("Alle Sammlungen"), host);
    all->setObjectName(QStringLiteral("bm.panel.library.all"));
    all->setStyleSheet(rowStyle(!m_libraryId));
    connect(all, &QPushButton::clicked, this, [this] { selectLibrary(std::nullopt); });
    m_libraryList->addWidget(all);
    for (const ZarnRow& library : m_libraries) {
        const QString id = library.text(QStringLiteral("id"));
        auto* entry = new QPushButton(host);
        entry->setObjectName(QStringLiteral("bm.panel.library.") + id);
        entry->setStyleSheet(rowStyle(m_libraryId == id));
        entry->setMinimumHeight(52);
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(10, 6, 6, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ZarnElidedLabel(library.text(QStringLiteral("title")), entry);
        // Lets clicks on the title fall through to the entry, as for the subtitle below. The
        // delete button keeps its clicks, so deleting does not select the library as well.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setStyleSheet(
            QStringLiteral("font-weight: 600; color: %1; background: transparent;").arg(css(zarn().text)));
        auto* subtitle = new QLabel(librarySubtitle(library), entry);
        subtitle->setObjectName(QStringLiteral("bm.panel.library.subtitle.") + id);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(muted));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* remove = new QToolButton(entry);
        remove->setObjectName(QStringLiteral("bm.panel.delete.") + id);
        remove->setToolTip(QStringLiteral("Sammlung löschen"));
        remove->setAutoRaise(true);
        remove->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, zarn().textMuted.toQColor()));
        connect(remove, &QToolButton::clicked, this, [this, id] { deleteLibrary(id); });
        line->addWidget(remove);
        connect(entry, &QPushButton::clicked, this, [this, id] { selectLibrary(id); });
        m_libraryList->addWidget(entry);
    }
    m_libraryList->addStretch(1);
}

// Shows the values last loaded; the number in the heading counts the rows left after library and
// search filter. A loaded result gets here only if it is the newest, so the system named beside it
// is the one it was read for.
void CostBenchmarksPanel::showValues()
{
    m_heading->setText(
        QStringLiteral("%1 Kennwerte · %2").arg(m_benchmarks.size()).arg(CostSystemInfo::shortName(m_system)));
    std::vector<CostBenchmarksPanelRow> rows;
    rows.reserve(size_t(m_benchmarks.size()));
    for (const CostBenchmark& benchmark : m_benchmarks)
        rows.push_back({benchmark.id, benchmark});
    m_model->replaceAll(std::move(rows));
}
