/*
 * Builds the plan viewer's toolbar: a sideways scrolling row of titled tool groups, with the tools
 * drawer's button fixed to its right. A click runs a callback into one of the session's
 * controllers or opens a shared pop-up menu, whose entries are built afresh each time. Cells hold
 * no state of their own: for most of them the constructor records a binding of small functions
 * that read the session, and refreshState() calls these after a relevant session change and pushes
 * the results into the cells. The cells paint themselves from the current theme, so a theme change
 * only needs a repaint.
 */
#include "planviewer/page/plan_toolbar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/plan_scale_menu.h"
#include "planviewer/controls/plan_zoom_control.h"
#include "planviewer/interaction/plan_navigation_controller.h"
#include "planviewer/markups/plan_markup_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/page/plan_export_controller.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_viewer_session.h"
#include "planviewer/revisions/plan_revision_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>
#include <algorithm>

namespace {

// The pixel sizes from here down are shared by PlanToolCell's sizeHint() and paintEvent(). The two
// must keep agreeing, because the cells have a fixed size policy and whatever is painted beyond
// the hinted size is cut off.
constexpr int toolbarIconSize = 20;
constexpr int drawerIconSize = 22;
constexpr int arrowWidth = 8;
constexpr int drawerCellWidth = 88;
constexpr int drawerCellHeight = 62;
// The room the tools drawer's button keeps free at the right edge.
constexpr int drawerButtonRoom = 48;
// The left sidebar's tab "Räume".
constexpr int roomsSidebarTab = 5;

// Shows the tooltip 300 ms after the pointer came in, sooner than the style's default.
class QuickToolTip : public QObject {
public:
    static constexpr int delayMs = 300;

    // The cell is also the parent, so the filter dies with it and m_cell cannot dangle while the
    // timer runs.
    explicit QuickToolTip(QWidget* cell) : QObject(cell), m_cell(cell)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delayMs);
        // Checked again when the timer fires: the pointer may be elsewhere by then, and a cell
        // without a tooltip text must not show an empty bubble. The text is read here and not at
        // Enter, so a tooltip that refreshState() changed in between is the one shown.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_cell->underMouse() && !m_cell->toolTip().isEmpty())
                QToolTip::showText(QCursor::pos(), m_cell->toolTip(), m_cell);
        });
        cell->installEventFilter(this);
    }

protected:
    // Only the regular ToolTip event is swallowed, otherwise the tip would be requested a second
    // time by Qt's own delay. All other events return false and reach the cell, which still needs
    // them for hover and clicks.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            return true; // shown by the timer instead
        case QEvent::Enter:
            m_timer.start();
            break;
        case QEvent::Leave:
        // A press ends the wait as well, so no tip pops up over a menu the click has just opened.
        // The timer starts only on Enter, so after a click the pointer has to leave and come back
        // before the tip shows again.
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_timer.stop();
            QToolTip::hideText();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_cell;
    QTimer m_timer;
};

// Returns the theme colour with its alpha replaced, where 0 is invisible and 1 opaque. The theme's
// own token is left unchanged.
QColor withAlpha(const ZarnColor& color, double alpha)
{
    QColor c = color.toQColor();
    c.setAlphaF(float(alpha));
    return c;
}

// A menu line with a title and a subtitle, which a plain menu action cannot show.
class TwoLineEntry : public QWidget {
public:
    // Reads the entry only while constructing and keeps nothing but the action, so the entry may
    // be a temporary. Colours and the bold title are fixed here too; that is enough because
    // showMenu() builds new rows each time it opens.
    TwoLineEntry(QWidgetAction* action, const PlanToolEntry& entry, QWidget* parent) : QWidget(parent), m_action(action)
    {
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent() depends
        // on: it decides by underMouse() alone whether to draw the highlight.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        const ZarnThemeTokens& tokens = zarn();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 16, 6);
        row->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(ZarnIcons::pixmap(entry.icon, 18, tokens.text.toQColor(), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new QLabel(entry.label, this);
        title->setFont(zarnFont(12.5, entry.active ? 700 : 500));
        auto* subtitle = new QLabel(entry.subtitle, this);
        subtitle->setFont(zarnFont(11));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.textMuted)));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), zarn().surfaceAlt.toQColor());
    }
    // Clicks land on this widget and not on the menu, so the row has to trigger its action itself.
    // A release outside the row does nothing, which lets the user back out by dragging away before
    // letting go.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action->trigger();
    }

private:
    QWidgetAction* m_action;
};

} // namespace

// ---- PlanToolCell ----

PlanToolCell::PlanToolCell(Look look, const QString& icon, const QString& label, QWidget* parent)
    : QToolButton(parent), m_look(look), m_icon(icon)
{
    // QToolButton paints none of this, since paintEvent() is replaced, but text() is where
    // sizeHint() measures the label and paintEvent() reads it.
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A click must not pull the keyboard focus onto the cell and away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setProperty("pvSelected", false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    showToolTipSooner(this);
}

// The filter needs no owner here because it becomes a child of the cell. Call it once per widget:
// a second call would add a second filter with its own timer.
void PlanToolCell::showToolTipSooner(QWidget* cell)
{
    new QuickToolTip(cell);
}

// refreshState() calls this for every bound cell on each refresh, so an unchanged value returns
// early and costs no repaint. The pvSelected property mirrors the member for readers outside the
// class.
void PlanToolCell::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    setProperty("pvSelected", active);
    updateGeometry();
    update();
}

