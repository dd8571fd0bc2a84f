/*
 * Shows the candidates of a plan folder scan in a modal dialog and hands back the ones the user
 * ticked. The dialog state refers to the caller's candidate vector, so table model, choice
 * buttons, totals and final selection all work on the same selected flags. A filter change runs
 * through visible() into rebuild(), which gives the model its rows as positions in that vector; a
 * changed check box runs through dataChanged into updateTotals(). As rows are positions, the
 * vector must not be resized or reordered while the dialog is open.
 */
#include "shell/plans/plan_import_dialog.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// 1024 * 1024, so a file of 1572864 bytes counts as 1.5 MB in the table and in the confirm
// button's total.
constexpr double bytesPerMb = 1048576.0;

// The order is the column order of the table, and the three arrays in headerData are indexed by
// it, so a new column needs an entry at the same place in each of them. columnTotal has to stay
// last because its value is the column count, 10 here.
enum Column { check, number, title, revision, discipline, house, level, status, result, size, columnTotal };

// Shared by the summary chips and the table's tone role, so an action has the same tone in both
// places. The return after the switch covers a value that is none of the enumerators.
ZarnTone toneOf(PlanImportAction action)
{
    switch (action) {
    case PlanImportAction::newPlan:
        return ZarnTone::success;
    case PlanImportAction::newRevision:
        return ZarnTone::info;
    case PlanImportAction::existing:
        return ZarnTone::neutral;
    case PlanImportAction::duplicate:
        return ZarnTone::warning;
    case PlanImportAction::unreadable:
        return ZarnTone::critical;
    }
    return ZarnTone::neutral;
}

// Used for house and level, which a plan may lack; the dash tells an absent value from a cell that
// failed to fill.
QString dashWhenEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("–") : text;
}

// Whether a row's candidate can be chosen; the delegate mutes the others.
constexpr int importableRole = zarnFirstModelRole;

} // namespace

// The visible candidates as table rows; the check box column carries the selection.
class PlanImportTableModel : public QAbstractTableModel {
public:
    // Keeps a reference to the dialog's state and copies no candidate, so a tick made here is at
    // once visible to the totals and to selection().
    explicit PlanImportTableModel(PlanImportDialogState& state, QObject* parent)
        : QAbstractTableModel(parent), m_state(state)
    {
    }

