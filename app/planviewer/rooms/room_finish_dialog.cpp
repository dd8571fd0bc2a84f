/*
 * Lists the project's room finishes by surface and lets the user assign each group to an LV
 * position and apply it. FinishDialogState turns the takeoff's groups into lines; RoomFinishView
 * paints them through a delegate and turns clicks into signals that carry a group key. The state
 * answers a signal by opening the choice menu or by calling the controller, then refreshes its
 * takeoff and sets the lines anew. Painting, hit testing and tooltips share the same static
 * rectangle functions, so what is drawn and what reacts stay in step. Choices stay in the dialog's
 * takeoff until they are applied.
 */
#include "planviewer/rooms/room_finish_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_painted_list.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

using Line = RoomFinishLine;

// Widths of a row's parts, which are laid out from the right edge: button, status, drop-down,
// total. The finish text on the left gets whatever remains.
constexpr int finishPadding = 12;
constexpr int finishGap = 12;
constexpr int applyWidth = 104;
constexpr int statusWidth = 190;
constexpr int choiceWidth = 300;
constexpr int totalWidth = 110;
// The width of the drop-down menu's entries before they are cut.
constexpr int menuTextWidth = 460;

// Each clickable part of a row is addressed by one of these prefixes plus the group's key. The row
// prefix also forms the line's id in the model, so hitRect() and press() can find the row from any
// part's key.
const QString rowPrefix = QStringLiteral("finish.row.");
const QString totalPrefix = QStringLiteral("finish.total.");
const QString choicePrefix = QStringLiteral("finish.choice.");
const QString applyPrefix = QStringLiteral("finish.apply.");

// A part's key split into its prefix and the group key; both empty for no part.
std::pair<QString, QString> splitKey(const QString& key)
{
    // No prefix is the beginning of another, so the order of the tests does not matter.
    // "finish.apply.X" gives "finish.apply." and "X".
    for (const QString& prefix : {rowPrefix, totalPrefix, choicePrefix, applyPrefix})
        if (key.startsWith(prefix))
            return {prefix, key.mid(prefix.size())};
    return {};
}

// Places a box so that it ends just before the x position "right" and is centred vertically: 30
// high in a row of 50, it starts 10 below the row's top.
QRect band(const QRect& row, int right, int width, int height)
{
    return QRect(right - width, row.top() + (row.height() - height) / 2, width, height);
}