void PlanToolCell::setIconName(const QString& icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

// Switches between the tall form with the word and the compact one. Both the height and the width
// from sizeHint() depend on it, so the layout must be told in addition to the repaint.
void PlanToolCell::setLabelShown(bool shown)
{
    if (m_labelShown == shown)
        return;
    m_labelShown = shown;
    updateGeometry();
    update();
}

void PlanToolCell::setDropdown(bool dropdown)
{
    m_dropdown = dropdown;
    updateGeometry();
}

// The strongest highlight: paintEvent() tests it before the active state, and it turns the icon
// from the tone colour to the surface colour so that it stays readable on the solid fill.
void PlanToolCell::setFilled(bool filled)
{
    if (m_filled == filled)
        return;
    m_filled = filled;
    update();
}

// The policy is fixed, so this is the cell's real size. The drawer look ignores label and
// dropdown, the icon-only look changes just its height, and the accent and toolbar looks fall
// through to the labelled width below only when labels are shown.
QSize PlanToolCell::sizeHint() const
{
    const int height = m_labelShown ? labelledHeight : compactHeight;
    switch (m_look) {
    case Look::drawer:
        return {drawerCellWidth, drawerCellHeight};
    case Look::iconOnly:
        return {compactHeight, height};
    case Look::accent:
        // The compact width adds up left margin 8, icon 20, gap 4, the word and right margin 10. A
        // word 40 pixels wide gives 82. paintEvent() places the icon at 8 and the word at 32, so a
        // change here needs the same change there.
        if (!m_labelShown) {
            // The word stays beside the icon when the row has no room under it.
            const int textWidth = QFontMetrics(zarnFont(11.5, 700)).horizontalAdvance(text());
            return {8 + toolbarIconSize + 4 + textWidth + 10, height};
        }
        break;
    case Look::toolbar:
        if (!m_labelShown)
            return {compactHeight + (m_dropdown ? arrowWidth : 0), height};
        break;
    }
    // The bold width, so the cell keeps its size when it lights up.
    const int textWidth = QFontMetrics(zarnFont(10.5, 700)).horizontalAdvance(text());
    // The widest of three wins: a floor of 46, the word plus 12, or the icon row plus 12. The icon
    // row is 20, or 30 with an arrow, giving at most 42, so in practice the floor holds until the
    // word is wider than 34 pixels; a word of 60 gives 72.
    const int iconRow = toolbarIconSize + (m_dropdown ? arrowWidth + 2 : 0);
    return {std::max({46, textWidth + 12, iconRow + 12}), height};
}

void PlanToolCell::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool accent = m_look == Look::accent;
    const ZarnColor& tone = accent ? tokens.danger : tokens.accent;
    // Shifted inwards by half a pixel so that the one pixel border runs through pixel centres: it
    // stays sharp under antialiasing and is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    // The order sets the priority: filled beats active, and active beats the idle look. Only an
    // accent cell has an idle tint; other cells stay transparent until hovered, active or filled.
    if (m_filled) {
        fill = tone.toQColor();
    } else if (m_active) {
        fill = accent ? withAlpha(tone, 0.2) : tokens.accentSoft.toQColor();
        border = tone.toQColor();
    } else if (accent) {
        fill = withAlpha(tone, 0.07);
    }
    // Hover and press replace the idle fill only, so a lit cell does not change under the pointer.
    // For an accent cell the tint deepens step by step: 0.07 idle, 0.14 hovered, 0.2 active.
    // Disabled cells do not react.
    if (!m_active && !m_filled && isEnabled() && (underMouse() || isDown()))
        fill = accent ? withAlpha(tone, 0.14) : tokens.surfaceAlt.toQColor();
    if (fill.alpha() > 0 || border.alpha() > 0) {
        p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 6, 6);
    }

    // The tone colours the icon and word of an active or accent cell. The filled case has to come
    // after it, because tone on a tone-coloured box would be invisible.
    QColor ink = (m_active || accent) ? tone.toQColor() : tokens.text.toQColor();
    if (m_filled)
        ink = tokens.surface.toQColor();
    // Disabling is shown in two ways: the icon is drawn in its usual ink at 35 percent opacity,
    // while the word takes the muted text colour at full opacity.
    const qreal iconOpacity = isEnabled() ? 1.0 : 0.35;
    const QColor textInk = isEnabled() ? ink : tokens.textMuted.toQColor();
    const bool drawer = m_look == Look::drawer;
    const int iconSize = drawer ? drawerIconSize : toolbarIconSize;
    const QPixmap icon = ZarnIcons::pixmap(m_icon, iconSize, ink, devicePixelRatioF());

    // At most one of the two is true. A toolbar cell without labels gets neither and shows its
    // icon centred, an accent cell without labels puts the word beside the icon, and the drawer
    // look has the word underneath whatever m_labelShown says.
    const bool labelUnder = drawer || (m_labelShown && m_look != Look::iconOnly);
    const bool labelBeside = accent && !m_labelShown;
    const int arrow = m_dropdown ? arrowWidth + 2 : 0;
    QRect iconRect;
    if (labelBeside) {
        iconRect = QRect(8, (height() - iconSize) / 2, iconSize, iconSize);
    } else {
        const int top = labelUnder ? (drawer ? 10 : 4) : (height() - iconSize) / 2;
        // Icon and arrow are centred as one unit. In a 46 pixel wide dropdown cell the icon starts
        // at (46 - 20 - 10) / 2 = 8; without the arrow it would start at 13.
        iconRect = QRect((width() - iconSize - arrow) / 2, top, iconSize, iconSize);
    }
    p.setOpacity(iconOpacity);
    p.drawPixmap(iconRect, icon);
    if (m_dropdown) {
        // A small down-pointing triangle after the icon.
        const QPointF tip(iconRect.right() + 2 + arrowWidth / 2.0, iconRect.center().y() + 2.5);
        QPainterPath path;
        path.moveTo(tip.x() - 3.5, tip.y() - 3.5);
        path.lineTo(tip.x() + 3.5, tip.y() - 3.5);
        path.lineTo(tip);
        path.closeSubpath();
        p.fillPath(path, ink);
    }
    // Back to full opacity before the word is drawn, otherwise a disabled cell's word would be
    // faded on top of its muted colour.
    p.setOpacity(1);

    if (labelUnder || labelBeside) {
        const bool bold = m_active || accent;
        p.setFont(zarnFont(drawer ? 11.5 : labelBeside ? 11.5 : 10.5, bold ? 700 : 500));
        p.setPen(textInk);
        if (labelBeside) {
            // With the icon at 8 to 27 the word starts at 32 and keeps the measured text width
            // plus 10 pixels, exactly what sizeHint() added for this form.
            const QRect textRect(iconRect.right() + 5, 0, width() - iconRect.right() - 5, height());
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
        } else {
            // In a drawer cell the icon spans rows 10 to 31, the word starts at 37 and has 62 - 37
            // - 2 = 23 pixels of height. The width is a fixed 88 - 4 = 84 there, so long words get
            // an ellipsis, whereas a labelled toolbar cell is sized to its bold word.
            const int top = iconRect.bottom() + (drawer ? 6 : 2);
            const QRect textRect(2, top, width() - 4, height() - top - 2);
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                       p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
        }
    }

    if (drawer && m_active) {
        // The check mark in the top right corner.
        const QRectF badge(width() - 19, 4, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(tone.toQColor());
        p.drawEllipse(badge);
        p.drawPixmap(badge.toRect().adjusted(2, 2, -2, -2),
                     ZarnIcons::pixmap(QStringLiteral("check"), 11, tokens.surface.toQColor(), devicePixelRatioF()));
    }
}