    // Takes positions in the state's all(), as visible() returns them. The whole list is exchanged
    // in one reset because a filter change can drop and bring back rows anywhere.
    void setRows(std::vector<int> rows)
    {
        // The exchange has to lie between begin and end: views drop the indexes they hold here and
        // ask for the new row count afterwards.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Goes from table row to position to candidate: with m_rows {2, 5}, row 1 is candidate 5 of
    // the scan. There is no range check, so callers make sure first that the row exists. The
    // result refers into the caller's vector, and writing to it changes the real selection.
    PlanImportCandidate& candidateAt(int row) { return m_state.all()[static_cast<size_t>(m_rows[size_t(row)])]; }
    const PlanImportCandidate& candidateAt(int row) const
    {
        return m_state.all()[static_cast<size_t>(m_rows[size_t(row)])];
    }
    // Must follow each direct change of a candidate. The signal spans the first to the last
    // column, so the full row is repainted, and the dialog recounts its totals on it.
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnTotal - 1)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The table is flat: a valid parent would be a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columnTotal; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Also guards the arrays below, which are read with the section as index.
        if (orientation != Qt::Horizontal || section < 0 || section >= columnTotal)
            return {};
        static const char* const headings[] = {"",     "Plan-Nr.", "Titel",  "Rev.",     "Fach",
                                               "Haus", "Geschoss", "Status", "Ergebnis", "MB"};
        // A column has either a share of the free width here or a fixed width in the next array,
        // with 0 in the other one. Number, title and discipline share the rest 3 : 5 : 2, and the
        // fixed columns add up to 500.
        static const int flexes[] = {0, 3, 5, 0, 2, 0, 0, 0, 0, 0};
        static const double widths[] = {40, 0, 0, 46, 0, 70, 70, 96, 132, 46};
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(headings[section]);
        if (role == Qt::TextAlignmentRole)
            return int((section == size ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        // Flex and width exclude each other: a column answers one of the two roles and gives an
        // empty value for the other, so the two answers cannot compete.
        if (role == zarnRole(ZarnCellRole::flex) && flexes[section] > 0)
            return flexes[section];
        if (role == zarnRole(ZarnCellRole::width) && flexes[section] == 0)
            return widths[section];
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Turns away invalid indexes, indexes of another model and rows beyond the current list,
        // since candidateAt reads m_rows unchecked.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const PlanImportCandidate& c = candidateAt(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return text(c, index.column());
        case Qt::CheckStateRole:
            // Outside the check column the value is empty, which tells a view that the cell has no
            // check box.
            return index.column() == check ? QVariant(c.selected ? Qt::Checked : Qt::Unchecked) : QVariant();
        case Qt::ToolTipRole:
            // The same for each column of the row, so the dialog's tip timer may ask whichever
            // cell lies under the mouse.
            return c.folder + QLatin1Char('\\') + c.fileName;
        case Qt::TextAlignmentRole:
            return int((index.column() == size ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        default:
            break;
        }
        if (role == zarnRole(ZarnCellRole::kind))
            return int(index.column() == result ? ZarnCellKind::chip
                       : index.column() == size ? ZarnCellKind::number
                                                : ZarnCellKind::text);
        // Given as an int for each column; the delegate reads it in the result column and casts it
        // back to ZarnTone.
        if (role == zarnRole(ZarnCellRole::tone))
            return int(toneOf(c.action));
        // Lets the delegate mute a row from the index alone, without access to the candidate.
        if (role == importableRole)
            return PlanImportDialogState::importable(c);
        return {};
    }

    // Sets a check box through the model, next to the mouse path through
    // PlanImportDialog::toggleRow. Both write the same flag, refuse candidates that cannot be
    // imported and end in rowChanged, so the totals follow either way.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != check || role != Qt::CheckStateRole)
            return false;
        PlanImportCandidate& c = candidateAt(index.row());
        // Keeps the rule that nothing but a new plan or a new revision can be selected; false
        // reports that the value was not taken.
        if (!PlanImportDialogState::importable(c))
            return false;
        // An empty value counts as not selected.
        c.selected = value.isValid() && value.toInt() == Qt::Checked;
        // Announced after the write, because the listeners read the flag again while the signal is
        // being delivered.
        rowChanged(index.row());
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Rows that can be chosen are enabled but neither selectable nor user checkable: the click
        // is turned into a toggle by the dialog, and a second toggle by the view would cancel it.
        return PlanImportDialogState::importable(candidateAt(index.row())) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    // Display text of a cell. The check column has no case and falls to the empty default, as its
    // state travels in CheckStateRole.
    static QString text(const PlanImportCandidate& c, int column)
    {
        switch (column) {
        case number:
            return c.info.number;
        case title:
            // What could not be read says why instead.
            return c.problem.isEmpty() ? c.info.title : c.problem;
        case revision:
            return c.info.revision;
        case discipline:
            return c.info.discipline;
        case house:
            return dashWhenEmpty(c.info.house);
        case level:
            return dashWhenEmpty(c.info.level);
        case status:
            return c.info.status;
        case result:
            return planImportActionLabel(c.action);
        case size:
            return ZarnFormat::number(double(c.size) / bytesPerMb, 1);
        default:
            return {};
        }
    }

    // Belongs to the dialog; the candidates behind it belong to the dialog's caller.
    PlanImportDialogState& m_state;
    // Table row to position in all(). Replaced as a whole by setRows, and out of date as soon as
    // the filters change until rebuild() runs.
    std::vector<int> m_rows;
};

namespace {

// The table's look with a check box column, a bold plan number and muted rows that cannot be
// chosen; every row tells its folder and file name on hover.
class PlanImportDelegate : public ZarnTableDelegate {
public:
    using ZarnTableDelegate::ZarnTableDelegate;

    // Paints one cell without the base class: background first, then a check box, a status chip or
    // elided text, depending on the column. What the cell shows comes through model roles, so a
    // new kind of cell needs its data there and a case here.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const QRectF cell(option.rect);
        const int columns = index.model()->columnCount();
        // The first and last column are marked as outer edges for the content rectangle.
        const ZarnCellEdges edges{index.column() == 0, index.column() == columns - 1};
        const bool importable = index.data(importableRole).toBool();
        const ZarnTableFonts fonts = ZarnTableFonts::current();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The view tracks the hovered row on its own delegate.
        const auto* view = qobject_cast<const ZarnTableView*>(option.widget);
        // Without a ZarnTableView as the option's widget the row counts as not hovered.
        const bool hovered = view && view->hoveredRow() == index.row();
        // Rows that cannot be chosen show no hover, so they do not look clickable.
        ZarnTableLook::paintRowBackground(*p, cell, importable && hovered, false);
        const QColor ink = (importable ? t.text : t.textMuted).toQColor();
        const QString text = index.data(Qt::DisplayRole).toString();
        switch (index.column()) {
        case check:
            paintCheck(*p, ZarnTableLook::contentRect(cell, false, edges),
                       index.data(Qt::CheckStateRole).toInt() == Qt::Checked, importable);
            break;
        case result: {
            // Without the tinted box: the longest label fits the column.
            if (!importable)
                p->setOpacity(0.7);
            // The chip keeps its natural height, centred in the row, while its width is capped at
            // the cell: a natural width of 150 in a box of 120 is painted 120 wide.
            const QRectF box = ZarnTableLook::contentRect(cell, false, edges);
            const QSizeF natural = ZarnStatusChip::naturalSize(text, false);
            ZarnStatusChip::paint(*p,
                                  QRectF(box.left(), box.center().y() - natural.height() / 2,
                                         std::min(natural.width(), box.width()), natural.height()),
                                  text, static_cast<ZarnTone>(index.data(zarnRole(ZarnCellRole::tone)).toInt()), false);
            break;
        }
        default: {
            const bool right = index.column() == size;
            const QRectF box = ZarnTableLook::contentRect(cell, right, edges);
            QFont font = index.column() == number ? zarnFont(zarnText().bodyMedium.size, 700) : fonts.text;
            p->setFont(font);
            p->setPen(ink);
            // Measured with the font that is drawn. The bold plan number is wider than the normal
            // text and would run out of its cell if it were cut with the normal metrics.
            const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
            p->drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            break;
        }
        }
        // Takes back opacity, font, pen and render hint, as the view goes on with the same painter
        // for the next cell.
        p->restore();
    }

    // The dialog shows the row's tooltip after its own delay.
    bool helpEvent(QHelpEvent* event, QAbstractItemView*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        // True tells the view that the tooltip event is dealt with; the dialog's timer brings the
        // tip instead, so two tips do not compete.
        return event->type() == QEvent::ToolTip;
    }

private:
    // Draws a 16 by 16 mark at the left of the box, centred vertically: a box centred at y 20 gets
    // its mark from 12 to 28. Checked is an accent square with a tick, unchecked an outline, and a
    // row that cannot be chosen is drawn at 45 percent opacity.
    static void paintCheck(QPainter& p, const QRectF& box, bool checked, bool enabled)
    {
        const ZarnThemeTokens& t = zarn();
        const QRectF mark(box.left(), box.center().y() - 8, 16, 16);
        p.setOpacity(enabled ? 1.0 : 0.45);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent.toQColor());
            p.drawRoundedRect(mark, 4, 4);
            // The tick takes the surface colour to stand out from the accent fill below it.
            QPen pen(zarn().surface.toQColor(), 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            // For a mark at 0, 0 the tick runs from (4, 8) down to (7, 11.5) and up to (12.5,
            // 4.5). The offsets fit the 16 pixel mark and have to change with its size.
            QPainterPath tick;
            tick.moveTo(mark.left() + 4, mark.center().y());
            tick.lineTo(mark.left() + 7, mark.bottom() - 4.5);
            tick.lineTo(mark.right() - 3.5, mark.top() + 4.5);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(t.borderStrong.toQColor(), 1.2));
            p.setBrush(enabled ? t.surface.toQColor() : t.surfaceAlt.toQColor());
            // The half pixel inset puts the middle of the outline on pixel centres, so the empty
            // box looks as large as the filled one.
            p.drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        p.setOpacity(1.0);
    }
};

// Sets font and colour together. A ZarnElidedLabel gets the colour through setInk as well as
// through the style sheet, so both have to be set again on a theme change.
void styleLabel(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    if (auto* line = qobject_cast<ZarnElidedLabel*>(label))
        line->setInk(color.toQColor());
}

} // namespace