// Leaves pen, brush and font changed; paintLine() saves and restores the painter around it.
void paintGroup(QPainter& p, const QRect& rect, const FinishRow& row)
{
    const ZarnThemeTokens& t = zarn();
    p.setPen(t.border.toQColor());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());

    // Finish and rooms.
    const QRect total = RoomFinishView::totalRect(rect);
    // In a row 1000 wide starting at 0, the button begins at 883, the status at 681, the drop-down
    // at 369 and the total at 247; that leaves 247 - 12 - 12 = 223 for the text.
    const int textWidth = total.left() - finishGap - rect.left() - finishPadding;
    p.setFont(zarnFont(13, 700));
    const QFontMetrics bold = p.fontMetrics();
    // Centres two lines of the bold font's height with 2 between them. The smaller second line
    // uses the same height, so both keep a fixed place.
    const int top = rect.top() + (rect.height() - bold.height() * 2 - 2) / 2;
    p.setPen(t.text.toQColor());
    p.drawText(QRect(rect.left() + finishPadding, top, textWidth, bold.height()), Qt::AlignLeft | Qt::AlignVCenter,
               bold.elidedText(row.finish, Qt::ElideRight, textWidth));
    p.setFont(zarnFont(11));
    p.setPen(t.textMuted.toQColor());
    p.drawText(QRect(rect.left() + finishPadding, top + bold.height() + 2, textWidth, bold.height()),
               Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(row.rooms, Qt::ElideRight, textWidth));

    p.setFont(zarnFont(13, 700));
    p.setPen(t.text.toQColor());
    p.drawText(total, Qt::AlignRight | Qt::AlignVCenter, row.total);

    // The drop-down.
    const QRect choice = RoomFinishView::choiceRect(rect);
    // Smoothing is on only for the rounded corners and is switched off again for the parts painted
    // after it.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(t.border.toQColor());
    p.setBrush(t.surface.toQColor());
    p.drawRoundedRect(QRectF(choice).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(zarnFont(12));
    // Keeps 26 free on the right so that a long position text is cut before it reaches the arrow.
    const QRect choiceText = choice.adjusted(10, 0, -26, 0);
    p.setPen(row.choice ? t.text.toQColor() : t.textMuted.toQColor());
    p.drawText(choiceText, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(row.choiceText, Qt::ElideRight, choiceText.width()));
    p.setPen(t.textMuted.toQColor());
    p.drawText(choice.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("▾"));

    // The status, with the wall rule below it.
    const QRect status = RoomFinishView::statusRect(rect);
    p.setFont(zarnFont(12, row.assigned ? 700 : 400));
    // Copied out because the font changes for the rule line; both lines are placed by the height
    // of the status font.
    const QFontMetrics statusMetrics = p.fontMetrics();
    p.setPen(row.assigned ? t.success.toQColor() : t.textMuted.toQColor());
    // Without a rule the status stands alone in the middle; with one, both lines are centred
    // together.
    const int lines = row.ruleLine.isEmpty() ? 1 : 2;
    const int statusTop = rect.top() + (rect.height() - statusMetrics.height() * lines) / 2;
    p.drawText(QRect(status.left(), statusTop, status.width(), statusMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, statusMetrics.elidedText(row.status, Qt::ElideRight, status.width()));
    if (!row.ruleLine.isEmpty()) {
        p.setFont(zarnFont(11));
        p.setPen(t.textMuted.toQColor());
        p.drawText(QRect(status.left(), statusTop + statusMetrics.height(), status.width(), statusMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(row.ruleLine, Qt::ElideRight, status.width()));
    }

    // The text button.
    QColor ink = t.accent.toQColor();
    // Looks disabled only; press() is what refuses the click on such a button.
    if (!row.applyEnabled)
        ink.setAlphaF(0.38f);
    p.setFont(zarnFont(12, 600));
    p.setPen(ink);
    p.drawText(RoomFinishView::applyRect(rect), Qt::AlignCenter, row.applyText);
}

void paintLine(QPainter& p, const QRect& rect, const Line& line)
{
    // The painter is shared by all rows of the view, so its state must not carry over into the
    // next one.
    p.save();
    if (line.kind == Line::Kind::heading) {
        const ZarnThemeTokens& t = zarn();
        p.setFont(zarnFont(11, 800));
        p.setPen(t.textMuted.toQColor());
        // The inset of 8 at the top moves the centred title down by 4, nearer to the rows it
        // heads.
        p.drawText(rect.adjusted(finishPadding, 8, -finishPadding, 0), Qt::AlignLeft | Qt::AlignVCenter, line.title);
    } else {
        paintGroup(p, rect, line.row);
    }
    p.restore();
}

class RoomFinishDelegate : public QStyledItemDelegate {
public:
    explicit RoomFinishDelegate(RoomFinishView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintLine(*p, option.rect, m_view->listModel()->at(index.row()));
    }

    // Headings and groups differ in height, so this view cannot be switched to uniform item sizes
    // as the rooms list is.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool heading = m_view->listModel()->at(index.row()).kind == Line::Kind::heading;
        return {m_view->viewport()->width(), heading ? RoomFinishView::headingHeight : RoomFinishView::rowHeight};
    }

private:
    // Not owned: the view is the delegate's parent and so outlives it.
    RoomFinishView* m_view;
};

// What the dialog works on while it is open; a child of the dialog.
class FinishDialogState : public QObject {
public:
    // Takes its own takeoff from the document at opening. As a child of the dialog it is deleted
    // with it, and so are the connections that use it as their context.
    FinishDialogState(QDialog* dialog, PlanRoomController& rooms, const PlanViewerModel& model, RoomFinishView* view,
                      QPushButton* applyAll)
        : QObject(dialog), m_viewer(&model.events), m_rooms(&rooms), m_document(&model.document),
          m_takeoff(model.document.data()), m_view(view), m_applyAll(applyAll)
    {
    }

    const FinishTakeoff& takeoff() const { return m_takeoff; }

    // Builds all lines from the takeoff and updates the button for applying everything. It has to
    // run after each change to the takeoff, since the view holds copies of the rows.
    void rebuild()
    {
        std::vector<Line> lines;
        // Walks all groups once per surface, so the lines follow the order of the surfaces
        // whatever order the groups are in. The heading is added with a surface's first group; a
        // surface without groups gets none.
        for (const RoomSurface surface : RoomSurfaces::all) {
            bool headed = false;
            for (const FinishGroup& group : m_takeoff.groups()) {
                if (group.surface != surface)
                    continue;
                if (!headed) {
                    lines.push_back({.id = QStringLiteral("finish.section.") + RoomSurfaces::name(surface),
                                     .title = RoomSurfaces::label(surface).toUpper() + QStringLiteral(" · ") +
                                              RoomSurfaces::unit(surface)});
                    headed = true;
                }
                const FinishRow row = m_takeoff.row(group);
                // The id must be the row prefix plus the group's key, because that is what the
                // view searches for when a part is hit.
                lines.push_back({.id = rowPrefix + row.key, .kind = Line::Kind::group, .row = row});
            }
        }
        m_view->setLines(std::move(lines));
        const size_t pending = m_takeoff.pending().size();
        // Shows how many choices are waiting, and 0 disables the button.
        m_applyAll->setText(QStringLiteral("Alle übernehmen (%1)").arg(pending));
        m_applyAll->setEnabled(pending > 0);
    }

    // The key may no longer match a group, and the row may no longer be applicable, so both are
    // checked against the present takeoff.
    void applyOne(const QString& key)
    {
        const FinishGroup* group = groupOf(key);
        if (group && m_takeoff.row(*group).applyEnabled)
            apply({{key, m_takeoff.choice(key)}});
    }

    void applyAll() { apply(m_takeoff.pending()); }

    void openChoices(const QString& key, const QRect& at)
    {
        const FinishGroup* group = groupOf(key);
        if (!group)
            return;
        // The menu opens without blocking and this function returns while it is still showing, so
        // the menu deletes itself on closing.
        auto* menu = new QMenu(m_view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("finish.menu"));
        // Entries are cut by the menu's own font, so one long position text cannot stretch the
        // menu across the screen.
        const QFontMetrics metrics(menu->font());
        const std::optional<QString> chosen = m_takeoff.choice(key);
        const auto add = [&](const QString& text, const std::optional<QString>& id) {
            QAction* action = menu->addAction(metrics.elidedText(text, Qt::ElideRight, menuTextWidth));
            action->setObjectName(QStringLiteral("finish.option.") + id.value_or(QStringLiteral("none")));
            action->setCheckable(true);
            // Two empty optionals are equal, so without a choice the entry "— keine —" gets the
            // tick.
            action->setChecked(chosen == id);
            // Key and id are captured by value, because the handler runs after openChoices() has
            // returned. It changes the dialog's takeoff and the rows; the controller is not called
            // before apply().
            connect(action, &QAction::triggered, this, [this, key, id] {
                m_takeoff.choose(key, id);
                rebuild();
            });
        };
        add(QStringLiteral("— keine —"), std::nullopt);
        for (const LvPosition& position : m_takeoff.options(*group))
            add(FinishTakeoff::optionText(position), position.id);
        // The rectangle is in viewport coordinates, as the view reported it; the menu opens at the
        // lower left corner of the drop-down.
        menu->popup(m_view->viewport()->mapToGlobal(at.bottomLeft()));
    }

private:
    // The result points into the takeoff's own groups, so use it at once and do not keep it across
    // a refresh().
    const FinishGroup* groupOf(const QString& key) const
    {
        for (const FinishGroup& group : m_takeoff.groups())
            if (group.key() == key)
                return &group;
        return nullptr;
    }

    // The common path for one choice and for all of them. The order matters: the controller
    // changes the document, refresh() reads the changed data, and rebuild() shows it.
    void apply(const std::vector<std::pair<QString, std::optional<QString>>>& choices)
    {
        if (!m_viewer || choices.empty())
            return;
        m_rooms->applyFinishChoices(choices);
        // Checked again because the viewer may have been closed during the call; the document
        // pointer below would then no longer be valid.
        if (!m_viewer)
            return;
        m_takeoff.refresh(m_document->data());
        rebuild();
    }

    // The controller and the document live as long as the viewer.
    QPointer<PlanViewerEvents> m_viewer;
    // Plain pointers that do not notice deletion; apply() tests m_viewer before using them.
    PlanRoomController* m_rooms;
    PlanDocument* m_document;
    // Holds the choices made in the menu as well as the groups, so it is refreshed in place after
    // applying and not created anew.
    FinishTakeoff m_takeoff;
    // View and button are children of the same dialog as this object and are not owned here.
    RoomFinishView* m_view;
    QPushButton* m_applyAll;
};

} // namespace