// ---- PlanToolbar ----

QString PlanToolbar::tapToolTip(const QString& label, const QString& hint)
{
    if (hint.isEmpty())
        return label;
    if (hint == label || hint.startsWith(label))
        return hint;
    return label + QStringLiteral(" – ") + hint;
}

// Maps a tool or markup word to its icon name. toolCell(), drawEntries() and shapeEntries() pass
// in names from PlanEnum::name(), so the keys have to match those spellings; a word without an
// entry shows the "build" icon instead of failing.
QString PlanToolbar::wordIcon(const QString& word)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("hand"), QStringLiteral("pan_tool")},
        {QStringLiteral("select"), QStringLiteral("near_me")},
        {QStringLiteral("pen"), QStringLiteral("edit")},
        {QStringLiteral("marker"), QStringLiteral("border_color")},
        {QStringLiteral("text"), QStringLiteral("title")},
        {QStringLiteral("note"), QStringLiteral("sticky_note_2")},
        {QStringLiteral("callout"), QStringLiteral("chat_bubble_outline")},
        {QStringLiteral("arrow"), QStringLiteral("north_east")},
        {QStringLiteral("rectangle"), QStringLiteral("crop_square")},
        {QStringLiteral("ellipse"), QStringLiteral("radio_button_unchecked")},
        {QStringLiteral("triangle"), QStringLiteral("change_history")},
        {QStringLiteral("diamond"), QStringLiteral("diamond")},
        {QStringLiteral("pentagon"), QStringLiteral("pentagon")},
        {QStringLiteral("hexagon"), QStringLiteral("hexagon")},
        {QStringLiteral("star"), QStringLiteral("star_border")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("line"), QStringLiteral("horizontal_rule")},
        {QStringLiteral("length"), QStringLiteral("straighten")},
        {QStringLiteral("area"), QStringLiteral("square_foot")},
        {QStringLiteral("polyline"), QStringLiteral("timeline")},
        {QStringLiteral("perimeter"), QStringLiteral("crop_free")},
        {QStringLiteral("angle"), QStringLiteral("architecture")},
        {QStringLiteral("height"), QStringLiteral("height")},
        {QStringLiteral("count"), QStringLiteral("tag")},
        {QStringLiteral("defect"), QStringLiteral("warning")},
        {QStringLiteral("task"), QStringLiteral("task_alt")},
        {QStringLiteral("rfi"), QStringLiteral("help_outline")},
        {QStringLiteral("quantities"), QStringLiteral("table_rows")},
        {QStringLiteral("layers"), QStringLiteral("layers")},
        {QStringLiteral("compare"), QStringLiteral("compare")},
        {QStringLiteral("download"), QStringLiteral("download")},
        {QStringLiteral("print"), QStringLiteral("print")},
        {QStringLiteral("original"), QStringLiteral("open_in_new")},
    };
    return icons.value(word, QStringLiteral("build"));
}

// Each text is the menu label and also the value handed to armStamp(), so rewording one changes
// what is armed. The list order is the menu order. stampEntries() falls back to "GEPRÜFT", which
// therefore has to stay in the list.
const QStringList& PlanToolbar::stampTexts()
{
    static const QStringList texts{
        QStringLiteral("GEPRÜFT"),
        QStringLiteral("FREIGEGEBEN"),
        QStringLiteral("ERLEDIGT"),
        QStringLiteral("ENTWURF"),
        QStringLiteral("NICHT FREIGEGEBEN"),
        QStringLiteral("ZUR PRÜFUNG"),
        QStringLiteral("IN PRÜFUNG"),
        QStringLiteral("GEPRÜFT MIT BEMERKUNG"),
        QStringLiteral("FREIGEGEBEN MIT AUFLAGEN"),
        QStringLiteral("ABGELEHNT"),
        QStringLiteral("ÜBERARBEITEN"),
        QStringLiteral("KORREKTUR ERFORDERLICH"),
        QStringLiteral("OFFEN"),
        QStringLiteral("IN BEARBEITUNG"),
        QStringLiteral("RÜCKFRAGE"),
        QStringLiteral("BEACHTEN"),
        QStringLiteral("WICHTIG"),
        QStringLiteral("INFO"),
        QStringLiteral("MANGEL"),
        QStringLiteral("NACHARBEIT"),
        QStringLiteral("ABGENOMMEN"),
        QStringLiteral("NICHT ABGENOMMEN"),
        QStringLiteral("BESTAND"),
        QStringLiteral("NEU"),
        QStringLiteral("ABBRUCH"),
        QStringLiteral("REVISION"),
        QStringLiteral("UNGÜLTIG"),
        QStringLiteral("AS BUILT"),
        QStringLiteral("BAUFREIGABE"),
        QStringLiteral("MONTAGEFREIGABE"),
    };
    return texts;
}