QString planImportActionLabel(PlanImportAction action)
{
    switch (action) {
    case PlanImportAction::newPlan:
        return QStringLiteral("Neu");
    case PlanImportAction::newRevision:
        return QStringLiteral("Neue Revision");
    case PlanImportAction::existing:
        return QStringLiteral("Schon vorhanden");
    case PlanImportAction::duplicate:
        return QStringLiteral("Doppelt im Ordner");
    case PlanImportAction::unreadable:
        return QStringLiteral("Nicht lesbar");
    }
    return {};
}

// Starts with a space because the count is put directly in front: 3 and the suffix of newPlan give
// "3 neu".
QString planImportActionChipSuffix(PlanImportAction action)
{
    switch (action) {
    case PlanImportAction::newPlan:
        return QStringLiteral(" neu");
    case PlanImportAction::newRevision:
        return QStringLiteral(" neue Revisionen");
    case PlanImportAction::existing:
        return QStringLiteral(" schon vorhanden");
    case PlanImportAction::duplicate:
        return QStringLiteral(" doppelt");
    case PlanImportAction::unreadable:
        return QStringLiteral(" nicht lesbar");
    }
    return {};
}

// ---- state -------------------------------------------------------------------------

bool PlanImportDialogState::importable(const PlanImportCandidate& candidate)
{
    // The single rule for what may be imported. Row flags, the muted look, clicks, setData and the
    // choice buttons all ask it, so a further importable action has to be added here alone.
    return candidate.action == PlanImportAction::newPlan || candidate.action == PlanImportAction::newRevision;
}

