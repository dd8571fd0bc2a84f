/*
 * Lists local and shared projects in a searchable, filterable table in which one shared project
 * unfolds its team panel. update() stores lists and flags; rebuildRows() turns them into lines,
 * gives the table its state and the model its lines, and puts the panel into an extra line below
 * the open project. The delegate paints buttons by hand and partRect() repeats their measures for
 * hit testing, so the two have to change together. Mouse releases and press() both end in the
 * activated signal, which activate() turns into a menu or a hook call.
 */
#include "cloud/user_admin_projects_tab.h"

#include "cloud/cloud_blocks.h"
#include "cloud/user_admin_blocks.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table_delegate.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using UserAdmin::ProjectRow;

// Holds a 16 inset, two buttons of 32 and another 16 on the right: 16 + 64 + 16 = 96.
constexpr double actionsWidth = 96.0;
constexpr double button = 32.0;
// Serves both the delegate's size hint and the vertical header's default section size; the panel
// line gets its own height in fitHeight().
constexpr double projectRowHeight = 52.0;

int col(ProjectColumn column)
{
    return static_cast<int>(column);
}

// A status without a colour of its own falls back to the muted text colour, so the pill can be
// drawn for unknown texts too.
QColor statusInk(const QString& status)
{
    const std::optional<quint32> color = UserAdmin::statusColor(status);
    return color ? QColor::fromRgba(*color) : zarn().textMuted.toQColor();
}