// The order matters: the scroll area and its row come first because the cell helpers use the row
// as parent, and the theme is applied last because it walks all bindings and separators. The
// session must outlive the toolbar, since the callbacks keep referring to it.
PlanToolbar::PlanToolbar(PlanViewerSession& page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("pv.toolbar"));
    // A QWidget subclass does not paint a style sheet background without this attribute, and
    // applyTheme() sets the background that way.
    setAttribute(Qt::WA_StyledBackground);
    // A narrow window scrolls the row instead of growing the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pv.toolbar.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Hidden, not gone: eventFilter() still moves the horizontal bar's value to scroll the row.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to the viewport when there is room, where the stretch at its end takes up the
    // surplus. When its cells need more than the viewport, it keeps its minimum width and scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->installEventFilter(this);
    auto* row = new QWidget(m_scroll);
    row->setObjectName(QStringLiteral("pv.toolbar.row"));
    row->setAttribute(Qt::WA_StyledBackground);
    m_groups = new QHBoxLayout(row);
    m_groups->setContentsMargins(8, 5, 8, 5);
    m_groups->setSpacing(0);
    m_scroll->setWidget(row);
    outer->addWidget(m_scroll, 1);

    // This slot sits next to the scroll area and not inside it, so the drawer button stays visible
    // however far the row is scrolled.
    auto* drawerSlot = new QWidget(this);
    drawerSlot->setFixedWidth(drawerButtonRoom);
    auto* drawerRow = new QHBoxLayout(drawerSlot);
    drawerRow->setContentsMargins(0, 0, 8, 0);
    drawerRow->addStretch(1);
    drawerRow->addWidget(drawerButton(), 0, Qt::AlignVCenter);
    outer->addWidget(drawerSlot);

    // One menu serves all dropdown cells; showMenu() empties and refills it for the cell that was
    // clicked.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pv.tools.menu"));

    // Builds a test that reads the selection each time it is called, so the binding follows later
    // changes. With no markup kind armed the comparison is false.
    const auto kindIs = [this](PlanMarkupKind kind) {
        return [this, kind] { return m_page.selection().markupKind == kind; };
    };
    // The returned callback stores the bare pointer and converts it only at the click, so word
    // must be a string literal or live as long as the toolbar.
    const auto action = [this](const char* word) {
        return [this, word] { m_page.menu().handleTopMenuAction(QString::fromLatin1(word)); };
    };
    const auto arm = [this](PlanMarkupKind kind) { return [this, kind] { m_page.markups().activateMarkup(kind); }; };

    addGroup(QStringLiteral("DATEI"),
             {dropdown(QStringLiteral("pv.tools.file"), QStringLiteral("folder_open"), QStringLiteral("Datei"),
                       QStringLiteral("Herunterladen, Drucken, PDF-Export, Original öffnen"),
                       [this] { return fileEntries(); })});
    addGroup(QStringLiteral("NAVIGATION"),
             {toolCell(PlanTool::hand, QStringLiteral("Hand")), toolCell(PlanTool::select, QStringLiteral("Auswahl"))});
    addGroup(QStringLiteral("PLANINHALT"),
             {defectCell(),
              dropdown(QStringLiteral("pv.tools.objects"), QStringLiteral("assignment"), QStringLiteral("Vorgang"),
                       QStringLiteral("Aufgabe oder RFI im Plan erfassen"), [this] { return objectEntries(); })});
    addGroup(QStringLiteral("ZEICHNEN & MARKUP"),
             {tap(QStringLiteral("cloud"), wordIcon(QStringLiteral("cloud")), QStringLiteral("Wolke"),
                  QStringLiteral("Wolke in den Plan zeichnen"), kindIs(PlanMarkupKind::cloud), action("markup_cloud")),
              tap(QStringLiteral("arrow"), wordIcon(QStringLiteral("arrow")), QStringLiteral("Pfeil"),
                  QStringLiteral("Pfeil in den Plan zeichnen"), kindIs(PlanMarkupKind::arrow), action("markup_arrow")),
              tap(QStringLiteral("text"), wordIcon(QStringLiteral("text")), QStringLiteral("Text"),
                  QStringLiteral("Text in den Plan setzen"), kindIs(PlanMarkupKind::text), arm(PlanMarkupKind::text)),
              tap(QStringLiteral("callout"), wordIcon(QStringLiteral("callout")), QStringLiteral("Callout"),
                  QStringLiteral("Callout: zuerst Zielpunkt, dann Position des Textfelds"),
                  kindIs(PlanMarkupKind::callout), arm(PlanMarkupKind::callout)),
              dropdown(QStringLiteral("pv.tools.draw"), QStringLiteral("draw"), QStringLiteral("Zeichnen"),
                       QStringLiteral("Stift, Marker, Textnotiz, Linie, Rechteck, Ellipse"),
                       [this] { return drawEntries(); }),
              dropdown(QStringLiteral("pv.tools.shape"), QStringLiteral("category"), QStringLiteral("Formen"),
                       QStringLiteral("Form auswählen"), [this] { return shapeEntries(); })});
    addGroup(QStringLiteral("MESSEN"),
             {toolCell(PlanTool::length, QStringLiteral("Länge")), toolCell(PlanTool::area, QStringLiteral("Fläche")),
              dropdown(QStringLiteral("pv.tools.measure"), QStringLiteral("more_horiz"), QStringLiteral("Weitere"),
                       QStringLiteral("Polylinie, Umfang, Winkel, Höhe"), [this] { return measureEntries(); })});

    // Created ahead of its group because m_bindings.last() means this cell only until the next
    // helper appends a binding of its own.
    PlanToolCell* room =
        dropdown(QStringLiteral("pv.tools.room"), QStringLiteral("meeting_room"), QStringLiteral("Raum"),
                 QStringLiteral("Raum – Räume erfassen und öffnen"), [this] { return roomEntries(); });
    // Lit by the room modes and the sidebar's tab, not by its entries.
    m_bindings.last().active = [this] {
        const PlanViewerPageState& state = m_page.state();
        return state.roomTracing || state.roomAutoDetect || state.leftSidebarTab == roomsSidebarTab;
    };
    // Without entries refreshState() keeps the cell's own icon and does not build the room list.
    // The menu still opens, because the click handler holds its own copy of the entries function.
    m_bindings.last().entries = {};
    addGroup(QStringLiteral("RÄUME & MENGEN"),
             {room, toolCell(PlanTool::count, QStringLiteral("Anzahl")),
              tap(
                  QStringLiteral("quantities"), wordIcon(QStringLiteral("quantities")), QStringLiteral("Mengen/LV"),
                  QStringLiteral("Mengen / LV ein- oder ausblenden"),
                  [this] { return m_page.document().data().bottomPanelVisible; },
                  [this] { m_page.menu().activateToolFromOverflow(QStringLiteral("quantities")); }),
              tap(
                  QStringLiteral("legend"), QStringLiteral("legend_toggle"), QStringLiteral("Legende"),
                  QStringLiteral("Mengenlegende im Plan ein- oder ausblenden"),
                  [this] { return m_page.document().data().showQuantityLegend; },
                  [this] { m_page.navigation().toggleQuantityLegend(); })});
    // The stamp dropdown has to stay last in this list: braced lists are evaluated left to right,
    // so its binding is the one m_bindings.last() finds after the call.
    addGroup(
        QStringLiteral("MEDIEN"),
        {tap(QStringLiteral("image"), QStringLiteral("image"), QStringLiteral("Bild"), QStringLiteral("Bild einfügen"),
             kindIs(PlanMarkupKind::image), [this] { m_page.markups().chooseImageForPlan(); }),
         dropdown(QStringLiteral("pv.tools.screenshot"), QStringLiteral("screenshot"), QStringLiteral("Screenshot"),
                  QStringLiteral("Planausschnitt aufnehmen"), [this] { return screenshotEntries(); }),
         dropdown(QStringLiteral("pv.tools.stamp"), QStringLiteral("approval"), QStringLiteral("Stempel"),
                  QStringLiteral("Stempel auswählen"), [this] { return stampEntries(); })});
    // Lit for the stamp kind also when a preset armed a text the menu does not list.
    m_bindings.last().active = kindIs(PlanMarkupKind::stamp);

    // The scale menu and the zoom controls are placed in the group like cells but get no binding,
    // so refreshState() does not touch them.
    m_scale = new PlanScaleMenu(page.scale(), page.model(),
                                {[&page] { page.quantities().startReferenceCalibration(); },
                                 [&page] { page.quantities().removeCalibrationForCurrentPlan(); },
                                 [&page] { page.quantities().startLocalScaleRegion(); }},
                                row);
    m_scale->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    PlanToolCell* search = tap(
        QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("Suchen"),
        QStringLiteral("Text im Plan suchen (Strg+F)"), [this] { return m_page.state().textSearchOpen; },
        [this] { m_page.navigation().openTextSearch(); });
    // Overrides the state tap() set: the cell is usable only while a plan is active, and
    // refreshState() evaluates this again on each pass.
    m_bindings.last().enabled = [this] { return m_page.document().activePlanPath().has_value(); };
    addGroup(QStringLiteral("ANSICHT"),
             {m_scale, search, new PlanZoomControl(page.navigation(), page.pdfController(), row),
              PlanZoomControl::fitButton(page.navigation(), row)});

    PlanToolCell* labels = tap(
        QStringLiteral("labels"), QStringLiteral("label"), QStringLiteral("Beschriftung"), QString(),
        [this] { return m_page.document().data().showToolbarLabels; }, [this] { m_page.menu().toggleToolbarLabels(); });
    // The tooltip names what a click will do, so it flips with the setting, unlike the fixed texts
    // of the other bound cells. tap() got an empty hint, and its plain label is replaced on the
    // first refresh.
    m_bindings.last().toolTip = [this] {
        return m_page.document().data().showToolbarLabels ? QStringLiteral("Beschriftung der Werkzeuge ausblenden")
                                                          : QStringLiteral("Beschriftung der Werkzeuge anzeigen");
    };
    addGroup(QStringLiteral("EXTRAS"),
             {tap(
                  QStringLiteral("layers"), wordIcon(QStringLiteral("layers")), QStringLiteral("Ebenen"),
                  QStringLiteral("Revisions-Overlay / Ebenen"),
                  [this] { return m_page.state().revisionOverlayEnabled; }, [this] { toggleOverlay(); }),
              tap(
                  QStringLiteral("compare"), wordIcon(QStringLiteral("compare")), QStringLiteral("Vergleich"),
                  QStringLiteral("Split View / Planvergleich"), [] { return false; },
                  [this] { m_page.navigation().chooseSplitView(); }),
              labels});
    m_groups->addStretch(1);

    // The only trigger for later state updates besides a theme change. Session state that a
    // binding reads must be announced with one of these four flags, or its cell keeps showing the
    // old state.
    connect(&page, &PlanViewerSession::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::tool | PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshState();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanToolbar::applyTheme);
    applyTheme();
}