// Both filters must pass. The discipline has to match exactly, while the search is a
// case-insensitive part match in number, title, file name or folder. With discipline "Elektro" and
// search " eg " a row needs that discipline and an "eg" in one of the four fields.
std::vector<int> PlanImportDialogState::visible() const
{
    const bool anyDiscipline = discipline.isEmpty() || discipline == QLatin1String("Alle");
    // Trimmed first, so a search of nothing but spaces filters nothing.
    const QString needle = search.trimmed().toLower();
    std::vector<int> rows;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const PlanImportCandidate& c = m_candidates[i];
        if (!anyDiscipline && c.info.discipline != discipline)
            continue;
        if (!needle.isEmpty() && !c.info.number.toLower().contains(needle) &&
            !c.info.title.toLower().contains(needle) && !c.fileName.toLower().contains(needle) &&
            !c.folder.toLower().contains(needle))
            continue;
        // Collected in ascending order, which keeps the scan's order in the table.
        rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// Overwrites the flags of the shown candidates and leaves filtered-out ones alone, so a choice can
// be put together discipline by discipline. "Keine" under a filter therefore clears just what is
// shown.
void PlanImportDialogState::selectVisible(const std::function<bool(const PlanImportCandidate&)>& rule)
{
    for (int i : visible()) {
        PlanImportCandidate& c = m_candidates[static_cast<size_t>(i)];
        // Asked before the rule, so even a rule that accepts everything cannot select a candidate
        // that is not importable.
        c.selected = importable(c) && rule(c);
    }
}

// ---- dialog ------------------------------------------------------------------------

PlanImportDialog::PlanImportDialog(std::vector<PlanImportCandidate>& candidates, const QString& root, QWidget* parent)
    : QDialog(parent), m_state(candidates)
{
    setObjectName(QStringLiteral("planImport"));
    setWindowTitle(QStringLiteral("Pläne aus Ordner importieren"));
    setModal(true);
    resize(1240, 780);
    // The order matters: restyle() uses the labels and the table made here, and rebuild() gives
    // the still empty model its first rows and the confirm button its first text.
    buildUi(root);
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanImportDialog::restyle);
    rebuild();
}

