/*
 * Builds the issue page for the active module's kind and keeps it in step with the shell. The
 * constructor creates the widgets first, because restyle() and refresh() write to them. User input
 * then changes ShellIssueCenterState inside redraw() or goes to a ShellIssues function; a redraw
 * comes back through scheduleRefresh() to refresh(). That method starts a load if one is due, has
 * IssueCenterLogic compute the visible issues, writes the pruned selection back and fills the
 * widgets. Signals that only a user's action raises are used for input, so refresh() can set the
 * same widgets without starting another redraw.
 */
#include "shell/issues/issue_center_page.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/issues/issue_center_logic.h"
#include "shell/issues/issue_center_view.h"
#include "shell/issues/issue_form_values.h"
#include "shell/issues/issue_row_painter.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Taken from the view, so that the header's columns and the skeleton start at the same inset as
// the list.
constexpr int listMargin = IssueCenterView::listMargin;

// The texts and the icon name that differ by kind; noun goes into the empty state's sentence, the
// others into the header.
struct KindLook {
    QString title;
    QString create;
    QString report; // empty: no report for the kind
    QString noun;
    QString icon;
};

// A task leaves the switch by break and shares the return below it, so every path returns a look.
// There is no default case, which lets a compiler warn when a new kind is not handled here.
KindLook lookOf(ProjectIssueKind kind)
{
    switch (kind) {
    case ProjectIssueKind::defect:
        return {QStringLiteral("Mängel"), QStringLiteral("Mangel erstellen"), QStringLiteral("Mängelbericht"),
                QStringLiteral("Mängel"), QStringLiteral("warning_amber")};
    case ProjectIssueKind::rfi:
        return {QStringLiteral("RFI"), QStringLiteral("RFI erstellen"), QString(), QStringLiteral("RFI"),
                QStringLiteral("question_answer")};
    case ProjectIssueKind::task:
        break;
    }
    return {QStringLiteral("Aufgaben"), QStringLiteral("Aufgabe erstellen"), QStringLiteral("Bericht (PDF)"),
            QStringLiteral("Aufgaben"), QStringLiteral("task_alt")};
}

// Gives the colour in style sheet notation. Alpha runs from 0 to 1 and keeps two decimals: (217,
// 74, 74) at 0.08 gives "rgba(217, 74, 74, 0.08)". QString::number writes a point in every locale,
// which the notation needs.
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha, 'f', 2));
}

// The selectors in pageStyleSheet() match on this "ic" property. Qt does not re-evaluate them when
// a property changes later, so a role changed on a styled widget also needs unpolish and polish,
// as ColumnHeader::sync() does.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("ic", QString::fromLatin1(role));
}

// Without a parent, the label gets one when it is added to a layout that belongs to a widget.
QLabel* label(const QString& text, const char* role, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    setRole(l, role);
    return l;
}

// One sheet for the whole page; it reaches the child widgets through their roles. Theme colours
// and text scale are written into the text as values, so the sheet must be built again when either
// changes.
QString pageStyleSheet(const QColor& kindColor)
{
    const ZarnThemeTokens& t = zarn();
    const double s = ZarnThemeContext::instance().textScale();
    // Scales and rounds to whole pixels: 10.5 gives 11px at scale 1 and 13px at scale 1.2 (12.6
    // rounded).
    auto px = [s](double size) { return QString::number(qRound(size * s)) + QStringLiteral("px"); };
    // This local hides the function of the same name, hence the ::css calls below.
    QString css;
    css += QStringLiteral("QLabel[ic] { background: transparent; }\n");
    css += QStringLiteral("QWidget[ic=\"bar\"] { background: %1; }\n").arg(::css(t.surface));
    css += QStringLiteral("QFrame[ic=\"divider\"] { background: %1; border: none; }\n").arg(::css(t.border));
    css +=
        QStringLiteral("*[ic=\"title\"] { color: %1; font-size: %2; font-weight: 800; }\n").arg(::css(t.text), px(15));
    css += QStringLiteral("*[ic=\"subtitle\"] { color: %1; font-size: %2; }\n").arg(::css(t.textMuted), px(11.5));
    css += QStringLiteral("*[ic=\"muted\"] { color: %1; font-size: %2; }\n").arg(::css(t.textMuted), px(10.5));
    css += QStringLiteral("*[ic=\"metricLabel\"] { color: %1; font-size: %2; }\n").arg(::css(t.textMuted), px(8.5));
    css += QStringLiteral("*[ic=\"metricValue\"] { font-size: %1; font-weight: 900; }\n").arg(px(15));
    css += QStringLiteral("QWidget[ic=\"selection\"] { background: %1; }\n").arg(rgba(kindColor, 0.07));
    css += QStringLiteral("*[ic=\"selected\"] { color: %1; font-weight: 800; font-size: %2; }\n")
               .arg(kindColor.name(), px(11.5));
    css += QStringLiteral("QComboBox[ic=\"filter\"] { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 6px; padding: 2px 8px; font-size: %4; min-height: 20px; }\n"
                          "QComboBox[ic]::drop-down { border: none; width: 18px; }\n")
               .arg(::css(t.text), ::css(t.surface), ::css(t.border), px(10.5));
    css += QStringLiteral("QPushButton[ic=\"chip\"] { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 14px; padding: 4px 12px; font-size: %4; }\n"
                          "QPushButton[ic=\"chip\"]:checked { border-color: %5; }\n")
               .arg(::css(t.text), ::css(t.surface), ::css(t.border), px(10.5), IssueCenterLogic::doneColor.name());
    // Both roles use the same size and weight, so making a column active changes its colour but
    // not the width of its text.
    css += QStringLiteral("QLabel[ic=\"sort\"] { color: %1; font-size: %2; font-weight: 800; }\n"
                          "QLabel[ic=\"sortActive\"] { color: %3; font-size: %2; font-weight: 800; }\n")
               .arg(::css(t.textMuted), px(9.5), ::css(t.accent));
    css += QStringLiteral("*[ic=\"emptyTitle\"] { color: %1; font-size: %2; font-weight: 700; }\n")
               .arg(::css(t.text), px(13));
    return css;
}