bool PlanToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel scrolls the row sideways: it has no vertical extent to scroll.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // One usual wheel notch of 120 moves the row by 60 pixels, to the left when turned away
        // from the user. A horizontal delta from a touchpad or tilting wheel takes precedence, and
        // setValue() clamps at both ends.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Creates a plain click cell and its binding. The hint goes through tapToolTip(), and the icon is
// also stored in the binding, because refreshState() sets it again each time.
PlanToolCell* PlanToolbar::tap(const QString& word, const QString& icon, const QString& label, const QString& hint,
                               std::function<bool()> active, std::function<void()> run)
{
    auto* cell = new PlanToolCell(PlanToolCell::Look::toolbar, icon, label, m_scroll->widget());
    cell->setObjectName(QStringLiteral("pv.tools.") + word);
    cell->setToolTip(tapToolTip(label, hint));
    // Has to be tested before run is moved into the connection. A cell without a run function
    // stays visible but greyed out, and refreshState() leaves that alone unless the binding has an
    // enabled test.
    cell->setEnabled(bool(run));
    if (run)
        connect(cell, &QToolButton::clicked, this, [run = std::move(run)] { run(); });
    m_bindings.append({cell, std::move(active), {}, {}, icon, {}});
    return cell;
}

PlanToolCell* PlanToolbar::toolCell(PlanTool tool, const QString& label)
{
    // The enum's name serves both as object name suffix and as key for the icon. Label and hint
    // are the same, so tapToolTip() reduces the tooltip to the label.
    const QString word = PlanEnum::name(tool);
    return tap(
        word, wordIcon(word), label, label, [this, tool] { return m_page.state().tool == tool; },
        [this, tool] { m_page.setTool(tool); });
}