// Draws the project cells; the TEAM cell and the actions as the table's state says.
class ProjectDelegate : public ZarnTableDelegate {
public:
    // The table is read at every paint, for its model, state and team kind, so a change of state
    // needs no more than a repaint. The delegate does not own it.
    ProjectDelegate(const UserAdminProjectTable* table, QObject* parent) : ZarnTableDelegate(parent), m_table(table) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {ZarnTableDelegate::sizeHint(option, index).width(), int(projectRowHeight)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ProjectLine& row = m_table->projectModel()->at(index.row());
        // The panel line is the panel's own.
        if (row.panel)
            return;
        const ZarnThemeTokens& t = zarn();
        const QRectF cell(option.rect);
        ZarnTableLook::paintRowBackground(*p, cell, index.row() == hoveredRow(), false);
        const double dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        p->save();
        // Each cell draws its own piece of the line above the row, at 70 percent of the border
        // colour's own opacity.
        QColor line = t.border.toQColor();
        line.setAlphaF(line.alphaF() * 0.7);
        p->setPen(line);
        p->drawLine(cell.topLeft(), cell.topRight());
        // The first column starts 16 in, and all text stops 8 before the next column. The actions
        // cell measures from the bare cell instead, as partRect() does.
        const QRectF box = cell.adjusted(index.column() == 0 ? 16 : 0, 0, -8, 0);
        // Shortens the text to the area's width with the same font it is drawn in, so a long name
        // ends in an ellipsis rather than running into the next column.
        const auto text = [&](const QRectF& area, const QString& s, double px, int weight, const QColor& ink) {
            const QFont font = zarnFont(px, weight);
            p->setFont(font);
            p->setPen(ink);
            p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(font).elidedText(s, Qt::ElideRight, area.width()));
        };
        switch (static_cast<ProjectColumn>(index.column())) {
        case ProjectColumn::number:
            text(box, row.number, 13, 800, t.text.toQColor());
            break;
        case ProjectColumn::project:
            if (row.phase.isEmpty()) {
                text(box, row.name, 13, 600, t.text.toQColor());
            } else {
                // Two lines share the cell: at a height of 52 the name gets 6 to 26 and the phase
                // 26 to 46, so 20 each.
                text(box.adjusted(0, 6, 0, -box.height() / 2), row.name, 13, 600, t.text.toQColor());
                text(box.adjusted(0, box.height() / 2, 0, -6), row.phase, 12, 400, t.textMuted.toQColor());
            }
            break;
        case ProjectColumn::client:
            text(box, row.client.isEmpty() ? QStringLiteral("–") : row.client, 13, 400, t.text.toQColor());
            break;
        case ProjectColumn::status: {
            const QFont font = zarnFont(11.5, 600);
            // The pill is as wide as its text plus 8 on either side, but never wider than the
            // column: a text of 60 gives 76.
            const double w = std::min(box.width(), QFontMetricsF(font).horizontalAdvance(row.status) + 16);
            const QRectF pill(box.left(), box.center().y() - 11, w, 22);
            QColor ink = statusInk(row.status);
            QColor fill = ink;
            fill.setAlphaF(0.12);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(pill, 11, 11);
            p->setFont(font);
            p->setPen(ink);
            p->drawText(pill, Qt::AlignCenter, row.status);
            break;
        }
        case ProjectColumn::team: {
            // The same answer decides in shows() which part can be hit, so what is painted here
            // and what reacts to a click stay in step.
            const QString kind = m_table->teamKind(row);
            if (kind == QLatin1String("team")) {
                p->drawPixmap(
                    QPointF(box.left(), box.center().y() - 9),
                    ZarnIcons::pixmap(QStringLiteral("cloud_done"), 18, QColor::fromRgba(UserAdmin::green), dpr));
                const bool open = m_table->state().openId == row.id;
                // Leaves 24 on the left for the 18 wide cloud icon and a gap of 6, and 22 on the
                // right for the arrow and a gap of 4.
                text(box.adjusted(24, 0, -22, 0), UserAdmin::teamText(*row.cloud), 12.5, 400, t.text.toQColor());
                p->drawPixmap(QPointF(box.right() - 18, box.center().y() - 9),
                              ZarnIcons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                                18, t.textMuted.toQColor(), dpr));
            } else if (kind == QLatin1String("share")) {
                // The width of 92 is repeated in partRect(); the clickable area there takes the
                // full height of the cell, not just these 30.
                const QRectF b(box.left(), box.center().y() - 15, 92, 30);
                QColor ink = t.accent.toQColor();
                // Faded to 40 percent while an action runs, matching activate(), which drops a
                // share request during that time.
                if (m_table->state().busy)
                    ink.setAlphaF(0.4);
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(ink);
                p->setBrush(Qt::NoBrush);
                p->drawRoundedRect(b, 8, 8);
                p->drawPixmap(QPointF(b.left() + 10, b.center().y() - 8),
                              ZarnIcons::pixmap(QStringLiteral("cloud_upload"), 16, ink, dpr));
                text(b.adjusted(32, 0, 0, 0), QStringLiteral("Teilen"), 12.5, 600, ink);
            } else {
                p->drawPixmap(QPointF(box.left(), box.center().y() - 8),
                              ZarnIcons::pixmap(QStringLiteral("computer"), 16, t.textMuted.toQColor(), dpr));
                text(box.adjusted(22, 0, 0, 0), QStringLiteral("nur auf diesem PC"), 12.5, 400, t.textMuted.toQColor());
            }
            break;
        }
        case ProjectColumn::actions:
            if (row.local) {
                QColor ink = t.textMuted.toQColor();
                // Only the pencil fades while busy, because the menu can still be opened then.
                QColor edit = ink;
                if (m_table->state().busy)
                    edit.setAlphaF(0.4);
                // The 18 wide icon sits in the middle of its 32 wide button, (32 - 18) / 2 = 7.
                // The pencil thus starts at 16 + 7 = 23 and the menu icon at 16 + 32 + 7 = 55,
                // inside the rectangles partRect() gives for them.
                p->drawPixmap(QPointF(cell.left() + 16 + 7, cell.center().y() - 9),
                              ZarnIcons::pixmap(QStringLiteral("edit"), 18, edit, dpr));
                p->drawPixmap(QPointF(cell.left() + 16 + button + 7, cell.center().y() - 9),
                              ZarnIcons::pixmap(QStringLiteral("more_vert"), 18, ink, dpr));
            }
            break;
        }
        p->restore();
    }