// A key figure: the value above its label, on the colour at 8 %.
QWidget* issueMetric(QLabel*& value, const QString& caption, const QColor& color, const QString& name)
{
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("QWidget#%1 { background: %2; border-radius: 8px; }").arg(name, rgba(color, 0.08)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(0);
    // Handed back through the reference parameter, so that the page can keep the label and
    // refresh() can write the figure. The "0" stands until then.
    value = label(QStringLiteral("0"), "metricValue", box);
    // Sets the colour alone; size and weight come from the page sheet's "metricValue" rule.
    value->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    column->addWidget(value);
    column->addWidget(label(caption, "metricLabel", box));
    return box;
}

QWidget* divider()
{
    auto* line = new QFrame;
    setRole(line, "divider");
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The column header: the select-all box and the sort headers, lined up with the rows' columns.
class IssueCenterPage::ColumnHeader : public QWidget {
public:
    // Created before the page's view exists, which is why place() and eventFilter() test
    // m_page.m_view before they use it.
    explicit ColumnHeader(IssueCenterPage& page) : m_page(page)
    {
        setObjectName(QStringLiteral("issues.columns"));
        setFixedHeight(38);
        m_all = new QCheckBox(this);
        m_all->setObjectName(QStringLiteral("issues.selectAll"));
        m_all->setToolTip(QStringLiteral("Alle sichtbaren markieren"));
        // clicked comes from the user only; sync() calls setChecked(), which does not emit it, so
        // a refresh cannot toggle the selection.
        connect(m_all, &QCheckBox::clicked, this, [this] { toggleAll(); });
        // Each pair is the shown text and the sort key that goes to sortIssues() and is compared
        // with issueSortColumn. place() assigns positions by index, so the order here must stay
        // that of its spans.
        const QList<std::pair<QString, QString>> heads{
            {QStringLiteral("NUMMER"), QStringLiteral("number")},
            {QStringLiteral("NAME / BESCHREIBUNG"), QStringLiteral("name")},
            {QStringLiteral("FIRMA / PRIORITÄT"), QStringLiteral("priority")},
            {QStringLiteral("STATUS"), QStringLiteral("status")},
            {QStringLiteral("ZUSTÄNDIG"), QStringLiteral("responsible")},
            {QStringLiteral("H / N / L FRIST"), QStringLiteral("deadline")}};
        for (const auto& [text, key] : heads) {
            auto* head = new ZarnElidedLabel(this);
            head->setObjectName(QStringLiteral("issues.sort.") + key);
            // The bare text is kept apart from the label's own, because sync() rebuilds the label
            // from it with or without an arrow.
            head->setProperty("headText", text);
            head->setProperty("column", key);
            head->setCursor(Qt::PointingHandCursor);
            // A QLabel has no click signal; eventFilter() turns the mouse release into a sort.
            head->installEventFilter(this);
            m_heads.append(head);
        }
    }

    // Expects a selection already pruned to the visible issues. Only then does an equal count mean
    // that all are ticked: 3 keys for 3 visible issues tick the box, 2 of 3 do not, and an empty
    // list leaves it unticked.
    void sync(const ShellIssueCenterState& center, int visible)
    {
        m_all->setChecked(visible > 0 && center.selectedIssueKeys.size() == visible);
        for (QLabel* head : m_heads) {
            const QString key = head->property("column").toString();
            const bool active = key == center.issueSortColumn;
            QString text = head->property("headText").toString();
            // The active column carries its direction, so "NUMMER" becomes "NUMMER ↑" when
            // ascending.
            if (active)
                text += center.issueSortAscending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
            if (head->text() != text)
                head->setText(text);
            // Re-polished only when the role moves: this runs on every redraw of the shell.
            const QString role = QString::fromLatin1(active ? "sortActive" : "sort");
            if (head->property("ic").toString() != role) {
                setRole(head, active ? "sortActive" : "sort");
                head->style()->unpolish(head);
                head->style()->polish(head);
            }
        }
        place();
    }

    // Asks IssueRowGeometry for the columns at the rows' width and shifts them by the list margin.
    // Until the viewport has a width, the header's own width less both margins stands in for it.
    void place()
    {
        // The rows are as wide as the list's viewport, which a scroll bar narrows.
        const int rowWidth = m_page.m_view && m_page.m_view->viewport()->width() > 0
                                 ? m_page.m_view->viewport()->width()
                                 : width() - 2 * listMargin;
        const IssueRowColumns columns = IssueRowGeometry::columns(rowWidth);
        const double x0 = listMargin;
        const QSize box = m_all->sizeHint();
        // Centres the box in the select column and in the height: a box 18 high in the header's 38
        // starts at y = 10.
        m_all->setGeometry(qRound(x0 + columns.select.x + (columns.select.width - box.width()) / 2),
                           (height() - box.height()) / 2, box.width(), box.height());
        // The same order as m_heads. A new column needs an entry in both lists, since the loop
        // below stops at the shorter one.
        const QList<IssueRowColumns::Span> spans{columns.number, columns.name,        columns.company,
                                                 columns.status, columns.responsible, columns.deadlines};
        for (int i = 0; i < m_heads.size() && i < spans.size(); ++i)
            m_heads[i]->setGeometry(qRound(x0 + spans[i].x), 0, qRound(spans[i].width), height());
    }

    // The list is sized only once its stack shows it, after the header was placed: the header
    // follows the viewport's width from then on.
    void follow(QWidget* viewport) { viewport->installEventFilter(this); }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // Serves two kinds of watched object: the list's viewport for its resizes and the head labels
    // for clicks. A resize returns false so that the viewport still handles it; a click on a head
    // returns true and ends there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_page.m_view && watched == m_page.m_view->viewport()) {
            place();
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // The cast tells the heads from the viewport, which is watched too: a release over the
            // rows is not a QLabel's and passes through.
            if (auto* head = qobject_cast<QLabel*>(watched);
                head && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                ShellIssues::sortIssues(m_page.m_context, head->property("column").toString());
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Decides from the state, not from the box, which has already flipped itself by the time
    // clicked arrives. With 2 of 5 issues selected it adds all 5, and the set ignores the 2 it
    // holds; with 5 of 5 it clears. The next sync() then sets the box to match.
    void toggleAll()
    {
        ShellIssueCenterState& center = m_page.center();
        const bool allTicked =
            !center.visibleIssues.isEmpty() && center.selectedIssueKeys.size() == center.visibleIssues.size();
        m_page.m_context.redraw([&center, allTicked] {
            if (allTicked) {
                center.selectedIssueKeys.clear();
                return;
            }
            for (const ProjectIssue& issue : center.visibleIssues)
                center.selectedIssueKeys.insert(ShellIssues::issueSelectionKey(issue));
        });
    }

    IssueCenterPage& m_page;
    QCheckBox* m_all = nullptr;
    QList<QLabel*> m_heads;
};

// Module and kind are fixed for the page's life; scheduleRefresh() compares the module to notice
// that the shell has moved on. m_kindColor is computed from m_kind, so m_kind must be declared
// before it, as members are initialised in declaration order.
IssueCenterPage::IssueCenterPage(ShellContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_module(context.activeModule()),
      m_kind(IssueFormValues::kindForModule(context.activeModule())), m_kindColor(IssueCenterLogic::kindColor(m_kind))
{
    setObjectName(QStringLiteral("issues.center"));
    setProperty("moduleIndex", context.activeModule());
    // A fallback for a context without shared state, so that center() has something to return.
    if (!m_context.findModuleState<ShellIssueCenterState>())
        m_ownState = std::make_unique<ShellIssueCenterState>();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildFilterBar());
    column->addWidget(buildSelectionBar());
    m_columns = new ColumnHeader(*this);
    column->addWidget(m_columns);

    auto* body = new QWidget;
    // Holds three pages, the skeleton, the list and the empty state; refresh() chooses which one
    // shows.
    m_body = new QStackedLayout(body);
    auto* skeletonHost = new QWidget;
    auto* skeletonColumn = new QVBoxLayout(skeletonHost);
    skeletonColumn->setContentsMargins(listMargin, listMargin, listMargin, listMargin);
    m_skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    m_skeleton->setObjectName(QStringLiteral("issues.skeleton"));
    skeletonColumn->addWidget(m_skeleton);
    skeletonColumn->addStretch(1);
    m_body->addWidget(skeletonHost);
    m_view = new IssueCenterView;
    m_view->setObjectName(QStringLiteral("issues.view"));
    m_body->addWidget(m_view);
    m_columns->follow(m_view->viewport());
    m_empty = buildEmptyState();
    m_body->addWidget(m_empty);
    column->addWidget(body, 1);
    connectView();

    // Must come after the build calls, as it writes to m_kindIcon and looks up two icons that have
    // to be in the widget tree by now.
    restyle();
    // Every redraw of the shell leads here, also one caused by another part of it, so the refresh
    // is queued rather than run on the spot.
    m_context.followRedraws(this, [this] { scheduleRefresh(); });
    // The refresh is needed besides restyle(), because the done chip's icon takes its theme colour
    // there.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        restyle();
        scheduleRefresh();
    });
    // Run directly rather than queued, so that the page is filled when the constructor returns.
    refresh();
}

// Defined here, where ShellIssueCenterState is a complete type, as deleting m_ownState requires.
IssueCenterPage::~IssueCenterPage() = default;

// Looks the shared state up on each call, so one that appears after construction takes over from
// the page's own. A page built while the shared state existed has no own state and relies on the
// shared one staying.
ShellIssueCenterState& IssueCenterPage::center()
{
    if (auto* shared = m_context.findModuleState<ShellIssueCenterState>())
        return *shared;
    return *m_ownState;
}

// May be null when the service is not registered; ensureLoad() and refresh() then go on with an
// empty change key and empty lists.
const IssueCounts* IssueCenterPage::counts() const
{
    return m_context.services().find<IssueCounts>();
}

QWidget* IssueCenterPage::buildHeader()
{
    const KindLook look = lookOf(m_kind);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("issues.header"));
    setRole(bar, "bar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(68);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(12);
    m_kindIcon = new QLabel;
    m_kindIcon->setFixedSize(38, 38);
    m_kindIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_kindIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = label(look.title, "title");
    m_title->setObjectName(QStringLiteral("issues.title"));
    // A long project name is cut rather than widening the page.
    m_project = new ZarnElidedLabel;
    setRole(m_project, "subtitle");
    m_project->setObjectName(QStringLiteral("issues.project"));
    texts->addWidget(m_title);
    texts->addWidget(m_project);
    // The stretch gives the texts all spare width, which pushes the figures and buttons to the
    // right edge.
    row->addLayout(texts, 1);
    row->addWidget(
        issueMetric(m_openValue, QStringLiteral("Offen"), m_kindColor, QStringLiteral("issues.metric.open")));
    row->addWidget(issueMetric(m_overdueValue, QStringLiteral("Überfällig"), IssueCenterLogic::overdueColor,
                               QStringLiteral("issues.metric.overdue")));
    row->addWidget(issueMetric(m_doneValue, QStringLiteral("Erledigt"), IssueCenterLogic::doneColor,
                               QStringLiteral("issues.metric.done")));
    // An RFI has no report text and so gets no button.
    if (!look.report.isEmpty()) {
        QPushButton* report = ZarnForm::button(QStringLiteral("issues.report"), look.report, QStringLiteral("outlined"),
                                               QStringLiteral("picture_as_pdf"), bar);
        // Passes the kind along, since the task page uses this call as well as the defect page.
        connect(report, &QPushButton::clicked, this, [this] { ShellIssues::openDefectReport(m_context, m_kind); });
        row->addWidget(report);
    }
    QPushButton* create = ZarnForm::button(QStringLiteral("issues.create"), look.create, QStringLiteral("filled"),
                                           QStringLiteral("add"), bar);
    // Called without an issue it creates one; the row's edit action passes the issue to the same
    // function.
    connect(create, &QPushButton::clicked, this, [this] { ShellIssues::createOrEditIssue(m_context); });
    row->addWidget(create);
    return bar;
}

// The member pointer names the state string that this box writes, so one function serves all four
// filters. The option's text itself is stored, and refresh() finds the entry again by that text,
// so a renamed option no longer matches a value stored before.
QComboBox* IssueCenterPage::filterDropdown(const QString& key, const QStringList& options,
                                           QString ShellIssueCenterState::*field)
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("issues.filter.") + key);
    setRole(box, "filter");
    box->setFixedWidth(150);
    box->addItems(options);
    box->setProperty("field", key);
    // activated is emitted for a user's choice only. With currentIndexChanged, the
    // setCurrentIndex() in refresh() would come back here and cause another redraw.
    connect(box, &QComboBox::activated, this, [this, box, field](int index) {
        const QString chosen = box->itemText(index);
        if (chosen.isEmpty())
            return;
        m_context.redraw([this, field, chosen] { center().*field = chosen; });
    });
    // refresh() pairs the boxes with the state's fields by their place in this list.
    m_filters.append(box);
    return box;
}