// Builds the widgets from top to bottom and wires them to the state. Texts and chips that cover
// the whole scan are set once here; table rows and the confirm text come later from rebuild().
void PlanImportDialog::buildUi(const QString& root)
{
    const ZarnThemeTokens& t = zarn();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header: icon, title with the folder below it, close button.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ZarnIconTile(ZarnIcons::icon(QStringLiteral("drive_folder_upload"), 22, t.accent.toQColor()),
                                       40, 22, 10, this),
                      0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* heading = new QLabel(QStringLiteral("Pläne aus Ordner importieren"), this);
    heading->setObjectName(QStringLiteral("planImport.title"));
    // Labels put into this list or into m_mutedLabels get font and colour from restyle(); one in
    // neither list would keep its default look.
    m_titleLabels.append(heading);
    titles->addWidget(heading);
    auto* path = new ZarnElidedLabel(root, this);
    path->setObjectName(QStringLiteral("planImport.root"));
    // The label cuts a long path, so the tooltip carries it in full.
    path->setToolTip(root);
    m_mutedLabels.append(path);
    titles->addWidget(path);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("planImport.close"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Schließen"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Summary over all candidates; filters do not change it.
    auto* summary = new QHBoxLayout;
    summary->setSpacing(14);
    auto* count = new QLabel(QStringLiteral("%1 PDF-Dateien").arg(m_state.all().size()), this);
    count->setObjectName(QStringLiteral("planImport.count"));
    m_titleLabels.append(count);
    summary->addWidget(count);
    for (PlanImportAction action :
         {PlanImportAction::newPlan, PlanImportAction::newRevision, PlanImportAction::existing,
          PlanImportAction::duplicate, PlanImportAction::unreadable}) {
        // Counted over all candidates. A count of 0 still gets its chip, such as "0 doppelt",
        // apart from the unreadable case below.
        const auto n = std::count_if(m_state.all().begin(), m_state.all().end(),
                                     [action](const PlanImportCandidate& c) { return c.action == action; });
        // Only a scan that met something unreadable says so.
        if (action == PlanImportAction::unreadable && n == 0)
            continue;
        auto* chip =
            new ZarnStatusChip(QString::number(n) + planImportActionChipSuffix(action), toneOf(action), false, this);
        chip->setObjectName(QStringLiteral("planImport.chip"));
        chip->setAccessibleName(QString::number(n) + planImportActionChipSuffix(action));
        summary->addWidget(chip);
    }
    summary->addStretch();
    column->addLayout(summary);

    // Filters and choice buttons.
    auto* filters = new QHBoxLayout;
    filters->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("planImport.search"));
    m_search->setPlaceholderText(QStringLiteral("Nr., Titel, Datei oder Ordner …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(180);
    filters->addWidget(m_search, 3);
    auto* fach = new QLabel(QStringLiteral("Fach"), this);
    m_mutedLabels.append(fach);
    filters->addWidget(fach);
    m_discipline = new QComboBox(this);
    m_discipline->setObjectName(QStringLiteral("planImport.discipline"));
    // Collects the disciplines that occur in the scan, each once, so the box offers no discipline
    // that is missing from it.
    QSet<QString> seen;
    for (const PlanImportCandidate& c : m_state.all())
        seen.insert(c.info.discipline);
    QStringList disciplines(seen.begin(), seen.end());
    // A QSet has no defined order; sorting gives the same list each time. "Alle" is added
    // separately before the rest and so stays on top.
    std::sort(disciplines.begin(), disciplines.end());
    m_discipline->addItem(QStringLiteral("Alle"));
    m_discipline->addItems(disciplines);
    m_discipline->setMinimumWidth(150);
    filters->addWidget(m_discipline, 1);
    filters->addSpacing(6);
    // Makes a button that applies a rule to the shown rows. The rule is copied into the click
    // handler, because the handler lives on after buildUi has returned.
    const auto choiceButton = [this, filters](const QString& text, const char* name, auto rule) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("zarnKind", QStringLiteral("outlined"));
        // Push buttons in a QDialog are auto default unless told otherwise, and Enter in the
        // search field would then press one of them.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, rule] {
            // Writes the flags without dataChanged, so the rebuild after it is what shows the new
            // ticks and the new total.
            m_state.selectVisible(rule);
            rebuild();
        });
        filters->addWidget(button);
    };
    choiceButton(QStringLiteral("Alle angezeigten wählen"), "planImport.selectVisible",
                 [](const PlanImportCandidate&) { return true; });
    choiceButton(QStringLiteral("Nur freigegebene"), "planImport.selectReleased",
                 [](const PlanImportCandidate& c) { return c.info.status == QLatin1String("Freigegeben"); });
    choiceButton(QStringLiteral("Keine"), "planImport.selectNone", [](const PlanImportCandidate&) { return false; });
    column->addLayout(filters);

    // The table.
    m_model = new PlanImportTableModel(m_state, this);
    m_table = new ZarnTableView(m_model, this);
    m_table->setObjectName(QStringLiteral("planImport.table"));
    // setItemDelegate does not take ownership; the table as parent deletes the delegate.
    auto* delegate = new PlanImportDelegate(m_table);
    // The view still tracks the hover on its own delegate; the rows paint through this one.
    m_table->setItemDelegate(delegate);
    // What is chosen is told by the check boxes alone; a view selection beside them would suggest
    // a second choice.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hovering a row for 600 ms tells its folder and file name.
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(600);
    // The row is looked up when the timer fires, not when the mouse stopped, since a filter may
    // have changed the rows in between. Over empty space no tip appears.
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        const QModelIndex index = m_table->indexAt(m_tipAt);
        if (index.isValid())
            QToolTip::showText(m_table->viewport()->mapToGlobal(m_tipAt), index.data(Qt::ToolTipRole).toString(),
                               m_table->viewport());
    });
    // Mouse events of a scroll area reach its viewport, so a filter on the table itself would not
    // see them.
    m_table->viewport()->installEventFilter(this);
    // A check box set through the model counts like a click.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { updateTotals(); });
    // A click in whichever column toggles the row, not just one on the box.
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { toggleRow(index.row()); });
    column->addWidget(m_table, 1);

    // Footer: the structure option, cancel and confirm.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto* option = new QVBoxLayout;
    option->setSpacing(2);
    m_structure = new QCheckBox(QStringLiteral("Fehlende Häuser und Geschosse in der Projektstruktur anlegen"), this);
    m_structure->setObjectName(QStringLiteral("planImport.structure"));
    // Set before the connection below, so the first value comes from the state and is not written
    // back to it.
    m_structure->setChecked(m_state.createStructure);
    connect(m_structure, &QCheckBox::toggled, this, [this](bool on) { m_state.createStructure = on; });
    option->addWidget(m_structure);
    auto* hint = new ZarnElidedLabel(
        QStringLiteral("Die Dateien bleiben an ihrem Ort und werden verknüpft (nicht kopiert)."), this);
    m_mutedLabels.append(hint);
    option->addWidget(hint);
    footer->addLayout(option, 1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("planImport.cancel"));
    cancel->setProperty("zarnKind", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel, 0, Qt::AlignVCenter);
    // Made without a text; updateTotals() writes it and decides whether the button can be used.
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("planImport.confirm"));
    m_confirm->setProperty("zarnKind", QStringLiteral("filled"));
    // Keeps Enter in the search field from starting the import.
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_confirm, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    // Both filters are connected at the end: filling the combo box emits a text change too, and at
    // that point there was no model yet for rebuild() to fill.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.search = text;
        rebuild();
    });
    connect(m_discipline, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_state.discipline = text.isEmpty() ? QStringLiteral("Alle") : text;
        rebuild();
    });
    // Kept for restyle.
    close->setProperty("zarnIcon", QStringLiteral("close"));
}