private:
    const UserAdminProjectTable* m_table;
};

// Wraps its text, so a long hint grows in height instead of widening the page.
QLabel* muted(const QString& text, double px, const QString& name)
{
    QLabel* label = UserAdminBlocks::label(text, px, 400, zarn().textMuted, name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order of the columns has to match the values of ProjectColumn: the delegate casts the column
// number straight to that enum, and col() does the reverse for the table's rectangles. A new
// column needs its place in both.
UserAdminProjectModel::UserAdminProjectModel(QObject* parent)
    : ZarnListModel<ProjectLine>(
          {Column::ofStrong(QStringLiteral("NUMMER"), {{}, false, 90.0}, [](const ProjectLine& r) { return r.number; }),
           Column::ofText(QStringLiteral("PROJEKT"), {3, false, {}}, [](const ProjectLine& r) { return r.name; }),
           Column::ofText(QStringLiteral("BAUHERR"), {2, false, {}}, [](const ProjectLine& r) { return r.client; }),
           Column::ofText(QStringLiteral("STATUS"), {{}, false, 110.0}, [](const ProjectLine& r) { return r.status; }),
           Column::ofText(QStringLiteral("TEAM"), {{}, false, 170.0},
                          [](const ProjectLine& r) { return r.cloud ? UserAdmin::teamText(*r.cloud) : QString(); }),
           Column::ofText(QString(), {{}, false, actionsWidth}, [](const ProjectLine&) { return QString(); })},
          parent)
{
}

// The panel line is enabled but not selectable, so it can carry its widget without ever being
// marked as a project row.
Qt::ItemFlags UserAdminProjectModel::flags(const QModelIndex& index) const
{
    if (index.isValid() && at(index.row()).panel)
        return Qt::ItemIsEnabled;
    return ZarnListModel<ProjectLine>::flags(index);
}

UserAdminProjectTable::UserAdminProjectTable(UserAdminProjectModel* model, QWidget* parent)
    : ZarnTableView(model, parent), m_model(model)
{
    setObjectName(QStringLiteral("admin.projects.table"));
    setItemDelegate(new ProjectDelegate(this, this));
    setRowInset(0);
    // Narrow (the shell at 1024 wide) the name and the client keep a readable width and the row
    // scrolls sideways inside the box; the page scrolls up and down, not the table.
    setFlexMinimum(44);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed stops the user from dragging row heights, while resizeSection() still works from code;
    // fitHeight() relies on that for the panel line.
    verticalHeader()->setDefaultSectionSize(int(projectRowHeight));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Repaints but leaves rows and panel alone. The open id stored here is what panelRow() searches
// for, so it has to be set before setPanel() or fitHeight() is called for a new project.
void UserAdminProjectTable::setState(const ProjectTableState& state)
{
    m_state = state;
    viewport()->update();
}

// A shared project counts as "team" whatever the other flags say. "share" needs all three: being
// online, a local copy and the right to share. Anything else is "local", for example a project of
// this PC while offline.
QString UserAdminProjectTable::teamKind(const ProjectRow& row) const
{
    if (row.cloud)
        return QStringLiteral("team");
    if (m_state.online && row.local && m_state.mayShare)
        return QStringLiteral("share");
    return QStringLiteral("local");
}

// Gives the part's area in viewport coordinates without asking whether the row shows it; shows()
// answers that. "row" spans the visible width even when the columns are wider and scrolled
// sideways, and any other unnamed part gets the whole TEAM cell.
QRect UserAdminProjectTable::partRect(int row, const QString& what) const
{
    if (what == QLatin1String("row"))
        return {0, rowViewportPosition(row), viewport()->width(), rowHeight(row)};
    if (what == QLatin1String("edit") || what == QLatin1String("menu")) {
        const QRect cell = visualRect(m_model->index(row, col(ProjectColumn::actions)));
        // The same 16 and 32 as in the delegate's actions cell: the pencil's area covers 16 to 48
        // of the cell, the menu's 48 to 80.
        const int left = cell.left() + 16 + (what == QLatin1String("menu") ? int(button) : 0);
        return {left, cell.top(), int(button), cell.height()};
    }
    const QRect cell = visualRect(m_model->index(row, col(ProjectColumn::team)));
    if (what == QLatin1String("share"))
        return {cell.left(), cell.top(), std::min(92, cell.width()), cell.height()};
    return cell;
}

namespace {

// Whether the row shows the part at all.
bool shows(const UserAdminProjectTable& table, const ProjectLine& row, const QString& what)
{
    // The panel line carries no parts; its widget handles its own clicks.
    if (row.panel)
        return false;
    if (what == QLatin1String("row"))
        return true;
    if (what == QLatin1String("edit") || what == QLatin1String("menu"))
        return row.local.has_value();
    // Left over are "team" and "share", which are named like the team kinds. A "local" cell
    // matches neither, so it does not react.
    return table.teamKind(row) == what;
}

// The parts with a click area of their own, and also the words partOf() accepts in a key. "row" is
// missing on purpose: it is what a key without a part means.
const QStringList& parts()
{
    static const QStringList names{QStringLiteral("team"), QStringLiteral("share"), QStringLiteral("edit"),
                                   QStringLiteral("menu")};
    return names;
}

} // namespace

// Empty when the point lies on no row, on the panel line or on a cell without a part, such as the
// name.
QString UserAdminProjectTable::hitAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return {};
    const ProjectLine& row = m_model->at(index.row());
    for (const QString& what : parts())
        if (shows(*this, row, what) && partRect(index.row(), what).contains(viewportPos))
            return what;
    return {};
}

QPoint UserAdminProjectTable::pointOf(int row, const QString& what) const
{
    return partRect(row, what).center();
}

// Splits a key into row and part: "admin.project.share.42" is the share button of project 42,
// "admin.project.42" its whole row. If the text behind a part's word matches no project, the whole
// rest is tried as a project, so an id that begins with such a word is still found. The row is -1
// when nothing matches.
std::pair<int, QString> UserAdminProjectTable::partOf(const QString& key) const
{
    static const QString prefix = QStringLiteral("admin.project.");
    if (!key.startsWith(prefix))
        return {-1, {}};
    const QString rest = key.mid(prefix.size());
    // A project's id first, else its number.
    const auto rowOf = [this](const QString& project) {
        if (const int row = m_model->indexOf(project); row >= 0)
            return row;
        const std::vector<ProjectLine>& rows = m_model->rows();
        // Numbers are compared in the order shown, so of two projects with the same number the
        // upper one is taken. Panel lines are skipped.
        for (size_t i = 0; i < rows.size(); ++i)
            if (!rows[i].panel && rows[i].number == project)
                return int(i);
        return -1;
    };
    for (const QString& what : parts())
        if (rest.startsWith(what + QLatin1Char('.')))
            if (const int row = rowOf(rest.mid(what.size() + 1)); row >= 0)
                return {row, what};
    return {rowOf(rest), QStringLiteral("row")};
}

// No rectangle for a project that is filtered out or a part its row does not show at the moment,
// the same test press() makes.
std::optional<QRect> UserAdminProjectTable::hitRect(const QString& key) const
{
    const auto [row, what] = partOf(key);
    if (row < 0 || !shows(*this, m_model->at(row), what))
        return std::nullopt;
    return partRect(row, what);
}

// Triggers a part by its key as a click would. True means that the part was there, not that
// something happened: activate() still ignores most parts while busy.
bool UserAdminProjectTable::press(const QString& key)
{
    auto [row, what] = partOf(key);
    if (row < 0 || !shows(*this, m_model->at(row), what))
        return false;
    // The page scrolls, not the table: its scroll area brings the row into view.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above)) {
            // mapTo() needs an ancestor as its target, hence the check. Only the nearest scroll
            // area above is considered.
            if (area->widget() && area->widget()->isAncestorOf(this)) {
                const QRect rect = partRect(row, QStringLiteral("row"));
                const QPoint at = viewport()->mapTo(area->widget(), rect.center());
                // The vertical margin is half the row plus 24, so for a row of 52 it is 50 around
                // the centre: the whole row comes into view with 24 to spare.
                area->ensureVisible(at.x(), at.y(), 0, rect.height() / 2 + 24);
            }
            break;
        }
    const ProjectLine& line = m_model->at(row);
    if (what == QLatin1String("row")) {
        // Pressing a row that is not shared just makes it the current one; for a shared one it
        // unfolds or folds the team, as a click on its TEAM cell does.
        if (teamKind(line) != QLatin1String("team")) {
            setCurrentIndex(m_model->index(row, 0));
            return true;
        }
        what = QStringLiteral("team");
    }
    emit activated(line.id, what, partRect(row, what).center());
    return true;
}

// Also -1 when a project is open but its line is missing from the model, for example because the
// search hides it.
int UserAdminProjectTable::panelRow() const
{
    return m_state.openId.isEmpty() ? -1 : m_model->indexOf(ProjectLine::panelId(m_state.openId));
}

// Returns the holder that setPanel() wraps around the content, not the widget that was passed in.
QWidget* UserAdminProjectTable::panel() const
{
    const int row = panelRow();
    return row < 0 ? nullptr : indexWidget(m_model->index(row, 0));
}

// Takes ownership of the widget in either case: without a panel line it is deleted at once,
// otherwise it becomes a child of the holder. Null gives an empty holder.
void UserAdminProjectTable::setPanel(QWidget* panel)
{
    const int row = panelRow();
    if (row < 0) {
        delete panel;
        fitHeight();
        return;
    }
    // Indented to the name column, a gap below it before the next row's line.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("admin.projects.panelLine"));
    auto* around = new QVBoxLayout(holder);
    around->setContentsMargins(horizontalHeader()->sectionPosition(col(ProjectColumn::project)), 0, 16, 12);
    around->setSpacing(0);
    if (panel)
        around->addWidget(panel);
    // Lets eventFilter() see the layout requests that arise when the content grows or shrinks.
    holder->installEventFilter(this);
    // The former panel goes with it (later: it may hold the sender that led here), out of sight now.
    if (QWidget* former = this->panel())
        former->hide();
    setIndexWidget(m_model->index(row, 0), holder);
    // eventFilter() compares with this, so a former holder still waiting for its deletion no
    // longer affects the height.
    m_holder = holder;
    fitHeight();
}

// Makes the table exactly as high as its content, since the page does the vertical scrolling. Has
// to run after every change of the rows, the panel or the width.
void UserAdminProjectTable::fitHeight()
{
    const int row = panelRow();
    // Old spans go first: the panel line may have moved or vanished, and a span left behind would
    // swallow the cells of an ordinary project.
    clearSpans();
    if (row >= 0) {
        setSpan(row, 0, 1, m_model->columnCount());
        if (QWidget* holder = indexWidget(m_model->index(row, 0))) {
            const int width = viewport()->width();
            // A wrapping panel is measured at the visible width, which is the width pinPanel()
            // gives it, and not at the possibly wider sum of the columns.
            const int height =
                std::max(1, holder->hasHeightForWidth() ? holder->heightForWidth(width) : holder->sizeHint().height());
            if (verticalHeader()->sectionSize(row) != height)
                verticalHeader()->resizeSection(row, height);
        }
    }
    // The horizontal scroll bar takes its height from the rows, so it is added when the columns
    // are wider than the table. Five rows of 52 and a panel of 180 make 440, plus the heading, 2
    // and the bar if there is one.
    const bool sideways = horizontalHeader()->length() > width();
    setFixedHeight(int(ZarnTableLook::headingHeight) + verticalHeader()->length() + 2 +
                   (sideways ? horizontalScrollBar()->sizeHint().height() : 0));
}

// Holds the panel at the left edge and at the visible width while the columns scroll beneath it.
// Otherwise it would be as wide as all columns together and slide out of view with them.
void UserAdminProjectTable::pinPanel()
{
    if (QWidget* holder = panel()) {
        const QRect at = holder->geometry();
        if (at.left() != 0 || at.width() != viewport()->width())
            holder->setGeometry(0, at.top(), viewport()->width(), at.height());
    }
}

void UserAdminProjectTable::updateEditorGeometries()
{
    // The base class lays the holder over its spanned cell, so pinning has to come afterwards; the
    // same goes for scrolling.
    ZarnTableView::updateEditorGeometries();
    pinPanel();
}

void UserAdminProjectTable::scrollContentsBy(int dx, int dy)
{
    ZarnTableView::scrollContentsBy(dx, dy);
    pinPanel();
}

void UserAdminProjectTable::resizeEvent(QResizeEvent* event)
{
    ZarnTableView::resizeEvent(event);
    // Another width, another height of a wrapping panel.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

// Only listens: the event goes on to the base class, so the holder's layout still handles it.
bool UserAdminProjectTable::eventFilter(QObject* watched, QEvent* event)
{
    // The panel's content changed its wanted height.
    if (watched == m_holder && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return ZarnTableView::eventFilter(watched, event);
}

void UserAdminProjectTable::mouseReleaseEvent(QMouseEvent* event)
{
    ZarnTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QString what = hitAt(pos);
    if (what.isEmpty())
        return;
    // A hit part implies a valid index, so the row can be read without another check. The signal
    // carries the project's id rather than the row number, which the receiver looks up again.
    const QModelIndex index = indexAt(pos);
    emit activated(m_model->at(index.row()).id, what, pos);
}

// ---- the tab

UserAdminProjectsTab::UserAdminProjectsTab(Hooks hooks, QWidget* parent) : QWidget(parent), m_hooks(std::move(hooks))
{
    // Builds the widgets once; colours, counts, hint and rows follow with update(). The hooks may
    // be left empty, so they are tested before each call.
    const ZarnThemeTokens& t = zarn();
    setObjectName(QStringLiteral("admin.projects"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    m_search = ZarnForm::lineField(QStringLiteral("admin.projects.search"), QString(),
                                   QStringLiteral("Nummer, Name oder Bauherr"), this);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, t.textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    // 260 wide where there is room; narrower before the tool line would push the page sideways.
    m_search->setMinimumWidth(140);
    m_search->setMaximumWidth(260);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Typing filters the stored list again without a new panel, so an unfolded team that stays
    // listed need not be built anew for every letter.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        rebuildRows(false);
    });
    tools->addWidget(m_search, 1);
    // The zeros stand until update() writes the real counts; "Alle" carries none.
    m_segments = new CloudSegments(QStringLiteral("admin.projects.filter"),
                                   {{UserAdmin::filterActive, QStringLiteral("Laufend (0)")},
                                    {UserAdmin::filterArchive, QStringLiteral("Archiv (0)")},
                                    {UserAdmin::filterAll, QStringLiteral("Alle")}},
                                   m_filter, this);
    connect(m_segments, &CloudSegments::chosen, this, [this](const QString& value) {
        m_filter = value;
        rebuildRows(false);
    });
    tools->addWidget(m_segments);
    tools->addStretch(1);
    m_create = ZarnForm::button(QStringLiteral("admin.project.create"), QStringLiteral("Neues Projekt"),
                                QStringLiteral("filled"), QStringLiteral("add"), this);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_hooks.onCreateProject)
            m_hooks.onCreateProject();
    });
    tools->addWidget(m_create);
    column->addLayout(tools);

    auto* box = new QFrame;
    m_box = box;
    box->setObjectName(QStringLiteral("admin.projects.box"));
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->setSpacing(0);
    m_model = new UserAdminProjectModel(this);
    m_table = new UserAdminProjectTable(m_model, box);
    // Clicks and press() both arrive here, so they share the busy check and the hooks.
    connect(m_table, &UserAdminProjectTable::activated, this, &UserAdminProjectsTab::activate);
    inside->addWidget(m_table);
    // Takes the table's place when no row is left; rebuildRows() shows one or the other.
    m_empty = muted(QStringLiteral("Keine Projekte gefunden."), 12.5, QStringLiteral("admin.projects.empty"));
    m_empty->setContentsMargins(16, 12, 16, 12);
    inside->addWidget(m_empty);
    column->addWidget(box);

    m_hint = muted(QString(), 12.5, QStringLiteral("admin.projects.hint"));
    column->addWidget(m_hint);
    m_deleteAll = ZarnForm::button(QStringLiteral("admin.project.deleteAll"), QStringLiteral("Alle Projekte löschen"),
                                   QStringLiteral("outlined"), QStringLiteral("delete_sweep"), this);
    m_deleteAll->setIcon(ZarnIcons::icon(QStringLiteral("delete_sweep"), 18, QColor::fromRgba(UserAdmin::red)));
    connect(m_deleteAll, &QPushButton::clicked, this, [this] {
        if (m_hooks.onDeleteAll)
            m_hooks.onDeleteAll();
    });
    column->addWidget(m_deleteAll, 0, Qt::AlignLeft);
    column->addStretch(1);
}