QWidget* IssueCenterPage::buildFilterBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("issues.filters"));
    // On a narrow window the filters wrap onto a second line instead of widening the page; the
    // count takes what its line leaves and stands at the right.
    auto* row = new ZarnFlowLayout(8, Qt::AlignLeft, bar);
    row->setContentsMargins(20, 13, 20, 13);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("issues.filterIcon"));
    icon->setFixedSize(20, 20);
    row->addWidget(icon);
    // The order of these four calls is the order of m_filters and must match the fields list in
    // refresh().
    row->addWidget(filterDropdown(QStringLiteral("status"), IssueCenterLogic::statusOptions(),
                                  &ShellIssueCenterState::issueStatusFilter));
    row->addWidget(filterDropdown(QStringLiteral("deadline"), IssueCenterLogic::deadlineOptions(),
                                  &ShellIssueCenterState::issueDeadlineFilter));
    row->addWidget(filterDropdown(QStringLiteral("source"), IssueCenterLogic::sourceOptions(),
                                  &ShellIssueCenterState::issueSourceFilter));
    row->addWidget(filterDropdown(QStringLiteral("basis"), IssueCenterLogic::basisOptions(),
                                  &ShellIssueCenterState::issueBasisFilter));
    m_doneChip = new QPushButton;
    m_doneChip->setObjectName(QStringLiteral("issues.showDone"));
    setRole(m_doneChip, "chip");
    m_doneChip->setCheckable(true);
    m_doneChip->setCursor(Qt::PointingHandCursor);
    connect(m_doneChip, &QPushButton::clicked, this,
            [this](bool on) { m_context.redraw([this, on] { center().showDoneIssues = on; }); });
    row->addWidget(m_doneChip);
    m_countLabel = label(QString(), "muted");
    m_countLabel->setObjectName(QStringLiteral("issues.count"));
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_countLabel);
    // Refers to the count label just added, so it has to follow that addWidget call.
    row->setGrowingItem(row->count() - 1);
    return bar;
}