// Drives the delayed row tip. Each move restarts the 600 ms timer, so the tip appears once the
// mouse rests; an open tip stays while the mouse remains in its row and is hidden when the row
// changes. The events are passed on, so the table still handles them itself.
bool PlanImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (m_table->indexAt(at).row() != m_table->indexAt(m_tipAt).row())
                QToolTip::hideText();
            // Stored after the comparison above, which needs the previous position.
            m_tipAt = at;
            m_tipTimer->start();
        } else if (event->type() == QEvent::Leave) {
            // Stops a tip that is still pending, or it would open after the mouse has left the
            // table.
            m_tipTimer->stop();
            QToolTip::hideText();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs once after buildUi and again on each theme change. Fonts, label colours and the close icon
// are fixed values, so they have to be set anew.
void PlanImportDialog::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The object name decides the size: 17 for the heading, 13.5 for the file count.
    for (QLabel* label : m_titleLabels)
        styleLabel(label, label->objectName() == QLatin1String("planImport.title") ? 17 : 13.5, 700, t.text);
    for (QLabel* label : m_mutedLabels)
        styleLabel(label, 12, 400, t.textMuted);
    if (auto* close = findChild<QToolButton*>(QStringLiteral("planImport.close")))
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, t.textMuted.toQColor()));
    if (auto* delegate = qobject_cast<ZarnTableDelegate*>(m_table->itemDelegate()))
        delegate->refreshFonts();
    // The delegate reads the theme colours while painting, so a repaint is enough for the rows.
    m_table->viewport()->update();
}