// Creates a cell that opens a menu. The entries function is used three ways: by the click to fill
// the menu, by the active test, and by refreshState() to pick an icon. It therefore runs on
// refreshes without any menu opening and must stay cheap and free of side effects.
PlanToolCell* PlanToolbar::dropdown(const QString& key, const QString& icon, const QString& label,
                                    const QString& toolTip, Entries entries)
{
    auto* cell = new PlanToolCell(PlanToolCell::Look::toolbar, icon, label, m_scroll->widget());
    cell->setObjectName(key);
    cell->setToolTip(toolTip);
    cell->setDropdown(true);
    // A pop-up of its own instead of setMenu(): the menu's own loop would block the click.
    connect(cell, &QToolButton::clicked, this, [this, cell, entries] { showMenu(cell, entries); });
    const auto anyActive = [entries] {
        const QList<PlanToolEntry> list = entries();
        return std::any_of(list.begin(), list.end(), [](const PlanToolEntry& e) { return e.active; });
    };
    // entries may be moved only here, after the click handler and the active test have taken their
    // copies.
    m_bindings.append({cell, anyActive, {}, std::move(entries), icon, {}});
    return cell;
}

// Does not use tap(), which creates the toolbar look only. The binding makes refreshState() treat
// it like the others, and it is lit while a defect is waiting to be placed.
PlanToolCell* PlanToolbar::defectCell()
{
    auto* cell = new PlanToolCell(PlanToolCell::Look::accent, wordIcon(QStringLiteral("defect")),
                                  QStringLiteral("Mangel"), m_scroll->widget());
    cell->setObjectName(QStringLiteral("pv.tools.defect"));
    cell->setToolTip(QStringLiteral("Mangel im Plan erfassen"));
    connect(cell, &QToolButton::clicked, this, [this] { m_page.menu().handleTopMenuAction(QStringLiteral("defect")); });
    m_bindings.append({cell,
                       [this] { return m_page.selection().pendingObjectType == ProjectObjectType::defect; },
                       {},
                       {},
                       cell->iconName(),
                       {}});
    return cell;
}

// Has no binding and sits outside the row, so refreshState() updates it by name. The click only
// flips the session's flag; the button's look follows once the session reports the change.
PlanToolCell* PlanToolbar::drawerButton()
{
    m_drawerButton = new PlanToolCell(PlanToolCell::Look::iconOnly, QStringLiteral("menu_open"),
                                      QStringLiteral("Werkzeugkasten"), this);
    m_drawerButton->setObjectName(QStringLiteral("pv.tools.drawer"));
    connect(m_drawerButton, &QToolButton::clicked, this,
            [this] { m_page.menu().setToolsDrawerOpen(!m_page.state().toolsDrawerOpen); });
    return m_drawerButton;
}

// The title is not drawn; it only names the group for assistive technology. Each group is followed
// by a separator line with 6 pixels on both sides, the last one included.
void PlanToolbar::addGroup(const QString& title, const QList<QWidget*>& cells)
{
    auto* group = new QWidget(m_scroll->widget());
    group->setObjectName(QStringLiteral("pv.toolsGroup"));
    group->setAccessibleName(title);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget* cell : cells) {
        // The cells were created as children of the row, before their group existed. From here on
        // the group owns them.
        cell->setParent(group);
        row->addWidget(cell, 0, Qt::AlignVCenter);
    }
    m_groups->addWidget(group);
    m_groups->addSpacing(6);
    auto* line = new QFrame(m_scroll->widget());
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Remembered because height and colour are set elsewhere: refreshState() matches the height to
    // the label mode, and applyTheme() sets the colour.
    m_separators << line;
    m_groups->addWidget(line);
    m_groups->addSpacing(6);
}

// Fills the shared menu from a fresh list, so active marks and disabled entries reflect the moment
// of the click. Entries with a subtitle become a TwoLineEntry row, the others plain actions, and
// the rest of the setup is the same for both.
void PlanToolbar::showMenu(PlanToolCell* cell, const Entries& entries)
{
    // Also deletes the previous actions, which belong to the menu, and with them the row widgets
    // of the two-line entries.
    m_menu->clear();
    const ZarnThemeTokens& tokens = zarn();
    for (const PlanToolEntry& entry : entries()) {
        QAction* action = nullptr;
        if (entry.subtitle.isEmpty()) {
            action = m_menu->addAction(ZarnIcons::icon(entry.icon, 18, tokens.text.toQColor()), entry.label);
            QFont font = m_menu->font();
            font.setBold(entry.active);
            action->setFont(font);
        } else {
            auto* widgetAction = new QWidgetAction(m_menu);
            widgetAction->setText(entry.label);
            widgetAction->setDefaultWidget(new TwoLineEntry(widgetAction, entry, m_menu));
            m_menu->addAction(widgetAction);
            action = widgetAction;
        }
        // An empty run function is how the entry builders mark something as unavailable: it is
        // listed but cannot be chosen.
        action->setEnabled(bool(entry.run));
        action->setCheckable(false);
        action->setProperty("pvSelected", entry.active);
        // run is copied because the list exists only during the loop. The menu closes first, since
        // a two-line row triggers its action without the menu's own mouse handling, and the focus
        // goes to the plan once the entry has run.
        if (entry.run)
            connect(action, &QAction::triggered, this, [this, run = entry.run] {
                m_menu->close();
                run();
                focusPlan();
            });
    }
    // popup() returns at once, unlike exec(), so the cell's click finishes normally while the menu
    // is open. The menu's corner goes to the bottom left of the cell.
    m_menu->popup(cell->mapToGlobal(QPoint(0, cell->height())));
}

void PlanToolbar::toggleOverlay()
{
    // A running overlay goes off without asking; otherwise the revisions to compare are chosen.
    if (!m_page.state().revisionOverlayEnabled) {
        m_page.revisions().chooseOverlayComparison();
        return;
    }
    m_page.revisions().closeRevisionComparison();
}

// Hands the keyboard back to the plan after a menu choice. A session without a host is allowed,
// and the focus then stays where it is.
void PlanToolbar::focusPlan()
{
    if (PlanViewerSessionHost* host = m_page.host())
        host->focusPlanArea();
}