// Stays hidden until refresh() finds selected keys. Its buttons work on the selection in the
// state, not on anything held by the bar.
QWidget* IssueCenterPage::buildSelectionBar()
{
    m_selectionBar = new QWidget;
    m_selectionBar->setObjectName(QStringLiteral("issues.selection"));
    setRole(m_selectionBar, "selection");
    m_selectionBar->setAttribute(Qt::WA_StyledBackground);
    m_selectionBar->setFixedHeight(54);
    auto* row = new QHBoxLayout(m_selectionBar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);
    m_selectionLabel = label(QString(), "selected");
    m_selectionLabel->setObjectName(QStringLiteral("issues.selectedCount"));
    row->addWidget(m_selectionLabel);
    QPushButton* bulk = ZarnForm::button(QStringLiteral("issues.bulkEdit"), QStringLiteral("Gemeinsam bearbeiten"),
                                         QStringLiteral("outlined"), QStringLiteral("edit"), m_selectionBar);
    connect(bulk, &QPushButton::clicked, this, [this] { ShellIssues::bulkEditSelectedIssues(m_context); });
    row->addWidget(bulk);
    QPushButton* complete = ZarnForm::button(QStringLiteral("issues.complete"), QStringLiteral("Erledigt setzen"),
                                             QStringLiteral("filled"), QStringLiteral("done_all"), m_selectionBar);
    connect(complete, &QPushButton::clicked, this, [this] { ShellIssues::completeSelectedIssues(m_context); });
    row->addWidget(complete);
    row->addStretch(1);
    QPushButton* clear = ZarnForm::button(QStringLiteral("issues.clearSelection"), QStringLiteral("Auswahl aufheben"),
                                          QStringLiteral("text"), QString(), m_selectionBar);
    connect(clear, &QPushButton::clicked, this,
            [this] { m_context.redraw([this] { center().selectedIssueKeys.clear(); }); });
    row->addWidget(clear);
    // An explicit hide keeps the bar hidden when the page around it is shown.
    m_selectionBar->hide();
    return m_selectionBar;
}