// Needed after a change of the filters or of many flags at once. The totals are called directly,
// because a model reset does not emit dataChanged.
void PlanImportDialog::rebuild()
{
    m_model->setRows(m_state.visible());
    updateTotals();
}

// Counts over all candidates and not just the shown rows, so the button announces what selection()
// will return even when a filter hides part of it.
void PlanImportDialog::updateTotals()
{
    int n = 0;
    // 64 bits wide, as a folder of large PDFs can exceed 2 GB.
    qint64 bytes = 0;
    for (const PlanImportCandidate& c : m_state.all())
        if (c.selected) {
            ++n;
            bytes += c.size;
        }
    // Three chosen files of 5 MB together give "3 Pläne importieren (5 MB)"; a single one uses
    // "Plan".
    m_confirm->setText(QStringLiteral("%1 %2 importieren (%3 MB)")
                           .arg(n)
                           .arg(n == 1 ? QStringLiteral("Plan") : QStringLiteral("Pläne"))
                           .arg(ZarnFormat::number(double(bytes) / bytesPerMb, 0)));
    // An import without a plan is ruled out here: with nothing chosen the text says 0 and the
    // button is off.
    m_confirm->setEnabled(n >= 1);
}

void PlanImportDialog::toggleRow(int row)
{
    // Checked here because candidateAt does not; the method is public and may be called with a row
    // that a filter has removed.
    if (row < 0 || row >= m_model->rowCount())
        return;
    PlanImportCandidate& c = m_model->candidateAt(row);
    if (!PlanImportDialogState::importable(c))
        return;
    c.selected = !c.selected;
    // The flag was written past the model, so the change has to be announced for the repaint and
    // the totals.
    m_model->rowChanged(row);
}

// Copies the chosen candidates in scan order, so the answer stays usable after the dialog and the
// caller's vector are gone.
PlanImportSelection PlanImportDialog::selection() const
{
    PlanImportSelection chosen;
    chosen.createStructure = m_state.createStructure;
    for (const PlanImportCandidate& c : m_state.all())
        if (c.selected)
            chosen.candidates.push_back(c);
    return chosen;
}

std::optional<PlanImportSelection> showPlanImportDialog(QWidget* parent, std::vector<PlanImportCandidate>& candidates,
                                                        const QString& root)
{
    PlanImportDialog dialog(candidates, root, parent);
    // exec blocks in its own event loop until accept or reject. The answer is taken while the
    // dialog still exists and returned by value.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selection();
}