// ---- Model and view ----

RoomFinishModel::RoomFinishModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Ausbau"), {.flex = 1}, [](const Line& line) { return line.title; })}, parent)
{
}

RoomFinishView::RoomFinishView(QWidget* parent) : QListView(parent), m_model(new RoomFinishModel(this))
{
    setObjectName(QStringLiteral("finish.list"));
    setModel(m_model);
    setItemDelegate(new RoomFinishDelegate(this));
    ZarnPaintedList::setUp(this);
    // The rows keep no colours, so a repaint is enough after a theme change. With the viewport as
    // context the connection ends when it is destroyed.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), [this] { viewport()->update(); });
}

// Equal lines leave the model alone, so a rebuild without a visible difference does not reset the
// list.
void RoomFinishView::setLines(std::vector<RoomFinishLine> lines)
{
    if (lines == m_model->rows())
        return;
    m_model->setRows(std::move(lines));
}

// The starting point of the layout: each of the other parts is placed to the left of the one
// before, so a new width here moves them all.
QRect RoomFinishView::applyRect(const QRect& row)
{
    return band(row, row.right() - finishPadding, applyWidth, 30);
}

QRect RoomFinishView::statusRect(const QRect& row)
{
    return band(row, applyRect(row).left() - finishGap, statusWidth, row.height() - 8);
}