// The texts that depend on the search are left empty here and set by refresh() when it shows this
// page.
QWidget* IssueCenterPage::buildEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("issues.empty"));
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(10);
    // One part of stretch above and two below place the block over the middle: of 300 spare
    // pixels, 100 lie above and 200 below.
    column->addStretch(1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("issues.emptyIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    m_emptyTitle =
        label(QStringLiteral("Keine passenden ") + lookOf(m_kind).noun + QStringLiteral(" gefunden"), "emptyTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyTitle);
    m_emptyHint = label(QString(), "muted");
    m_emptyHint->setObjectName(QStringLiteral("issues.emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    column->addWidget(m_emptyHint);
    m_clearSearch = ZarnForm::button(QStringLiteral("issues.clearSearch"), QStringLiteral("Suche leeren"),
                                     QStringLiteral("outlined"), QStringLiteral("search_off"), empty);
    // The top bar's field follows the search text when the shell redraws.
    connect(m_clearSearch, &QPushButton::clicked, this, [this] { m_context.setSearchText({}); });
    column->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return empty;
}

// Renews what has theme values baked in: the sheet, and the pixmaps, which are drawn in a fixed
// colour and for the screen's pixel ratio.
void IssueCenterPage::restyle()
{
    setStyleSheet(pageStyleSheet(m_kindColor));
    const ZarnThemeTokens& t = zarn();
    const KindLook look = lookOf(m_kind);
    m_kindIcon->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 8px; }").arg(rgba(m_kindColor, 0.12)));
    m_kindIcon->setPixmap(ZarnIcons::pixmap(look.icon, 22, m_kindColor, devicePixelRatioF()));
    // The filter and empty-state icons are not kept as members, so they are found by object name;
    // renaming one would leave it without a picture and without an error.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("issues.filterIcon")))
        icon->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("filter_list"), 20, t.textMuted.toQColor(), devicePixelRatioF()));
    if (auto* icon = findChild<QLabel*>(QStringLiteral("issues.emptyIcon"))) {
        QColor muted = t.textMuted.toQColor();
        muted.setAlphaF(0.45);
        icon->setPixmap(ZarnIcons::pixmap(look.icon, 48, muted, devicePixelRatioF()));
    }
}

// Folds a burst of redraws into one refresh: three calls before control returns to the event loop
// set one timer, and the second and third return at the flag.
void IssueCenterPage::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // With the page as context object, Qt drops the call if the page is deleted first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so that a redraw raised during it can queue the next one.
        m_refreshPending = false;
        // A page left behind by a switch of module must not load its kind into the shared state,
        // or two pages of different kinds would replace each other's load forever.
        if (m_context.activeModule() == m_module)
            refresh();
    });
}