QList<PlanToolEntry> PlanToolbar::fileEntries()
{
    const bool planOpen = m_page.document().activePlanPath().has_value();
    // Returns the callback unchanged with a plan open, and an empty one otherwise, which
    // showMenu() turns into a disabled line.
    const auto when = [planOpen](std::function<void()> run) { return planOpen ? run : std::function<void()>(); };
    QList<PlanToolEntry> entries{
        {QStringLiteral("download"),
         QStringLiteral("Download"),
         false,
         when([this] { m_page.exports().downloadActivePlan(); }),
         {}},
        {QStringLiteral("print"),
         QStringLiteral("Drucken"),
         false,
         when([this] { m_page.exports().printActivePlan(); }),
         {}},
        {QStringLiteral("picture_as_pdf"),
         QStringLiteral("PDF mit Markups exportieren"),
         false,
         when([this] { m_page.exports().exportPlanPdfWithMarkups(); }),
         {}},
        {QStringLiteral("open_in_new"),
         QStringLiteral("Im Standardprogramm öffnen"),
         false,
         when([this] { m_page.exports().openActivePlanOriginal(); }),
         {}},
    };
    // Listed only when the page was given such a callback. It does not pass through the plan check
    // above, so it stays enabled without an active plan.
    if (const std::function<void()>& own = m_page.params().onOpenInOwnWindow)
        entries.append(
            {QStringLiteral("open_in_browser"), QStringLiteral("In eigenem Fenster öffnen"), false, own, {}});
    return entries;
}

QList<PlanToolEntry> PlanToolbar::objectEntries()
{
    const std::optional<ProjectObjectType> pending = m_page.selection().pendingObjectType;
    return {
        {wordIcon(QStringLiteral("task")),
         QStringLiteral("Aufgabe"),
         pending == ProjectObjectType::task,
         [this] { m_page.menu().handleTopMenuAction(QStringLiteral("task")); },
         {}},
        {wordIcon(QStringLiteral("rfi")),
         QStringLiteral("RFI (Rückfrage)"),
         pending == ProjectObjectType::rfi,
         [this] { m_page.menu().handleTopMenuAction(QStringLiteral("rfi")); },
         {}},
    };
}

QList<PlanToolEntry> PlanToolbar::drawEntries()
{
    const std::optional<PlanMarkupKind> kind = m_page.selection().markupKind;
    // With an action word the entry goes through the menu controller, without one it arms the
    // markup directly. Either way it is marked by the armed kind alone. The word must be a
    // literal, as the callback keeps only the pointer.
    const auto entry = [this, kind](PlanMarkupKind of, const QString& label, const char* actionWord) {
        std::function<void()> run = [this, of] { m_page.markups().activateMarkup(of); };
        if (actionWord)
            run = [this, actionWord] { m_page.menu().handleTopMenuAction(QString::fromLatin1(actionWord)); };
        return PlanToolEntry{wordIcon(PlanEnum::name(of)), label, kind == of, run, {}};
    };
    return {
        entry(PlanMarkupKind::pen, QStringLiteral("Stift (freihand)"), nullptr),
        entry(PlanMarkupKind::marker, QStringLiteral("Marker"), nullptr),
        entry(PlanMarkupKind::note, QStringLiteral("Textnotiz"), "markup_note"),
        entry(PlanMarkupKind::line, QStringLiteral("Linie"), nullptr),
        entry(PlanMarkupKind::rectangle, QStringLiteral("Rechteck"), "markup_rectangle"),
        entry(PlanMarkupKind::ellipse, QStringLiteral("Ellipse / Kreis"), nullptr),
    };
}

// Rectangle and ellipse are listed under drawEntries() too, so arming one of them lights both
// dropdown cells.
QList<PlanToolEntry> PlanToolbar::shapeEntries()
{
    const std::optional<PlanMarkupKind> kind = m_page.selection().markupKind;
    QList<PlanToolEntry> entries;
    const std::pair<PlanMarkupKind, QString> shapes[] = {
        {PlanMarkupKind::rectangle, QStringLiteral("Rechteck")},
        {PlanMarkupKind::ellipse, QStringLiteral("Ellipse / Kreis")},
        {PlanMarkupKind::triangle, QStringLiteral("Dreieck")},
        {PlanMarkupKind::diamond, QStringLiteral("Raute")},
        {PlanMarkupKind::pentagon, QStringLiteral("Fünfeck")},
        {PlanMarkupKind::hexagon, QStringLiteral("Sechseck")},
        {PlanMarkupKind::star, QStringLiteral("Stern")},
    };
    // The shape is captured through an initialiser because C++17 lambdas cannot capture a
    // structured binding directly. The copy is needed anyway: the array is gone when the entry
    // runs.
    for (const auto& [shape, label] : shapes)
        entries.append({wordIcon(PlanEnum::name(shape)),
                        label,
                        kind == shape,
                        [this, shape = shape] { m_page.markups().activateMarkup(shape); },
                        {}});
    return entries;
}

// Combines two sources: polyline and perimeter are tools of the page, angle and height are markup
// kinds of the selection. Each entry therefore tests and sets its own kind of state.
QList<PlanToolEntry> PlanToolbar::measureEntries()
{
    const PlanViewerPageState& state = m_page.state();
    const PlanSelection& sel = m_page.selection();
    return {
        {wordIcon(QStringLiteral("polyline")),
         QStringLiteral("Polylinie"),
         state.tool == PlanTool::polyline,
         [this] { m_page.setTool(PlanTool::polyline); },
         {}},
        {wordIcon(QStringLiteral("perimeter")),
         QStringLiteral("Umfang"),
         state.tool == PlanTool::perimeter,
         [this] { m_page.setTool(PlanTool::perimeter); },
         {}},
        {wordIcon(QStringLiteral("angle")),
         QStringLiteral("Winkel (drei Punkte)"),
         sel.markupKind == PlanMarkupKind::angle,
         [this] { m_page.markups().activateMarkup(PlanMarkupKind::angle); },
         {}},
        {wordIcon(QStringLiteral("height")),
         QStringLiteral("Höhenunterschied"),
         sel.markupKind == PlanMarkupKind::height,
         [this] { m_page.markups().activateMarkup(PlanMarkupKind::height); },
         {}},
    };
}