QRect RoomFinishView::choiceRect(const QRect& row)
{
    return band(row, statusRect(row).left() - finishGap, choiceWidth, 32);
}

QRect RoomFinishView::totalRect(const QRect& row)
{
    return band(row, choiceRect(row).left() - finishGap, totalWidth, row.height() - 8);
}

// The reverse of keyAt(): from a part's key to its rectangle in viewport coordinates. It gives no
// value for an unknown prefix, a group that is not listed, or a row without a valid rectangle.
std::optional<QRect> RoomFinishView::hitRect(const QString& key) const
{
    const auto [prefix, groupKey] = splitKey(key);
    if (prefix.isEmpty())
        return std::nullopt;
    const int row = m_model->indexOf(rowPrefix + groupKey);
    if (row < 0)
        return std::nullopt;
    const QRect rect = visualRect(m_model->index(row, 0));
    if (!rect.isValid())
        return std::nullopt;
    if (prefix == totalPrefix)
        return totalRect(rect);
    if (prefix == choicePrefix)
        return choiceRect(rect);
    if (prefix == applyPrefix)
        return applyRect(rect);
    return rect;
}

// Acts on a part by its key, as a click does. True means the part was found and usable; for the
// row itself or its total nothing else happens beyond scrolling there.
bool RoomFinishView::press(const QString& key)
{
    const auto [prefix, groupKey] = splitKey(key);
    const int row = m_model->indexOf(rowPrefix + groupKey);
    if (prefix.isEmpty() || row < 0)
        return false;
    // Scrolling comes before the rectangle is read, because it moves the row and the menu is
    // placed by that rectangle.
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    const std::optional<QRect> rect = hitRect(key);
    if (!rect)
        return false;
    if (prefix == applyPrefix) {
        if (!m_model->at(row).row.applyEnabled)
            return false;
        // The receiver may replace all lines while the signal is being handled, so no row may be
        // read from the model after this.
        emit applyPressed(groupKey);
    } else if (prefix == choicePrefix) {
        emit choicePressed(groupKey, *rect);
    }
    return true;
}

// The parts of a row do not overlap, so the order of the tests is free. The status has no key of
// its own and counts as the row; headings and empty space give an empty key.
QString RoomFinishView::keyAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || m_model->at(index.row()).kind != Line::Kind::group)
        return {};
    const QRect rect = visualRect(index);
    const QString groupKey = m_model->at(index.row()).row.key;
    if (applyRect(rect).contains(viewportPos))
        return applyPrefix + groupKey;
    if (choiceRect(rect).contains(viewportPos))
        return choicePrefix + groupKey;
    if (totalRect(rect).contains(viewportPos))
        return totalPrefix + groupKey;
    return rowPrefix + groupKey;
}

// Only remembers what was pressed; the action waits for the release. The base class is not called,
// so the list starts no selection or drag of its own.
void RoomFinishView::mousePressEvent(QMouseEvent* event)
{
    m_pressedKey = event->button() == Qt::LeftButton ? keyAt(event->position().toPoint()) : QString();
    event->accept();
}

void RoomFinishView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out and cleared first, so that nothing is left over for the next click, whatever
    // press() sets off.
    const QString pressed = m_pressedKey;
    m_pressedKey.clear();
    // Counts as a click only if the button is released over the same part: pressing one row's
    // button and letting go over another's does nothing.
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && keyAt(event->position().toPoint()) == pressed)
        press(pressed);
}