// Starts a load when the project, kind, search or change key differs from that of the last one. An
// equal key returns at once whether that load is running, done or failed, so redraws neither start
// it twice nor repeat a failed one.
void IssueCenterPage::ensureLoad(const QString& projectId)
{
    ShellIssueCenterState& c = center();
    const IssueCounts* issueCounts = counts();
    const QString search = m_context.searchText();
    const QString key = projectId + QLatin1Char('|') + name(m_kind) + QLatin1Char('|') + search + QLatin1Char('|') +
                        (issueCounts ? issueCounts->changeKey(m_context) : QString());
    if (c.issueListFuture && key == c.issueListKey)
        return;
    // Key and future are set before the work starts, so a redraw in the meantime sees this load as
    // the current one.
    c.issueListKey = key;
    // Also serves as the load's identity: the callbacks compare this pointer with issueListFuture
    // to learn whether a newer load has replaced theirs.
    auto load = std::make_shared<ShellIssueListLoad>();
    c.issueListFuture = load;
    const ShellGuard guard(m_context);
    // The state keeps the result, so a load finishing after a switch of kind still serves the
    // page built next.
    auto current = [guard, load]() -> ShellIssueCenterState* {
        if (!guard)
            return nullptr;
        // If the search changes while load A runs, load B takes its place in issueListFuture. When
        // A finishes, the pointers differ, null is returned and A's list does not overwrite the
        // state.
        auto* center = guard->findModuleState<ShellIssueCenterState>();
        return center && center->issueListFuture == load ? center : nullptr;
    };
    // Turns null when the page is deleted, which can happen before the load ends.
    QPointer<IssueCenterPage> page(this);
    // The work captures copies of its three inputs and no page or state; results reach the state
    // only in the callbacks after it.
    ZarnAsync::run(
        m_context.lifetime(),
        [projectId, kind = m_kind, search] {
            return ErrorLog::measure(QStringLiteral("Mängelliste laden"), [&] {
                return ProjectIssueRepository(ZarnDatabase::instance()).list(projectId, kind, search);
            });
        },
        [guard, load, current, projectId, page](const QList<ProjectIssue>& issues) {
            load->finished = true;
            load->issues = issues;
            ShellIssueCenterState* center = current();
            if (!center) {
                // A page without the shared state keeps its own.
                if (page && page->m_ownState && page->m_ownState->issueListFuture == load) {
                    page->m_ownState->lastIssueList = issues;
                    page->m_ownState->lastIssueListProjectId = projectId;
                    page->refresh();
                }
                return;
            }
            center->lastIssueList = issues;
            // Records whose list this is, so that refresh() does not show it under another
            // project.
            center->lastIssueListProjectId = projectId;
            // A hidden shell is not redrawn; the result waits in the state for the next refresh.
            if (guard->shown())
                guard->redraw();
        },
        [guard, load, page](std::exception_ptr) {
            // The timing line is written; the page goes on with the last list.
            load->finished = true;
            load->failed = true;
            // Needed because the load now counts as finished: with nothing to show, this refresh
            // replaces the skeleton with the empty state.
            if (page)
                page->scheduleRefresh();
        });
}