// Takes over the complete state at once and builds the open panel anew, since the team behind it
// may have changed as well. Filter and search text are not parameters: they belong to the tab and
// survive.
void UserAdminProjectsTab::update(const QList<AdminProject>& local, bool online, bool busy, const QString& openId)
{
    m_local = local;
    m_online = online;
    m_busy = busy;
    m_openId = openId;
    // The tab outlives theme switches: its colours come anew with every update.
    const ZarnThemeTokens& t = zarn();
    // The dots of the object name are escaped, because in a style sheet a bare dot would begin a
    // class selector and the rule would miss the box.
    m_box->setStyleSheet(QStringLiteral("QFrame#admin\\.projects\\.box { background: %1; border: 1px solid %2; "
                                        "border-radius: 10px; }")
                             .arg(css(t.surface), css(t.border)));
    m_deleteAll->setStyleSheet(UserAdminBlocks::dangerButtonStyle(true));
    m_table->viewport()->update();
    m_create->setEnabled(!busy);
    m_deleteAll->setEnabled(!busy);
    m_hint->setText(online ? QStringLiteral("Teilen lädt ein Projekt in die Cloud, danach kannst du Beteiligte "
                                            "einladen und ihre Rolle festlegen.")
                           : QStringLiteral("Zum Teilen und für Beteiligte unter Konto & Team anmelden."));
    // Counted from the local list alone, without the search text, so the numbers do not move while
    // typing.
    const auto [running, archived] = UserAdmin::filterCounts(local);
    m_segments->part(UserAdmin::filterActive)->setText(QStringLiteral("Laufend (%1)").arg(running));
    m_segments->part(UserAdmin::filterArchive)->setText(QStringLiteral("Archiv (%1)").arg(archived));
    rebuildRows(true);
}