QList<PlanToolEntry> PlanToolbar::roomEntries()
{
    // The value is a literal whose pointer the callback keeps until the click, and
    // chooseRoomEntry() compares it as text. A new entry needs its word in both places.
    const auto choose = [this](const char* value) {
        return std::function<void()>([this, value] { chooseRoomEntry(QString::fromLatin1(value)); });
    };
    // One recognition at a time.
    const PlanViewerPageState& state = m_page.state();
    // While either recognition runs, the entry for all rooms gets an empty callback and shows
    // disabled; the other entries stay available. The flags are read when the menu opens, so a
    // menu already open does not change.
    const bool recognizing = state.recognizingRoom || state.recognizingAllRooms;
    return {
        {QStringLiteral("list"), QStringLiteral("Raumliste öffnen"), false, choose("list"), {}},
        {QStringLiteral("gesture"), QStringLiteral("Raum manuell umfahren"), false, choose("manual"), {}},
        {QStringLiteral("auto_fix_high"), QStringLiteral("Raum aus Plan übernehmen"), false, choose("auto"), {}},
        {QStringLiteral("auto_awesome"),
         QStringLiteral("Alle Räume erkennen (Stempel + Kontur)"),
         false,
         recognizing ? std::function<void()>() : choose("all"),
         {}},
        {QStringLiteral("table_chart"), QStringLiteral("Aufmaß nach Ausbau → LV …"), false, choose("finishes"), {}},
        {QStringLiteral("door_front"), QStringLiteral("Türliste einlesen (Excel) …"), false, choose("doors"), {}},
    };
}

// The rooms tab is brought up first for every choice. "list" has no branch because showing the tab
// is all it needs, and an unknown word would end the same way.
void PlanToolbar::chooseRoomEntry(const QString& value)
{
    m_page.navigation().showRoomsSidebarTab();
    if (value == QLatin1String("manual"))
        m_page.rooms().activateRoomCapture();
    else if (value == QLatin1String("auto"))
        m_page.rooms().activateRoomAutoDetection();
    else if (value == QLatin1String("all"))
        m_page.rooms().recognizeAllRoomStamps();
    else if (value == QLatin1String("finishes"))
        m_page.rooms().showRoomFinishQuantities();
    else if (value == QLatin1String("doors"))
        m_page.rooms().importDoorSchedule();
}

// These entries carry subtitles, which makes showMenu() build them as two-line rows.
QList<PlanToolEntry> PlanToolbar::screenshotEntries()
{
    const std::optional<PlanMarkupKind> kind = m_page.selection().markupKind;
    return {
        {QStringLiteral("crop"), QStringLiteral("Rechteckiger Ausschnitt"), kind == PlanMarkupKind::screenshotRect,
         [this] { m_page.menu().armScreenshot(PlanMarkupKind::screenshotRect); },
         QStringLiteral("Bereich sichtbar aufziehen")},
        {QStringLiteral("radio_button_unchecked"), QStringLiteral("Runder / ovaler Ausschnitt"),
         kind == PlanMarkupKind::screenshotEllipse,
         [this] { m_page.menu().armScreenshot(PlanMarkupKind::screenshotEllipse); },
         QStringLiteral("Ellipse sichtbar aufziehen")},
    };
}

// Marks at most the entry whose text is armed. With the stamp kind armed but no text pending,
// "GEPRÜFT" is marked; with a text outside the list no entry is, although the cell itself is lit.
QList<PlanToolEntry> PlanToolbar::stampEntries()
{
    const PlanSelection& sel = m_page.selection();
    const bool stampArmed = sel.markupKind == PlanMarkupKind::stamp;
    QList<PlanToolEntry> entries;
    for (const QString& text : stampTexts()) {
        // The cell lights up for the stamp kind whatever its text; the entry names the armed text.
        const bool armed = stampArmed && sel.pendingMarkupText.value_or(QStringLiteral("GEPRÜFT")) == text;
        entries.append({QStringLiteral("approval"), text, armed, [this, text] { m_page.menu().armStamp(text); }, {}});
    }
    return entries;
}

void PlanToolbar::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    // The dots in the object names are escaped, otherwise the style sheet would read what follows
    // them as a class selector and the rule would not match.
    setStyleSheet(QStringLiteral("QWidget#pv\\.toolbar { background: %1; border-bottom: 1px solid %2; }"
                                 "QWidget#pv\\.toolbar\\.row { background: %1; }")
                      .arg(css(tokens.surface), css(tokens.border)));
    for (QWidget* line : m_separators)
        line->setStyleSheet(QStringLiteral("background: %1;").arg(css(tokens.border)));
    // A repaint is enough because the cells fetch their colours and icon pixmaps from the theme
    // while painting.
    for (const Binding& binding : m_bindings)
        binding.cell->update();
    refreshState();
}

// Pulls everything the toolbar shows from the session and can be called at any time after
// construction. Repeated calls are cheap for the cells, whose setters ignore unchanged values.
void PlanToolbar::refreshState()
{
    const PlanViewerPageState& state = m_page.state();
    const bool labels = m_page.document().data().showToolbarLabels;
    setFixedHeight(labels ? labelledHeight : compactHeight);
    for (QWidget* line : m_separators)
        line->setFixedHeight(labels ? 30 : 20);
    for (const Binding& binding : m_bindings) {
        PlanToolCell* cell = binding.cell;
        cell->setLabelShown(labels);
        // A binding without an active test counts as not active.
        cell->setActive(binding.active && binding.active());
        if (binding.enabled)
            cell->setEnabled(binding.enabled());
        if (binding.toolTip)
            cell->setToolTip(binding.toolTip());
        // A dropdown cell borrows the icon of its first active entry and returns to its own when
        // none is active. With the polyline tool chosen, the cell "Weitere" shows "timeline"
        // instead of "more_horiz".
        QString icon = binding.ownIcon;
        if (binding.entries) {
            for (const PlanToolEntry& entry : binding.entries())
                if (entry.active) {
                    icon = entry.icon;
                    break;
                }
        }
        cell->setIconName(icon);
    }
    // The drawer button is not among the bindings, so its state is set here by hand. It uses the
    // filled look instead of the active one while the drawer is open, and its icon and tooltip
    // then offer closing.
    m_drawerButton->setLabelShown(labels);
    const bool drawerOpen = state.toolsDrawerOpen;
    m_drawerButton->setFilled(drawerOpen);
    m_drawerButton->setIconName(drawerOpen ? QStringLiteral("chevron_right") : QStringLiteral("menu_open"));
    m_drawerButton->setToolTip(drawerOpen ? QStringLiteral("Werkzeugkasten schließen")
                                          : QStringLiteral("Werkzeugkasten (alle Werkzeuge)"));
}