// Brings the widgets in line with the state in one pass. It writes visibleIssues and the pruned
// selection straight into the state and not through redraw(), since a redraw would schedule the
// next refresh, and so on without end.
void IssueCenterPage::refresh()
{
    ShellIssueCenterState& c = center();
    const ZarnWorkspace& workspace = m_context.workspace();
    const QString projectId =
        workspace.projects().isEmpty() ? workspace.activeProjectId() : workspace.activeProject().id;
    ensureLoad(projectId);

    // Static, so that the references below can bind to an empty container without building one on
    // every redraw.
    static const QList<ProjectIssue> none;
    static const QMap<QString, QMap<QString, int>> noInteractions;
    static const QMap<QString, QString> noRooms;
    const IssueCounts* issueCounts = counts();
    // After a switch from project p1 to p2 the stored list still belongs to p1, so an empty one is
    // used until p2 has loaded. While a new search loads within the same project, the previous
    // list stays in use.
    const QList<ProjectIssue>& list = c.lastIssueListProjectId == projectId ? c.lastIssueList : none;
    const QString search = m_context.searchText();
    // Read once and used for the filters, the figures and the view's day, so that they agree even
    // around midnight.
    const IssueCenterLogic::Now now = IssueCenterLogic::Now::read();
    const IssueCenterLogic::Result result =
        IssueCenterLogic::compute(list, issueCounts ? issueCounts->legacyPlanIssues(m_context) : none,
                                  issueCounts ? issueCounts->legacyDocumentIssues(m_context) : none, projectId, m_kind,
                                  search, IssueCenterLogic::Filters::of(c), now);
    // Kept for the handlers: toggleAll() and visibleIssue() work on this list between refreshes.
    c.visibleIssues = result.visible;
    // An issue hidden by a filter or the search loses its tick here and does not get it back when
    // it reappears. The selection bar and the header's box below rely on this having run.
    c.selectedIssueKeys = IssueCenterLogic::pruneSelection(c.selectedIssueKeys, result.visible);

    if (!workspace.projects().isEmpty()) {
        const ProjectInfo& project = workspace.activeProject();
        QStringList parts;
        // Blank parts are left out along with their separator: "12" and "Halle" give "12 · Halle",
        // a blank number gives "Halle".
        for (const QString& part : {project.number, project.name})
            if (!part.trimmed().isEmpty())
                parts << part;
        m_project->setText(parts.join(QStringLiteral(" · ")));
    }
    m_openValue->setText(QString::number(result.figures.open));
    m_overdueValue->setText(QString::number(result.figures.overdue));
    m_doneValue->setText(QString::number(result.figures.done));

    // In the order in which buildFilterBar() creates the boxes; the loop below pairs them by
    // index.
    const QList<QString ShellIssueCenterState::*> fields{
        &ShellIssueCenterState::issueStatusFilter, &ShellIssueCenterState::issueDeadlineFilter,
        &ShellIssueCenterState::issueSourceFilter, &ShellIssueCenterState::issueBasisFilter};
    for (int i = 0; i < m_filters.size() && i < fields.size(); ++i) {
        // Gives -1 when the stored text is not among the options; the box then keeps its entry.
        const int index = m_filters[i]->findText(c.*fields[i]);
        if (index >= 0 && index != m_filters[i]->currentIndex())
            m_filters[i]->setCurrentIndex(index);
    }
    m_doneChip->setChecked(c.showDoneIssues);
    // Counts the done issues of the whole merged list, so the number does not depend on the other
    // filters.
    m_doneChip->setText(QStringLiteral("Erledigte anzeigen (") + QString::number(result.figures.done) +
                        QLatin1Char(')'));
    const QColor chipInk = c.showDoneIssues ? IssueCenterLogic::doneColor : zarn().textMuted.toQColor();
    m_doneChip->setIcon(ZarnIcons::icon(QStringLiteral("check_circle"), 16, chipInk));
    m_countLabel->setText(QString::number(result.visible.size()) + QStringLiteral(" von ") +
                          QString::number(result.merged.size()));

    m_selectionBar->setVisible(!c.selectedIssueKeys.isEmpty());
    m_selectionLabel->setText(QString::number(c.selectedIssueKeys.size()) + QStringLiteral(" markiert"));
    m_columns->setVisible(!result.visible.isEmpty());
    m_columns->sync(c, static_cast<int>(result.visible.size()));

    const bool pending = c.issueListFuture && !c.issueListFuture->finished;
    const QMap<QString, QMap<QString, int>>& interactions =
        issueCounts ? issueCounts->interactionCounts(m_context) : noInteractions;
    const QMap<QString, QString>& roomLabels = issueCounts ? issueCounts->roomLabels(m_context) : noRooms;
    // The rows point into the merged list, which shares the loaded list's storage: an issue that
    // did not change keeps its address from one refresh to the next, so the list's diff needs no
    // look inside it, and no row copies its issue.
    const auto snapshot = std::make_shared<const QList<ProjectIssue>>(result.merged);
    std::vector<IssueCenterRow> rows;
    rows.reserve(result.shown.size());
    // These are positions in the merged list, given in the order of the visible rows.
    for (const qsizetype position : result.shown) {
        const ProjectIssue& issue = snapshot->at(position);
        IssueCenterRow row;
        row.id = ShellIssues::issueSelectionKey(issue);
        // Points at the one issue but shares ownership of the whole snapshot, so a row the view
        // still holds keeps its issue alive after a later refresh has replaced the list.
        row.issue = std::shared_ptr<const ProjectIssue>(snapshot, &issue);
        row.kindColor = m_kindColor;
        row.selected = c.selectedIssueKeys.contains(row.id);
        // Expansion goes by the issue's id, as expandToggled reports it, whereas selection goes by
        // the row's key.
        row.expanded = c.expandedIssueDescriptions.contains(issue.id);
        // An issue without an entry yields an empty map, and both numbers below become 0.
        const QMap<QString, int> counts = interactions.value(issue.id);
        row.comments = counts.value(QStringLiteral("comments"), 0);
        row.attachments = counts.value(QStringLiteral("attachments"), 0);
        row.roomText = IssueCenterLogic::roomText(issue, roomLabels);
        rows.push_back(std::move(row));
    }
    m_view->setToday(now.today);
    m_view->setRows(std::move(rows));

    // Rows come first, so a reload in the background does not hide those already there. The
    // skeleton shows only when there is nothing to list and a load is running, the empty state
    // when there is nothing and no load is pending.
    if (!result.visible.isEmpty()) {
        m_body->setCurrentWidget(m_view);
    } else if (pending) {
        // The stack holds the skeleton's host widget, not the skeleton itself.
        m_body->setCurrentWidget(m_skeleton->parentWidget());
    } else {
        // A search of blanks only counts as none: it gets the filter hint and no button to clear
        // it.
        const QString shownSearch = search.trimmed();
        m_emptyHint->setText(shownSearch.isEmpty() ? QStringLiteral("Filter ändern oder einen neuen Vorgang erstellen.")
                                                   : QStringLiteral("Die Suche „") + shownSearch +
                                                         QStringLiteral("“ oben rechts filtert die Liste."));
        m_clearSearch->setVisible(!shownSearch.isEmpty());
        m_body->setCurrentWidget(m_empty);
    }
}

void IssueCenterPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_columns->place();
}

// Finds the issue by selection key in the list of the last refresh. It returns a copy, so the
// caller's issue stays intact if a redraw replaces that list, and nothing when the issue is no
// longer visible.
std::optional<ProjectIssue> IssueCenterPage::visibleIssue(const QString& key)
{
    for (const ProjectIssue& issue : center().visibleIssues)
        if (ShellIssues::issueSelectionKey(issue) == key)
            return issue;
    return std::nullopt;
}

