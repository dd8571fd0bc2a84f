/*
 * Shows the last selected element as a scrollable column, in two steps. content() first turns the
 * page state and the links into a plain value without touching a widget; build() then makes the
 * widgets from that value and the theme. refresh() joins the two: it runs on changed() of the
 * state or the links and rebuilds only when the new value differs from the shown one. Whatever the
 * tab shows must therefore be part of Ifc3dElementTabContent and its comparison, or a change of it
 * would not reach the screen. The buttons pass their work to the links or the host.
 */
#include "bim/ifc_3d_element_tab.h"

#include "bim/ifc_3d_page.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for an empty text in the value cells as well as for a missing room.
const QString roomDash = QStringLiteral("–");
constexpr int labelColumnWidth = 120;

QString elementMuted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

QLabel* elementValue(const QString& text, QWidget* parent)
{
    auto* value = new QLabel(text.isEmpty() ? roomDash : text, parent);
    value->setObjectName(QStringLiteral("ifc3d.element.value"));
    value->setWordWrap(true);
    // Selectable, so that a value such as the GUID can be copied.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setCursor(Qt::IBeamCursor);
    return value;
}

void addElementRow(QGridLayout* grid, const QString& label, QWidget* value, Qt::Alignment align = Qt::AlignTop)
{
    // A new QGridLayout already counts one row, so the first entry lands in row 1 and row 0 stays
    // empty. After that each call appends below the last.
    const int row = grid->rowCount();
    auto* name = new QLabel(label, value->parentWidget());
    name->setObjectName(QStringLiteral("ifc3d.element.label"));
    name->setWordWrap(true);
    name->setStyleSheet(elementMuted());
    // The alignment is for the label alone; the value fills its cell, so long texts have the full
    // width to wrap in.
    grid->addWidget(name, row, 0, align);
    grid->addWidget(value, row, 1);
}

QGridLayout* elementGrid(QVBoxLayout* column)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(14, 0, 14, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    // The tab uses a separate grid for each section. The common minimum width keeps their label
    // columns in line, and the stretch gives the rest to the values.
    grid->setColumnMinimumWidth(0, labelColumnWidth);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return grid;
}

void addElementRows(QVBoxLayout* column, const QList<Ifc3dTabRow>& rows, QWidget* parent)
{
    QGridLayout* grid = elementGrid(column);
    for (const Ifc3dTabRow& row : rows)
        addElementRow(grid, row.label, elementValue(row.value, parent));
}

} // namespace

namespace Ifc3dElementTabRules {

Ifc3dRoomRow roomRow(const QString& guid, const QStringList& selection, const QMap<QString, BimRoomRef>& rooms)
{
    Ifc3dRoomRow row;
    // With A, B and C selected, the row of A acts on all three. If only B and C are selected, or A
    // alone, it acts on A alone.
    row.targets = selection.size() >= 2 && selection.contains(guid) ? selection : QStringList{guid};
    // Value and link come from the shown element only, also when the buttons act on several.
    const auto found = rooms.constFind(guid);
    row.linked = found != rooms.cend();
    if (row.linked) {
        const QString label = found->label();
        // The dash is put in before the suffix, so a link made by a space to a room with an empty
        // label reads "– (aus dem Modell)".
        row.value = (label.isEmpty() ? roomDash : label) +
                    (found->source == u"ifc_space" ? QStringLiteral(" (aus dem Modell)") : QString());
    } else {
        row.value = roomDash;
    }
    // The number of targets goes before the link: with three targets the button says "3 zuweisen
    // …" whether or not the shown element has a room.
    if (row.targets.size() >= 2)
        row.button = QStringLiteral("%1 zuweisen …").arg(row.targets.size());
    else
        row.button = row.linked ? QStringLiteral("Ändern …") : QStringLiteral("Zuweisen …");
    return row;
}

Ifc3dElementTabContent content(const Ifc3dPageState& state, const Ifc3dElementLinks& links)
{
    Ifc3dElementTabContent tab;
    const std::optional<QString> last = state.lastSelected();
    const Ifc3dModelData& model = state.model();
    // With nothing selected, or a GUID the model doesn't hold, the GUID stays empty. build() takes
    // that as the sign to show only the hint.
    if (!last || !model.indexByGuid.contains(*last))
        return tab;
    const QString& guid = *last;
    tab.guid = guid;
    tab.name = Ifc3dElementFigures::elementName(model, guid);
    // Null without a summary, or when the summary lacks the element. identityRows() is handed the
    // null too, and the properties stay unset.
    const IfcElementInfo* info = links.info(guid);
    tab.rows = Ifc3dElementFigures::identityRows(model, guid, info);
    tab.room = roomRow(guid, state.selection(), links.rooms());
    // The links hold the issues of the whole model, so those of this element are picked out here,
    // in the order of the list.
    for (const BimElementIssue& issue : links.issues())
        if (issue.guid == guid)
            tab.issues.append({issue.displayId, issue.title,
                               issue.status == ProjectIssueStatus::done || issue.status == ProjectIssueStatus::closed});
    tab.quantities = Ifc3dElementFigures::quantityRows(state, guid);
    if (info)
        tab.properties = Ifc3dElementFigures::propertyRows(*info);
    return tab;
}

} // namespace Ifc3dElementTabRules