// Goes through a click on the segment, so the filter is set and the rows are rebuilt in the same
// handler as for the user. A filter without a segment changes nothing.
void UserAdminProjectsTab::setFilter(const QString& filter)
{
    if (QPushButton* part = m_segments->part(filter))
        part->click();
}

// With freshPanel the open project's panel is replaced; without it an existing one stays and a new
// one is made only if none is there, for example when the project reappears after a search.
void UserAdminProjectsTab::rebuildRows(bool freshPanel)
{
    const CloudService& cloud = CloudService::instance();
    // Offline neither company nor shared projects are taken from the service, which also leaves
    // the right to share unset.
    const std::optional<CloudCompany> company = m_online ? cloud.company() : std::nullopt;
    const QList<CloudProject> shared = m_online ? cloud.projects() : QList<CloudProject>();
    const QList<ProjectRow> rows = UserAdmin::projectRows(m_local, shared, m_online, m_filter, m_query);
    // Comes before the new lines and the panel, because the table finds the panel line through the
    // open id in this state.
    m_table->setState({m_busy, m_online, company && company->canManage(), m_openId});
    // The unfolded project, when it is still listed as shared, has its panel line below it.
    std::vector<ProjectLine> lines;
    lines.reserve(static_cast<size_t>(rows.size()) + 1);
    const ProjectRow* open = nullptr;
    for (const ProjectRow& row : rows) {
        lines.emplace_back(row);
        // Only a row that passed the filter gets its panel line. m_openId is kept even if the row
        // is hidden, so the project is unfolded again once it is listed.
        if (!m_openId.isEmpty() && row.id == m_openId && row.cloud && m_hooks.team) {
            ProjectLine panel;
            panel.id = ProjectLine::panelId(row.id);
            panel.panel = true;
            lines.push_back(std::move(panel));
            // Points into rows, which lives until the end of the function, and not into lines,
            // whose content is moved to the model before the pointer is used.
            open = &row;
        }
    }
    m_model->setRows(std::move(lines));
    m_table->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
    if (open && (freshPanel || !m_table->panel()))
        m_table->setPanel(m_hooks.team(*open->cloud));
    else
        m_table->fitHeight();
}