// The view reports keys, not issues. Handlers that need the issue resolve the key at that moment
// through visibleIssue() and drop the event if it has gone.
void IssueCenterPage::connectView()
{
    connect(m_view, &IssueCenterView::selectionToggled, this, [this](const QString& key, bool selected) {
        m_context.redraw([this, key, selected] {
            if (selected)
                center().selectedIssueKeys.insert(key);
            else
                center().selectedIssueKeys.remove(key);
        });
    });
    connect(m_view, &IssueCenterView::expandToggled, this, [this](const QString& issueId) {
        m_context.redraw([this, issueId] {
            QSet<QString>& expanded = center().expandedIssueDescriptions;
            // remove() returns false when the id was not in the set, so one call tests and
            // collapses, and the insert expands.
            if (!expanded.remove(issueId))
                expanded.insert(issueId);
        });
    });
    connect(m_view, &IssueCenterView::textCommitted, this,
            [this](const QString& key, IssueRowField field, const QString& text) {
                const std::optional<ProjectIssue> issue = visibleIssue(key);
                if (!issue)
                    return;
                const QString trimmed = text.trimmed();
                // Only the edited field is filled in, so the change names that one field.
                InlineIssueChange change;
                switch (field) {
                case IssueRowField::title:
                    // A blank title keeps the old one.
                    if (trimmed.isEmpty() || trimmed == issue->title)
                        return;
                    change.title = trimmed;
                    break;
                // Unlike the title, the description, company and responsible may be blank: an
                // emptied field is passed on as an empty text.
                case IssueRowField::description:
                    change.description = trimmed;
                    break;
                case IssueRowField::company:
                    change.company = trimmed;
                    break;
                case IssueRowField::responsible:
                    change.responsible = trimmed;
                    break;
                }
                ShellIssues::saveInlineIssue(m_context, *issue, change);
            });
    connect(m_view, &IssueCenterView::statusChosen, this, [this](const QString& key, ProjectIssueStatus status) {
        if (const std::optional<ProjectIssue> issue = visibleIssue(key)) {
            InlineIssueChange change;
            change.status = status;
            ShellIssues::saveInlineIssue(m_context, *issue, change);
        }
    });
    // The letter picks the date: "H" is the issue's own dueAt, "N" the payload's followUpDueAt,
    // and anything else finalDueAt. An invalid day changes nothing.
    connect(m_view, &IssueCenterView::deadlineChosen, this,
            [this](const QString& key, const QString& letter, const QDate& day) {
                const std::optional<ProjectIssue> issue = visibleIssue(key);
                if (!issue || !day.isValid())
                    return;
                if (letter == QLatin1String("H")) {
                    InlineIssueChange change;
                    // The chosen calendar day is built as a local date, so 5 March 2025 becomes
                    // local(2025, 3, 5).
                    change.dueAt = ZarnDateTime::local(day.year(), day.month(), day.day());
                    change.updateDue = true;
                    ShellIssues::saveInlineIssue(m_context, *issue, change);
                    return;
                }
                ShellIssues::saveInlineAdditionalDeadline(
                    m_context, *issue,
                    letter == QLatin1String("N") ? QStringLiteral("followUpDueAt") : QStringLiteral("finalDueAt"), day);
            });
    connect(m_view, &IssueCenterView::actionRequested, this, [this](const QString& key, IssueRowAction action) {
        const std::optional<ProjectIssue> issue = visibleIssue(key);
        if (!issue)
            return;
        switch (action) {
        case IssueRowAction::comments:
            ShellIssues::manageIssueComments(m_context, *issue);
            return;
        case IssueRowAction::attachments:
            ShellIssues::manageIssueAttachments(m_context, *issue);
            return;
        // Both actions lead to the issue's location.
        case IssueRowAction::locate:
        case IssueRowAction::open:
            ShellIssues::openIssueLocation(m_context, *issue);
            return;
        case IssueRowAction::history:
            ShellIssues::manageIssueHistory(m_context, *issue);
            return;
        case IssueRowAction::edit:
            ShellIssues::createOrEditIssue(m_context, *issue);
            return;
        case IssueRowAction::remove:
            ShellIssues::deleteSingleIssue(m_context, *issue);
            return;
        // Takes the same path as choosing "done" in the row's status field.
        case IssueRowAction::done: {
            InlineIssueChange change;
            change.status = ProjectIssueStatus::done;
            ShellIssues::saveInlineIssue(m_context, *issue, change);
            return;
        }
        }
    });
}

// The page is created without a parent, so the caller has to place it in a widget tree or delete
// it.
QWidget* ShellIssues::buildIssueCenter(ShellContext& context)
{
    return new IssueCenterPage(context);
}

// Works on the shared state alone; without one the click has no effect.
void ShellIssues::sortIssues(ShellContext& context, const QString& column)
{
    auto* center = context.findModuleState<ShellIssueCenterState>();
    if (!center)
        return;
    // Holds column by reference, so it relies on redraw() running the change before it returns.
    context.redraw([center, &column] {
        IssueCenterLogic::toggleSort(center->issueSortColumn, center->issueSortAscending, column);
    });
}