// The tab keeps references to the state and to the links the state owns, so the state has to
// outlive it. The refresh() at the end fills the tab at once, without waiting for a signal.
Ifc3dElementTab::Ifc3dElementTab(Ifc3dPageState& state, Ifc3dElementTabHost host, QWidget* parent)
    : QScrollArea(parent), m_state(state), m_links(Ifc3dElementLinks::of(state)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("ifc3d.elementTab"));
    // The content takes the width of the viewport, so the word-wrapped labels follow when the
    // panel is resized.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    connect(&m_state, &Ifc3dPageState::changed, this, &Ifc3dElementTab::refresh);
    connect(&m_links, &Ifc3dElementLinks::changed, this, &Ifc3dElementTab::refresh);
    refresh();
}

void Ifc3dElementTab::refresh()
{
    Ifc3dElementTabContent next = Ifc3dElementTabRules::content(m_state, m_links);
    // m_built matters on the first call: without a selection the new content equals the default
    // m_content, and the hint would not be built. Later the comparison spares a rebuild when a
    // signal changes nothing shown here.
    if (m_built && next == m_content)
        return;
    // Has to be compared before m_content is overwritten. For another element the old scroll
    // position means nothing and is dropped.
    const bool sameElement = m_built && next.guid == m_content.guid;
    m_content = std::move(next);
    m_built = true;
    // Read before build(), as setWidget() puts the scroll bars back to 0. It is set again from the
    // event loop, when the new content has had a chance to be laid out and the range is long
    // enough.
    const int scrolled = verticalScrollBar()->value();
    build();
    // A reload of the same element's links keeps the place the user scrolled to.
    if (sameElement && scrolled > 0)
        QTimer::singleShot(0, this, [self = QPointer<Ifc3dElementTab>(this), scrolled] {
            if (self)
                self->verticalScrollBar()->setValue(scrolled);
        });
}