// Null for an unknown id and for a project that exists only in the cloud, since the entries act on
// the local copy. The caller shows the menu; it deletes itself on closing, so the pointer must not
// be kept.
QMenu* UserAdminProjectsTab::projectMenu(const QString& id)
{
    const UserAdmin::ProjectRow* row = m_model->find(id);
    if (!row || !row->local)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("admin.project.menu.") + id);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Decides which one of the two opposite entries appears: an archived project offers
    // "Reaktivieren", any other "Archivieren".
    const bool archived = row->local->status == QLatin1String("Archiviert");
    const auto add = [this, menu, id](const QString& label, const QString& value, const QIcon& icon) {
        QAction* action = menu->addAction(icon, label);
        action->setData(value);
        // Captures the id and the action by value instead of the row, because the model may be
        // refilled while the menu is open.
        connect(action, &QAction::triggered, this, [this, id, value] {
            if (m_hooks.onProjectAction)
                m_hooks.onProjectAction(id, value);
        });
    };
    const QColor ink = zarn().textMuted.toQColor();
    if (archived)
        add(QStringLiteral("Reaktivieren"), QStringLiteral("reactivate"),
            ZarnIcons::icon(QStringLiteral("unarchive"), 18, ink));
    else
        add(QStringLiteral("Archivieren"), QStringLiteral("archive"),
            ZarnIcons::icon(QStringLiteral("archive"), 18, ink));
    add(QStringLiteral("Löschen"), QStringLiteral("delete"),
        ZarnIcons::icon(QStringLiteral("delete_outline"), 18, QColor::fromRgba(UserAdmin::red)));
    return menu;
}

// Looks the project up by id and ignores one that is no longer listed. The position matters for
// the menu alone, which opens there.
void UserAdminProjectsTab::activate(const QString& id, const QString& what, const QPoint& viewportPos)
{
    const UserAdmin::ProjectRow* row = m_model->find(id);
    if (!row)
        return;
    if (what == QLatin1String("menu")) {
        // The menu stays usable while an action runs.
        if (QMenu* menu = projectMenu(id))
            menu->popup(m_table->viewport()->mapToGlobal(viewportPos));
        return;
    }
    // From here on everything would start or change something, so it is dropped without notice
    // while an action runs.
    if (m_busy)
        return;
    // Edit and share need the local copy, while unfolding the team works with the id alone and so
    // also for a project that is not on this PC.
    if (what == QLatin1String("edit") && row->local && m_hooks.onProjectAction)
        m_hooks.onProjectAction(id, QStringLiteral("edit"));
    else if (what == QLatin1String("share") && row->local && m_hooks.share)
        m_hooks.share(*row->local);
    else if (what == QLatin1String("team") && m_hooks.toggle)
        m_hooks.toggle(id);
}