bool RoomFinishView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The wall rule's title and summary over the status.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const bool overStatus = index.isValid() && m_model->at(index.row()).kind == Line::Kind::group &&
                                statusRect(visualRect(index)).contains(help->pos());
        const QString tip = overStatus ? m_model->at(index.row()).row.tooltip : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), statusRect(visualRect(index)));
        // Reports the event as handled, so the base class does not look for a tooltip of its own.
        return true;
    }
    // Moves with no button held arrive only while the viewport has mouse tracking on; without it
    // the hand cursor would not follow the pointer.
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const auto [prefix, key] = splitKey(keyAt(move->position().toPoint()));
        const bool clickable = prefix == choicePrefix || prefix == applyPrefix;
        viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Everything but tooltips goes on to the base class, which passes presses and releases to the
    // handlers above.
    return QListView::viewportEvent(event);
}

// ---- Dialog ----

QDialog* RoomFinishDialog::make(QWidget* context, PlanRoomController& rooms, const PlanViewerModel& model)
{
    // Builds and fills the dialog without running it; whoever calls make() has to show it and see
    // to its deletion.
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("finish"), QStringLiteral("format_paint"), t.accent.toQColor(),
                              QStringLiteral("Aufmaß nach Ausbau → LV"), width);
    // Added without text to hold its place at the top: the room count comes from the state, which
    // in turn needs the view and the button created further down.
    QLabel* intro =
        d.addText(QString(), QStringLiteral("finish.intro"), QStringLiteral("color: %1;").arg(css(t.textMuted)));
    if (model.document.data().lvPositions.empty())
        d.addText(QStringLiteral("Dieses Projekt hat noch kein LV – die Mengen je Ausbau stehen trotzdem hier."),
                  QStringLiteral("finish.noLv"), QStringLiteral("color: %1; font-weight: 600;").arg(css(t.warning)));
    auto* view = new RoomFinishView(d.dialog);
    d.content->addWidget(view, 1);

    QPushButton* close =
        d.addButton(QStringLiteral("Schließen"), QStringLiteral("finish.close"), QStringLiteral("text"));
    // The 0 is replaced by the actual count in rebuild() before the dialog is shown.
    QPushButton* applyAll = d.addButton(QStringLiteral("Alle übernehmen (0)"), QStringLiteral("finish.applyAll"),
                                        QStringLiteral("filled"), QStringLiteral("playlist_add_check"));
    // Needs no delete, as the dialog is its parent. It also serves as context for the connections
    // below, which end with it.
    auto* state = new FinishDialogState(d.dialog, rooms, model, view, applyAll);
    intro->setText(QString::number(state->takeoff().roomCount()) +
                   QStringLiteral(" umfahrene Räume im Projekt (jeder Raum einmal, auch wenn er auf mehreren Plänen "
                                  "steht). Mengen aus den Raumkonturen; Wände und Sockel ohne Abzug von Öffnungen, "
                                  "wenn keine erfasst sind. Vorschläge kommen aus dem LV-Text – bitte prüfen und je "
                                  "Ausbau übernehmen."));
    QObject::connect(close, &QPushButton::clicked, d.dialog, &QDialog::accept);
    QObject::connect(applyAll, &QPushButton::clicked, state, [state] { state->applyAll(); });
    QObject::connect(view, &RoomFinishView::applyPressed, state, [state](const QString& key) { state->applyOne(key); });
    QObject::connect(view, &RoomFinishView::choicePressed, state,
                     [state](const QString& key, const QRect& at) { state->openChoices(key, at); });
    // Fills the list for the first time, once the view, the button and the connections are in
    // place.
    state->rebuild();
    d.dialog->resize(width, height);
    return d.dialog;
}

void RoomFinishDialog::show(QWidget* context, PlanRoomController& rooms, const PlanViewerModel& model)
{
    // The context may close while it runs and take it along.
    const QPointer<QDialog> dialog = make(context, rooms, model);
    dialog->exec();
    // Does nothing if the dialog has already gone with its context, because the guarded pointer is
    // null by then.
    delete dialog.data();
}

QMenu* RoomFinishDialog::openMenu(QDialog* dialog)
{
    // The menus are children of the view, which the recursive search covers. A closed menu may
    // remain among them until its delayed deletion, so only a visible one counts.
    for (QMenu* menu : dialog->findChildren<QMenu*>(QStringLiteral("finish.menu")))
        if (menu->isVisible())
            return menu;
    return nullptr;
}