void Ifc3dElementTab::build()
{
    // The old content goes once control is back in the event loop: a button of it may be calling.
    if (QWidget* old = takeWidget()) {
        // takeWidget() gives up ownership, so the old content must be deleted here.
        old->hide();
        old->deleteLater();
    }
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("ifc3d.element"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 8, 0, 14);
    column->setSpacing(4);
    // The layout is already on the widget, as QScrollArea asks; rows added below still count
    // because the widget is resizable.
    setWidget(inner);
    const Ifc3dElementTabContent& tab = m_content;

    if (tab.guid.isEmpty()) {
        auto* hint = new QLabel(QStringLiteral("Bauteil im Modell anklicken."), inner);
        hint->setObjectName(QStringLiteral("ifc3d.element.hint"));
        hint->setStyleSheet(elementMuted());
        hint->setAlignment(Qt::AlignCenter);
        hint->setContentsMargins(14, 24, 14, 0);
        column->addWidget(hint);
        column->addStretch(1);
        return;
    }

    auto* name = new QLabel(tab.name, inner);
    name->setObjectName(QStringLiteral("ifc3d.element.name"));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = name->font();
    bold.setBold(true);
    // A little larger than the normal text: 10 pt becomes 11.5 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    name->setFont(bold);
    name->setContentsMargins(14, 4, 14, 6);
    column->addWidget(name);

    QGridLayout* grid = elementGrid(column);
    for (const Ifc3dTabRow& row : tab.rows)
        addElementRow(grid, row.label, elementValue(row.value, inner));
    auto* roomCell = new QWidget(inner);
    auto* roomLine = new QHBoxLayout(roomCell);
    roomLine->setContentsMargins(0, 0, 0, 0);
    roomLine->setSpacing(4);
    QLabel* room = elementValue(tab.room.value, roomCell);
    room->setObjectName(QStringLiteral("ifc3d.element.room"));
    roomLine->addWidget(room, 1);
    auto* pick = new QPushButton(tab.room.button, roomCell);
    pick->setObjectName(QStringLiteral("ifc3d.element.assignRoom"));
    pick->setProperty("zarnKind", QStringLiteral("text"));
    pick->setCursor(Qt::PointingHandCursor);
    // The targets are copied, as m_content is replaced by the next refresh(). They don't go stale:
    // a selection that changes them also changes the content, and the button is built anew.
    connect(pick, &QPushButton::clicked, this,
            [this, targets = tab.room.targets] { m_links.pickRoom(window(), targets, m_host.say); });
    roomLine->addWidget(pick, 0, Qt::AlignTop);
    // Whether the button shows depends on the shown element alone, but it acts on all targets:
    // with three elements selected, the links of all three are released.
    if (tab.room.linked) {
        auto* unlink = new QToolButton(roomCell);
        unlink->setObjectName(QStringLiteral("ifc3d.element.unassignRoom"));
        unlink->setToolTip(QStringLiteral("Raum lösen"));
        unlink->setAccessibleName(QStringLiteral("Raum lösen"));
        unlink->setAutoRaise(true);
        unlink->setCursor(Qt::PointingHandCursor);
        unlink->setIcon(ZarnIcons::icon(QStringLiteral("link_off"), 18, zarn().text.toQColor()));
        connect(unlink, &QToolButton::clicked, this,
                [this, targets = tab.room.targets] { m_links.unassign(targets, m_host.say); });
        roomLine->addWidget(unlink, 0, Qt::AlignTop);
    }
    // Level with the value beside the taller buttons.
    addElementRow(grid, QStringLiteral("Raum"), roomCell, Qt::AlignVCenter);
    addElementRow(grid, QStringLiteral("GUID"), elementValue(tab.guid, inner));

    auto* issueHead = new QHBoxLayout;
    issueHead->setContentsMargins(0, 0, 14, 0);
    issueHead->addWidget(Ifc3dPage::section(QStringLiteral("MÄNGEL & AUFGABEN"), inner), 1);
    auto* create = new QPushButton(QStringLiteral("Mangel anlegen"), inner);
    create->setObjectName(QStringLiteral("ifc3d.element.createIssue"));
    create->setProperty("zarnKind", QStringLiteral("outlined"));
    create->setIcon(ZarnIcons::icon(QStringLiteral("add"), 18, zarn().text.toQColor()));
    create->setCursor(Qt::PointingHandCursor);
    // The GUID is copied for the same reason as the targets above. A host without createIssue
    // leaves the button without effect.
    connect(create, &QPushButton::clicked, this, [this, guid = tab.guid] {
        if (m_host.createIssue)
            m_host.createIssue(guid);
    });
    issueHead->addWidget(create, 0, Qt::AlignBottom);
    column->addLayout(issueHead);
    if (tab.issues.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Keine."), inner);
        none->setObjectName(QStringLiteral("ifc3d.element.noIssues"));
        none->setStyleSheet(elementMuted());
        none->setContentsMargins(14, 0, 14, 0);
        column->addWidget(none);
    }
    for (const Ifc3dIssueLine& issue : tab.issues) {
        auto* line = new QWidget(inner);
        // The number is part of the object name, so each issue line can be found by it.
        line->setObjectName(QStringLiteral("ifc3d.element.issue.") + issue.displayId);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(line);
        // Drawn for the pixel ratio of the screen, or the icon would be blurred on a scaled
        // display.
        icon->setPixmap(ZarnIcons::pixmap(issue.done ? QStringLiteral("check_circle") : QStringLiteral("warning"), 16,
                                          (issue.done ? zarn().success : zarn().danger).toQColor(),
                                          devicePixelRatioF()));
        row->addWidget(icon);
        auto* id = new QLabel(issue.displayId, line);
        QFont strong = id->font();
        strong.setBold(true);
        id->setFont(strong);
        row->addWidget(id);
        // Only the title has a stretch, so it takes the spare width beside the icon and the
        // number.
        row->addWidget(new ZarnElidedLabel(issue.title, line), 1);
        column->addWidget(line);
    }

    column->addWidget(Ifc3dPage::section(QStringLiteral("MENGEN (GEOMETRIE)"), inner));
    addElementRows(column, tab.quantities, inner);
    // Unset leaves out the whole section; a list that is set but empty still gets its heading.
    if (tab.properties) {
        column->addWidget(Ifc3dPage::section(QStringLiteral("EIGENSCHAFTEN"), inner));
        addElementRows(column, *tab.properties, inner);
    }
    // Takes the spare height, so a short list of rows stays at the top.
    column->addStretch(1);
}
