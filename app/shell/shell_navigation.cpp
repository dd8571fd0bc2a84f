/*
 * Draws and drives the frame around the module pages: the folding sidebar on the left and the bar
 * along the top. Both are built once, the sidebar from the module registry, and afterwards mirror
 * the shell state: clicks and typing change the state, mostly inside redraw(), and refresh()
 * carries the state back into the widgets. The module index, the open section, the building filter
 * and the search text therefore live in the state and not here. Sidebar rows read the state on
 * each paint, whereas the top bar copies values into its widgets and has to be refreshed. Optional
 * services such as CloudAccount are looked up when needed and may be missing.
 */
#include "shell/shell_navigation.h"

// Wanted from the shell state: the issue count reload after a project switch.

#include "core/theme/theme_controller.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/my_avatar.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/project_ask.h"
#include "shell/shell_help.h"
#include "shell/shell_menu_row.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

// ---- navigation -------------------------------------------------------------------------

const QList<ShellNavigationSection>& ShellNavigation::sections()
{
    // Built on the first call and kept, so the returned reference stays valid. The order is the
    // order of the section headers, and each key must match the section key in the module
    // descriptors.
    static const QList<ShellNavigationSection> list{
        {QStringLiteral("plans"), QStringLiteral("PLÄNE & MODELLE"), QStringLiteral("layers")},
        {QStringLiteral("construction"), QStringLiteral("BAUSTELLE"), QStringLiteral("engineering")},
        {QStringLiteral("costs"), QStringLiteral("AVA & KOSTEN"), QStringLiteral("query_stats")},
        {QStringLiteral("schedule"), QStringLiteral("TERMINE"), QStringLiteral("calendar_month")},
        {QStringLiteral("documents"), QStringLiteral("DOKUMENTE & BERICHTE"), QStringLiteral("snippet_folder")},
    };
    return list;
}

void ShellNavigation::goToModule(ZarnovaShellState& state, int module)
{
    // All changes go into one redraw, so the new page, the open section and the rooms' reaction
    // appear together.
    state.redraw([&] {
        state.moduleIndex = module;
        // Modules in the top or pinned area or without a row have no section, and the open one
        // then stays as it is. Going to module 5 opens "construction"; going on to 16 leaves it
        // open.
        if (const auto key = state.modules().sectionOf(module))
            state.openNavigationSection = *key;
        // Comes last so that a room reacting to the event already finds the new module index in
        // the state.
        state.notifyModules(ShellEvent::moduleShown);
    });
}

void ShellNavigation::toggleNavigationSection(ZarnovaShellState& state, const QString& key)
{
    // One string holds the open section, so opening one folds the other. With "plans" open,
    // "costs" gives "costs", and a second click on "costs" gives the empty string, which means all
    // are folded. The module shown does not change.
    state.redraw([&] { state.openNavigationSection = state.openNavigationSection == key ? QString() : key; });
}

QStringList ShellNavigation::headerBuildingValues(ZarnovaShellState& state)
{
    // The entry for all buildings stands first and is there even for a project without buildings,
    // so the list is not empty and index 0 can serve as the fallback selection.
    QStringList values{QStringLiteral("Alle Häuser")};
    for (const BuildingInfo& building : state.workspace().structureFor(state.workspace().activeProjectId()).buildings) {
        const QString name = building.name.trimmed();
        // Names are compared after trimming, so " Haus A " and "Haus A" give one entry and a blank
        // name gives none. A building named like the first entry is dropped as a duplicate too.
        if (!name.isEmpty() && !values.contains(name))
            values << name;
    }
    return values;
}

// ---- sidebar ----------------------------------------------------------------------------

namespace {

// These four colours are fixed ARGB values with full opacity and do not follow the theme, unlike
// the colours taken from zarn().
constexpr QRgb markerGreen = 0xFF55A96A;
constexpr QRgb foldedActiveRow = 0xFF20384A;
constexpr QRgb badgeZeroPill = 0xFF243542;
constexpr QRgb badgeCountPill = 0xFF637482;

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, opacity);
}

// Ties the module indexes of the registry to the issue kinds that are counted. No value means no
// badge at all, which differs from a count of 0: that one is still drawn, in muted colours.
std::optional<ProjectIssueKind> badgeKind(int module)
{
    switch (module) {
    case 4:
        return ProjectIssueKind::task;
    case 5:
        return ProjectIssueKind::defect;
    case 6:
        return ProjectIssueKind::rfi;
    default:
        return std::nullopt;
    }
}

// One sidebar entry; it draws itself from the shell state on every paint.
class NavItem : public QAbstractButton {
public:
    // Copies the index and the sidebar entry instead of keeping the descriptor, so the row does
    // not depend on where the registry stores it. The state is held by reference and must outlive
    // the row.
    NavItem(ZarnovaShellState& state, const ShellModuleDescriptor& module, QWidget* parent)
        : QAbstractButton(parent), m_state(state), m_module(module.index), m_entry(module.sidebar)
    {
        setObjectName(QStringLiteral("sidebar.module.%1").arg(m_module));
        // paintEvent() draws the label from m_entry itself; the button text still gives the row
        // its accessible name.
        setText(m_entry.label);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            QToolTip::hideText();
            ShellNavigation::goToModule(m_state, m_module);
        });
    }

    bool selected() const { return m_state.moduleIndex == m_module; }
    std::optional<int> badge() const
    {
        const auto kind = badgeKind(m_module);
        if (!kind)
            return std::nullopt;
        // A kind missing from the counts reads as 0, so the badge is present before any counts
        // have been loaded.
        return m_state.issueCounts.value(*kind, 0);
    }

protected:
    // Paints from back to front: row background, icon plate, icon, badge, label. The badge comes
    // before the label because its width decides how much room the label has.
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        const bool on = selected();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The row keeps a margin inside its own widget: a row 223 wide and 40 high gets a box of
        // 203 × 36, from x 10 to 213.
        const QRectF box = QRectF(rect()).adjusted(10, 2, -10, -2);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.sidebarActive.toQColor());
            p.drawRoundedRect(box, 8, 8);
            p.setBrush(QColor::fromRgba(markerGreen));
            p.drawRoundedRect(QRectF(box.left(), box.center().y() - 12, 3, 24), 1.5, 1.5);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const QRectF iconBox(box.left() + 12, box.center().y() - 13, 26, 26);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.14));
            p.drawRoundedRect(iconBox, 7, 7);
        }
        p.drawPixmap(
            iconBox.center() - QPointF(9, 9),
            ZarnIcons::pixmap(m_entry.icon, 18, on ? Qt::white : t.sidebarMuted.toQColor(), devicePixelRatioF()));

        // The right limit for what is still to be drawn. The badge, if there is one, moves it to
        // the left before the label is measured.
        double right = box.right() - 10;
        if (const auto count = badge()) {
            const QString digits = QString::number(*count);
            QFont f = zarnFont(11, 700);
            const QFontMetricsF fm(f);
            // Grows with the digits but stays at least 22 wide, so a single digit sits in a nearly
            // round pill. Digits 20 wide give 32.
            const double w = std::max(22.0, fm.horizontalAdvance(digits) + 12);
            const QRectF pill(right - w, box.center().y() - 9, w, 18);
            QColor fill, ink;
            // Zero is tested before the selection, so an empty count stays muted even in the
            // active row. Otherwise the active row inverts the pill to white with coloured digits.
            if (*count == 0) {
                fill = QColor::fromRgba(badgeZeroPill);
                ink = t.sidebarMuted.toQColor();
            } else if (on) {
                fill = Qt::white;
                ink = t.sidebarActive.toQColor();
            } else {
                fill = QColor::fromRgba(badgeCountPill);
                ink = Qt::white;
            }
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(pill, 9, 9);
            p.setFont(f);
            p.setPen(ink);
            p.drawText(pill, Qt::AlignCenter, digits);
            right = pill.left() - 8;
        }
        QFont f = zarnFont(13, on ? 700 : 500);
        p.setFont(f);
        p.setPen(on ? QColor(Qt::white) : t.sidebarText.toQColor());
        // In a row 223 wide the icon plate ends at 48, so the label runs from 58 to 203, a width
        // of 145. With a pill of 22 the limit drops to 173 and the label gets 115 before it is
        // elided.
        const QRectF textBox(iconBox.right() + 10, box.top(), right - iconBox.right() - 10, box.height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(m_entry.label, Qt::ElideRight, textBox.width()));
    }
    void enterEvent(QEnterEvent* e) override
    {
        // The hover background is drawn by hand from underMouse(), so entering and leaving must
        // each ask for a repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    ZarnovaShellState& m_state;
    int m_module = 0;
    ShellSidebarEntry m_entry;
};

// The header row of a section.
class SectionHeader : public QAbstractButton {
public:
    // Receives the indexes of the section's modules, so that the header can tell by itself whether
    // the module shown lies inside it.
    SectionHeader(ZarnovaShellState& state, const ShellNavigationSection& section, QList<int> modules, QWidget* parent)
        : QAbstractButton(parent), m_state(state), m_section(section), m_modules(std::move(modules))
    {
        setObjectName(QStringLiteral("sidebar.section.") + section.key);
        setText(section.title);
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this,
                [this] { ShellNavigation::toggleNavigationSection(m_state, m_section.key); });
    }

    bool open() const { return m_state.openNavigationSection == m_section.key; }
    bool holdsActive() const { return m_modules.contains(m_state.moduleIndex); }
    // A folded section hides its active row, so the header takes over the marking. With module 5
    // shown, the "construction" header is highlighted while folded and plain, with white text,
    // while open.
    bool highlighted() const { return holdsActive() && !open(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        const bool active = holdsActive();
        const QColor ink = active ? QColor(Qt::white) : t.sidebarMuted.toQColor();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(10, 1, -10, -1);
        if (highlighted()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(foldedActiveRow));
            p.drawRoundedRect(box, 7, 7);
        }
        const QRectF iconBox(box.left() + 10, box.center().y() - 11, 22, 22);
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.10));
            p.drawRoundedRect(iconBox, 6, 6);
        }
        p.drawPixmap(iconBox.center() - QPointF(8, 8), ZarnIcons::pixmap(m_section.icon, 16, ink, devicePixelRatioF()));
        const QRectF chevron(box.right() - 26, box.center().y() - 9, 18, 18);
        p.drawPixmap(chevron.topLeft(),
                     ZarnIcons::pixmap(open() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18, ink,
                                       devicePixelRatioF()));
        QFont f = zarnFont(11, 700);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p.setFont(f);
        p.setPen(ink);
        // The 14 are the 10 of the gap after the icon plate plus 4 kept free before the chevron,
        // so a long title is elided instead of running under it.
        const QRectF textBox(iconBox.right() + 10, box.top(), chevron.left() - iconBox.right() - 14, box.height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(m_section.title, Qt::ElideRight, textBox.width()));
    }

private:
    ZarnovaShellState& m_state;
    ShellNavigationSection m_section;
    QList<int> m_modules;
};

class SidebarDivider : public QWidget {
public:
    explicit SidebarDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), zarn().sidebarLine.toQColor()); }
};

} // namespace

// Creates every row once, in the order brand, scrolling list, pinned rows. The registry is read
// only here, so a module added to it later gets no row in an existing sidebar; refresh() merely
// updates the rows that are there.
ZarnovaSidebar::ZarnovaSidebar(ZarnovaShellState& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("shell.sidebar"));
    setFixedWidth(224);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0); // the border line on the right
    column->setSpacing(0);

    auto* brand = new QLabel(this);
    brand->setObjectName(QStringLiteral("sidebar.brand"));
    brand->setFixedHeight(128);
    brand->setAlignment(Qt::AlignCenter);
    const QPixmap image(QStringLiteral(":/branding/sidebar/ZARNOVA_Sidebar.png"));
    // Without the image the label stays empty but keeps its height of 128, so the rows below do
    // not move.
    if (!image.isNull()) {
        // Fitted into 151 × 106 without cropping, sharp on high-density screens.
        QPixmap fitted =
            image.scaled(QSize(151, 106) * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The pixmap was scaled in device pixels, so it must be told the ratio. At a ratio of 2 it
        // is fitted into 302 × 212 pixels and this line brings it back to at most 151 × 106 on
        // screen.
        fitted.setDevicePixelRatio(devicePixelRatioF());
        brand->setPixmap(fitted);
    }
    column->addWidget(brand);
    column->addWidget(new SidebarDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content must not paint a background, or they would cover the
    // gradient that the sidebar's own paintEvent() draws behind them.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 10, 0, 10);
    rows->setSpacing(2);
    const ShellModuleRegistry& modules = state.modules();
    for (const ShellModuleDescriptor* module : modules.sidebarEntries(ShellSidebarArea::top)) {
        auto* item = new NavItem(state, *module, list);
        rows->addWidget(item);
        m_items << item;
    }
    for (const ShellNavigationSection& section : ShellNavigation::sections()) {
        const QList<const ShellModuleDescriptor*> inSection =
            modules.sidebarEntries(ShellSidebarArea::section, section.key);
        // The header gets plain indexes because the descriptor pointers belong to the registry and
        // are used only while the rows are being built.
        QList<int> indexes;
        for (const ShellModuleDescriptor* module : inSection)
            indexes << module->index;
        rows->addSpacing(8);
        Section s;
        s.key = section.key;
        s.header = new SectionHeader(state, section, indexes, list);
        rows->addWidget(s.header);
        // The rows of a section sit in a widget of their own, so applySection() can fold, fade and
        // hide them as one piece.
        s.entries = new QWidget(list);
        s.entries->setObjectName(QStringLiteral("sidebar.entries.") + section.key);
        auto* entries = new QVBoxLayout(s.entries);
        entries->setContentsMargins(0, 2, 0, 0);
        entries->setSpacing(2);
        for (const ShellModuleDescriptor* module : inSection) {
            auto* item = new NavItem(state, *module, s.entries);
            entries->addWidget(item);
            m_items << item;
        }
        rows->addWidget(s.entries);
        m_sections << s;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addWidget(new SidebarDivider(this));
    column->addSpacing(6);
    // These rows are children of the sidebar and not of the scrolled list, so they stay in view
    // however long the list gets.
    for (const ShellModuleDescriptor* module : modules.sidebarEntries(ShellSidebarArea::pinned)) {
        auto* item = new NavItem(state, *module, this);
        column->addWidget(item);
        m_items << item;
    }
    column->addSpacing(6);

    // Sets the starting state without animation. It runs after all sections are stored, since
    // applySection() also records the open flag that refresh() compares against later.
    for (Section& section : m_sections)
        applySection(section, state.openNavigationSection == section.key, false);
    // The painted rows take their colours from zarn() on each paint, so a theme change needs a
    // repaint and no restyling.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { update(); });
}

ZarnovaSidebar::~ZarnovaSidebar() = default;

// Brings the rows in line with the shell state. Only a section whose open flag differs is folded
// or unfolded, because calling applySection() for the others would restart or cut off a running
// animation.
void ZarnovaSidebar::refresh()
{
    for (Section& section : m_sections) {
        const bool open = _state.openNavigationSection == section.key;
        // A hidden sidebar is switched at once, as nobody would see the animation.
        if (open != section.open)
            applySection(section, open, isVisible());
        // Repainted even when the fold did not change, because the highlight also depends on which
        // module is shown.
        section.header->update();
    }
    for (QWidget* item : std::as_const(m_items))
        item->update();
}

// Folds or unfolds one section by limiting the maximum height of its rows. The open flag is set at
// the start and not when the animation ends, so a refresh() during the animation sees the target
// and does not start it again.
void ZarnovaSidebar::applySection(Section& section, bool open, bool animate)
{
    section.open = open;
    QWidget* entries = section.entries;
    // The height the rows want, whatever the current limit is. Four rows give 2 for the top
    // margin, 4 × 40 for the rows and 3 × 2 for the gaps: 168.
    const int full = entries->sizeHint().height();
    // A running animation has to go before the effect is replaced below: its handler holds a
    // pointer to the old effect and would also fight the new run over the height. With none
    // running, findChild() gives null and the delete does nothing.
    delete entries->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    if (!animate) {
        entries->setGraphicsEffect(nullptr);
        // The maximum of an open section is lifted entirely and not set to the measured height, so
        // the rows can still change size later.
        entries->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
        entries->setVisible(open);
        return;
    }
    // Cross-fade with an easing size change; a folded section ends up taking no space.
    auto* fade = new QGraphicsOpacityEffect(entries);
    entries->setGraphicsEffect(fade);
    entries->setVisible(true);
    // Starts from the height on screen, so a click during the animation turns it round without a
    // jump: unfolding stopped at 60 of 168 folds from 60. A maximum of 0 marks a folded section,
    // whose last height no longer counts, so it starts from 0.
    const int from = entries->height() > 0 && entries->maximumHeight() > 0 ? std::min(entries->height(), full) : 0;
    auto* animation = new QVariantAnimation(entries);
    animation->setDuration(160);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const int to = open ? full : 0;
    // The value runs from 0 to 1 in both directions and already includes the easing. Folding from
    // 168 at 0.5 gives a height of 84 and an opacity of 0.5.
    connect(animation, &QVariantAnimation::valueChanged, entries, [entries, fade, from, to, open](const QVariant& v) {
        const double t = v.toDouble();
        entries->setMaximumHeight(int(from + (to - from) * t));
        fade->setOpacity(open ? t : 1.0 - t);
    });
    // Leaves the same end state as the path without animation: no effect, no limit when open, and
    // hidden with a height of 0 when folded.
    connect(animation, &QVariantAnimation::finished, entries, [entries, open] {
        entries->setGraphicsEffect(nullptr);
        entries->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
        entries->setVisible(open);
    });
    // The animation deletes itself after it stops, so finished ones do not pile up as children of
    // the rows.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The line on the right fills the one pixel that the layout's right margin keeps free of child
// widgets.
void ZarnovaSidebar::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, t.sidebarTop.toQColor());
    gradient.setColorAt(1, t.sidebarBottom.toQColor());
    p.fillRect(rect(), gradient);
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.sidebarLine.toQColor());
}

// ---- top bar ----------------------------------------------------------------------------

namespace {

constexpr QRgb greenLineLight = 0xFF2E9D59;
constexpr QRgb greenLineDark = 0xFF43B96C;

// The soft shadow below the bar: a strip over the top of the page, which lies outside the bar.
class TopBarShadow : public QWidget {
public:
    explicit TopBarShadow(QWidget* parent) : QWidget(parent)
    {
        // The strip lies over the top of the page, so without this it would swallow clicks meant
        // for the page's uppermost 6 pixels.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, zarnIsDark() ? 60 : 22));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

// The user button: its face is a layout of avatar and texts, so its size is the layout's.
class UserButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // QToolButton measures its own icon and text and ignores a layout placed inside it. Without
    // this override the avatar and the texts would not count towards the width.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
    // Equal to the wanted size, so a crowded row does not squeeze the button below its contents.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The cloud refresh button; while a synchronisation runs it shows a turning progress ring instead.
class RefreshButton : public QToolButton {
public:
    explicit RefreshButton(QWidget* parent) : QToolButton(parent)
    {
        m_turn.setInterval(40);
        connect(&m_turn, &QTimer::timeout, this, [this] {
            // Each tick of 40 ms turns the ring by 24°, so 15 ticks make a full turn in 600 ms.
            // The modulo keeps the angle below 360.
            m_angle = (m_angle + 24) % 360;
            update();
        });
    }
    bool running() const { return m_running; }
    void setRunning(bool running)
    {
        // Status updates may repeat the same value; leaving early keeps the timer from being
        // restarted and the ring from stalling.
        if (running == m_running)
            return;
        m_running = running;
        running ? m_turn.start() : m_turn.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_running) {
            QToolButton::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(zarn().accent.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14);
        // Qt counts arcs in sixteenths of a degree and anticlockwise, hence the factor 16 and the
        // minus that makes the ring turn clockwise. The span of 270° leaves a quarter open, which
        // makes the turning visible.
        p.drawArc(ring, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_turn;
    int m_angle = 0;
    bool m_running = false;
};

// Gives a bar button its common size, cursor and tooltip. A caller may pass a button of its own
// class, which is then set up and returned; `parent` is used only when a plain one has to be
// created here.
QToolButton* topAction(const QString& icon, const QString& tooltip, std::function<void()> onTap, QWidget* parent,
                       QToolButton* button = nullptr)
{
    if (!button)
        button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(21, 21));
    // The icon is remembered by name and not drawn yet, because its colour depends on the theme;
    // restyle() reads the property and renders it.
    button->setProperty("shellIcon", icon);
    button->setCursor(Qt::PointingHandCursor);
    if (onTap)
        QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

// Puts the current theme colours into the text, so the result goes stale with a theme change and
// restyle() has to set it again. The menu indicator is hidden to keep the icon centred on a button
// with a menu.
QString topActionCss()
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("QToolButton { border: none; border-radius: 8px; background: transparent; }"
                          "QToolButton:hover { background: %1; }"
                          "QToolButton:pressed { background: %2; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(css(t.surfaceAlt), css(t.border));
}

QColor actionInk()
{
    return zarn().text.withAlpha(0.78).toQColor();
}

// Runs a menu command only while the shell is shown; otherwise the command is dropped without a
// message. The caller has to make sure that the state still exists.
void closeMenusAndRun(ZarnovaShellState& state, const std::function<void(ZarnovaShellState&)>& f)
{
    if (state.shown())
        f(state);
}

} // namespace

CloudAccount* ZarnovaTopBar::cloud() const
{
    // Looked up on each call and not stored, since the service can be provided or withdrawn while
    // the bar exists. The result may be null.
    return _state.services().find<CloudAccount>();
}

// Takes the first text present: the company of the profile, the user's role, the cloud company,
// and at last a hint to enter the company. A company of blanks counts as missing, so "  " with the
// role "Bauleiter" gives "Bauleiter".
QString ZarnovaTopBar::userSubtitle(const QString& companyName, const QString& userRole, const QString& cloudCompany)
{
    if (!companyName.trimmed().isEmpty())
        return companyName;
    if (!userRole.isEmpty())
        return userRole;
    if (!cloudCompany.isEmpty())
        return cloudCompany;
    return QStringLiteral("Firma in der Administration eintragen");
}

// A running synchronisation hides the time of the last one. A last run at 14:05 gives
// "Aktualisieren (zuletzt 14:05)", and without one the bracket is left out.
QString ZarnovaTopBar::refreshTooltip(const ShellCloudStatus& status)
{
    if (status.running)
        return QStringLiteral("Wird aktualisiert …");
    QString text = QStringLiteral("Aktualisieren");
    if (status.lastSync)
        text += QStringLiteral(" (zuletzt ") + status.lastSync->toString(QStringLiteral("HH:mm")) + QStringLiteral(")");
    return text;
}

ZarnovaTopBar::ZarnovaTopBar(ZarnovaShellState& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("shell.topBar"));
    setFixedHeight(68);
    // build() must come first, since the calls after it use the widgets it creates. applyCompact()
    // is called directly because resizeEvent() calls it only when the mode changes, and the first
    // mode would otherwise not be applied.
    build();
    restyle();
    m_compact = width() < compactBelow;
    applyCompact();
    refresh();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] { restyle(); });
}

ZarnovaTopBar::~ZarnovaTopBar() = default;

void ZarnovaTopBar::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 16, 2);
    row->setSpacing(10);

    m_project = new QComboBox(this);
    m_project->setObjectName(QStringLiteral("shell.project"));
    m_project->setMaximumWidth(310);
    m_project->setMinimumWidth(120);
    m_project->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so
    // refreshProjects() can select an entry without switching the project again.
    connect(m_project, &QComboBox::activated, this, [this](int i) {
        const QString id = m_project->itemData(i).toString();
        // The project switch clears the issue state, redraws and saves.
        _state.setActiveProject(id);
    });
    row->addWidget(m_project);

    m_chevron = new QLabel(this);
    row->addWidget(m_chevron);

    m_building = new QComboBox(this);
    m_building->setObjectName(QStringLiteral("shell.building"));
    m_building->setMaximumWidth(170);
    m_building->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_building, &QComboBox::activated, this, [this](int i) {
        const QString value = m_building->itemText(i);
        // The filter is stored as the visible text, and refreshBuildings() finds it again by the
        // same text. Choosing the first entry stores "Alle Häuser" itself.
        _state.redraw([&] { _state.buildingFilter = value; });
    });
    row->addWidget(m_building);

    m_module = new ZarnElidedLabel(this);
    m_module->setObjectName(QStringLiteral("shell.moduleLabel"));
    row->addWidget(m_module, 1);
    row->addStretch(0);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("shell.search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen oder Projekt fragen (Enter) …"));
    m_search->setFixedHeight(38);
    auto* searchIcon = new QAction(m_search);
    searchIcon->setObjectName(QStringLiteral("shell.search.icon"));
    m_search->addAction(searchIcon, QLineEdit::LeadingPosition);
    // textEdited reports typing only, so the setText() in refresh() does not come back here and
    // start another redraw.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { _state.redraw([&] { _state.searchQuery = text; }); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Enter hands over the text of the field as it stands. Without a ProjectAsk service the
        // key does nothing.
        if (ProjectAsk* ask = _state.services().find<ProjectAsk>())
            ask->openProjectAsk(_state, m_search->text());
    });
    // The chip is a child of the field and in no layout, so its size and position are set by hand
    // in restyle(), resizeEvent() and applyCompact().
    m_chip = new QLabel(QStringLiteral("Ctrl + K"), m_search);
    m_chip->setObjectName(QStringLiteral("shell.search.chip"));
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_search);

    // Created before topAction() so that the handler can capture it under its own type and ask
    // running(), which the QToolButton pointer in m_refresh does not offer.
    auto* refresh = new RefreshButton(this);
    m_refresh = topAction(
        QStringLiteral("sync"), refreshTooltip({}),
        [this, refresh] {
            // A tap while a synchronisation runs does nothing.
            if (cloud() && !refresh->running())
                cloud()->sync();
        },
        this, refresh);
    m_refresh->setObjectName(QStringLiteral("shell.refresh"));
    row->addWidget(m_refresh);

    m_help = ShellHelp::buildHelpMenu(_state, this);
    row->addWidget(m_help);

    m_bell = topAction(QStringLiteral("notifications_none"), QStringLiteral("Benachrichtigungen"), {}, this);
    m_bell->setObjectName(QStringLiteral("shell.notifications"));
    row->addWidget(m_bell);

    m_user = new UserButton(this);
    m_user->setObjectName(QStringLiteral("header.avatar"));
    m_user->setToolTip(QStringLiteral("Benutzer & Darstellung"));
    m_user->setCursor(Qt::PointingHandCursor);
    m_user->setFixedHeight(48);
    auto* userRow = new QHBoxLayout(m_user);
    userRow->setContentsMargins(4, 4, 6, 4);
    userRow->setSpacing(10);
    // A slot of fixed size lets refreshUser() exchange the avatar inside it without moving the
    // texts beside it.
    m_avatarSlot = new QWidget(m_user);
    m_avatarSlot->setFixedSize(38, 38);
    new QVBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    userRow->addWidget(m_avatarSlot);
    m_userTexts = new QWidget(m_user);
    auto* texts = new QVBoxLayout(m_userTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_userName = new ZarnElidedLabel(m_userTexts);
    m_userName->setObjectName(QStringLiteral("header.userName"));
    m_userSubtitle = new ZarnElidedLabel(m_userTexts);
    m_userSubtitle->setObjectName(QStringLiteral("header.userSubtitle"));
    texts->addWidget(m_userName);
    texts->addWidget(m_userSubtitle);
    m_userTexts->setFixedWidth(150);
    userRow->addWidget(m_userTexts);
    m_userArrow = new QLabel(m_user);
    userRow->addWidget(m_userArrow);
    // The avatar, texts and arrow cover the button, so they must let the mouse through for its
    // hover look and click to work.
    for (QWidget* w : {static_cast<QWidget*>(m_avatarSlot), m_userTexts, static_cast<QWidget*>(m_userArrow)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_user, &QToolButton::clicked, this, [this] { openUserMenu(); });
    row->addWidget(m_user);
}

// Sets everything that has theme colours built in: style sheets, rendered icons and label inks.
// These do not change by themselves, so this runs once after build() and again on each theme
// change.
void ZarnovaTopBar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    const QString box =
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 6px 10px; min-height: 24px; }"
                       "QComboBox::drop-down { border: none; width: 22px; }")
            .arg(css(t.surface), css(t.text), css(t.border));
    m_project->setStyleSheet(box);
    m_building->setStyleSheet(box);
    m_project->setFont(zarnFont(13, 600));
    m_building->setFont(zarnFont(13));
    m_chevron->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("chevron_right"), 20, t.textMuted.toQColor(), devicePixelRatioF()));
    m_module->setFont(zarnFont(15, 700));
    static_cast<ZarnElidedLabel*>(m_module)->setInk(t.text.toQColor());

    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 0 8px; }"
                                           "QLineEdit:focus { border: 1px solid %4; }")
                                .arg(css(t.surface), css(t.text), css(t.border), css(t.accent)));
    m_search->setFont(zarnFont(13));
    if (auto* icon = m_search->findChild<QAction*>(QStringLiteral("shell.search.icon")))
        icon->setIcon(ZarnIcons::icon(QStringLiteral("search"), 20, t.textMuted.toQColor()));
    m_chip->setFont(zarnFont(10.5, 600));
    m_chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                                         " padding: 1px 6px; }")
                              .arg(css(t.textMuted), css(t.surfaceAlt), css(t.border)));
    // No layout sizes the chip, so it has to take its new size here after the font and padding
    // have changed.
    m_chip->adjustSize();

    for (QToolButton* b : {m_refresh, m_help, m_bell}) {
        b->setStyleSheet(topActionCss());
        // The help button does not come from topAction(), so its icon name is given here and not
        // read from the property.
        const QString icon = b == m_help ? QStringLiteral("help_outline") : b->property("shellIcon").toString();
        b->setIcon(ZarnIcons::icon(icon, 21, actionInk()));
    }
    m_user->setStyleSheet(topActionCss());
    m_userName->setFont(zarnFont(13, 700));
    m_userSubtitle->setFont(zarnFont(11.5));
    static_cast<ZarnElidedLabel*>(m_userName)->setInk(t.text.toQColor());
    static_cast<ZarnElidedLabel*>(m_userSubtitle)->setInk(t.textMuted.toQColor());
    m_userArrow->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("keyboard_arrow_down"), 18, t.textMuted.toQColor(), devicePixelRatioF()));
    update();
}

void ZarnovaTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Decided anew at every layout from the bar's own width.
    const bool compact = width() < compactBelow;
    // Showing and hiding widgets changes the layout again, so this is done only when the width
    // crosses the limit and not at each resize step.
    if (compact != m_compact) {
        m_compact = compact;
        applyCompact();
    }
    // Measured only while the compact row is really laid out and visible. applyCompact() uses the
    // value later as the minimum width of the full row.
    if (m_compact && isVisible())
        m_compactMinimum = layout()->minimumSize().width();
    // Keeps the chip 8 from the right edge and centred in height: in a field 320 wide a chip of 60
    // starts at 252.
    m_chip->move(m_search->width() - m_chip->width() - 8, (m_search->height() - m_chip->height()) / 2);
    placeShadow();
}

bool ZarnovaTopBar::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // The shadow belongs to the parent and does not follow the bar, so it is placed again after
    // each of these events. The base class handles the event first, so position, visibility and
    // parent are already the new ones.
    if (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::Hide ||
        event->type() == QEvent::ParentChange)
        placeShadow();
    return result;
}

void ZarnovaTopBar::applyCompact()
{
    const bool full = !m_compact;
    m_chevron->setVisible(full);
    m_building->setVisible(full);
    m_module->setVisible(full);
    m_chip->setVisible(full);
    m_userTexts->setVisible(full);
    m_userArrow->setVisible(full);
    // The button's size hint comes from its inner layout, which has just lost or gained the texts
    // and the arrow, so the outer row must ask for it again.
    m_user->updateGeometry();
    m_search->setFixedWidth(full ? 320 : 220);
    // The full row must not keep the window from becoming narrow enough for the compact one: it
    // asks only for the compact row's width (1 before that was measured), which it always exceeds.
    setMinimumWidth(full ? qMax(1, m_compactMinimum) : 0);
    // Keeps typed text from running under the chip: a chip 60 wide reserves 68 on the right. The
    // compact field hides the chip and needs no margin.
    m_search->setTextMargins(0, 0, full ? m_chip->sizeHint().width() + 8 : 0, 0);
    m_chip->move(m_search->width() - m_chip->width() - 8, (m_search->height() - m_chip->height()) / 2);
}

void ZarnovaTopBar::placeShadow()
{
    if (!parentWidget()) {
        delete m_shadow;
        return;
    }
    // A shadow in a former parent would stay behind there, so after a change of parent it is
    // deleted and made anew in the current one.
    if (!m_shadow || m_shadow->parentWidget() != parentWidget()) {
        delete m_shadow;
        m_shadow = new TopBarShadow(parentWidget());
    }
    // Maps the bar's lower left corner into the parent, so the strip begins exactly where the bar
    // ends and has the same width.
    m_shadow->setGeometry(QRect(mapTo(parentWidget(), QPoint(0, height())), QSize(width(), m_shadow->height())));
    m_shadow->setVisible(isVisible());
    // Pages placed after the bar would cover it.
    m_shadow->raise();
}

// Copies the shell state into the widgets of the bar. It can be called often: the lists, the
// search text and the avatar are replaced only when their content differs.
void ZarnovaTopBar::refresh()
{
    refreshProjects();
    refreshBuildings();
    m_module->setText(_state.moduleLabel(_state.moduleIndex));
    m_module->update();
    // Setting the same text again would move the cursor to the end while the user is typing in the
    // middle of a word.
    if (m_search->text() != _state.searchQuery)
        m_search->setText(_state.searchQuery);
    cloudStatusChanged();
    refreshUser();
    placeShadow();
}

void ZarnovaTopBar::refreshProjects()
{
    // A fingerprint of the list. The separator character keeps the parts apart, so number "1" with
    // name "23" does not look like "12" with "3".
    QStringList keys;
    for (const ProjectInfo& project : _state.workspace().projects())
        keys << project.id + QChar(0x1f) + project.number + QChar(0x1f) + project.name;
    // The box is refilled only after a real change, so an ordinary refresh leaves its entries
    // alone.
    if (keys != m_projectKeys) {
        m_projectKeys = keys;
        const QSignalBlocker block(m_project);
        m_project->clear();
        for (const ProjectInfo& project : _state.workspace().projects())
            m_project->addItem(project.number + QStringLiteral(" · ") + project.name, project.id);
    }
    // Without projects there is no active one to select, so the lookup below is skipped.
    if (_state.workspace().projects().isEmpty())
        return;
    const QSignalBlocker block(m_project);
    // Entries are found by id and not by text, as two projects may read alike. An unknown id gives
    // -1, which clears the selection.
    m_project->setCurrentIndex(m_project->findData(_state.workspace().activeProject().id));
}

void ZarnovaTopBar::refreshBuildings()
{
    const QStringList values = ShellNavigation::headerBuildingValues(_state);
    const QSignalBlocker block(m_building);
    if (values != m_buildingValues) {
        m_buildingValues = values;
        m_building->clear();
        m_building->addItems(values);
    }
    // A filter left from another project shows as "Alle Häuser" without being changed.
    const int shown = values.indexOf(_state.buildingFilter);
    // With the values "Alle Häuser", "Haus A", "Haus B" the filter "Haus B" selects 2, while an
    // empty or unknown filter gives -1 and so selects 0.
    m_building->setCurrentIndex(shown < 0 ? 0 : shown);
}

void ZarnovaTopBar::refreshUser()
{
    const QString name = _state.userName();
    const QString cloudCompany = cloud() ? cloud()->companyName() : QString();
    const QString firm = _state.companyProfile.name;
    const QString key = name + QChar(0x1f) + firm;
    // The avatar depends only on the name and the firm and is rebuilt when one of them changes.
    // The key contains the separator even if both are empty, so it differs from a key not yet set
    // and the first call builds the avatar.
    if (key != m_avatarKey) {
        m_avatarKey = key;
        // takeAt() removes the item but leaves the widget alive, so both are deleted. On the first
        // call the slot is empty and the result is null.
        QLayoutItem* old = m_avatarSlot->layout()->takeAt(0);
        if (old) {
            delete old->widget();
            delete old;
        }
        auto* avatar = new MyAvatar(name, firm, 38, QString(), m_avatarSlot);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatarSlot->layout()->addWidget(avatar);
    }
    m_userName->setText(name);
    m_userSubtitle->setText(userSubtitle(firm, _state.companyProfile.userRole, cloudCompany));
    m_userName->update();
    m_userSubtitle->update();
}

// Brings the refresh button in line with the account. Without a cloud service or a signed-in user
// the button is hidden, and its tooltip and ring are then left untouched.
void ZarnovaTopBar::cloudStatusChanged()
{
    const bool signedIn = cloud() && cloud()->signedIn();
    m_refresh->setVisible(signedIn);
    if (!signedIn)
        return;
    const ShellCloudStatus status = cloud() ? cloud()->status() : ShellCloudStatus{};
    m_refresh->setToolTip(refreshTooltip(status));
    // The cast holds because build() passes a RefreshButton to topAction(), which returns that
    // same object.
    static_cast<RefreshButton*>(m_refresh)->setRunning(status.running);
}

// Builds the menu anew at each opening, so its rows match the sign-in and theme of that moment.
// popup() returns at once, so the handlers run after this method has ended and capture what they
// need by value.
void ZarnovaTopBar::openUserMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("header.menu"));
    // Nothing else deletes the menu, which would otherwise stay as a child of the bar after each
    // opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ZarnThemeController* theme = _state.themeController();
    // Captured now: the radio marks show the style in effect when the menu opened.
    const bool hasStyle = theme != nullptr;
    const ZarnThemeStyle style = hasStyle ? theme->appearance().style : ZarnThemeStyle::system;
    const bool signedIn = cloud() && cloud()->signedIn();
    QPointer<ZarnovaShellState> guard(&_state);
    // Wraps a command for a menu row with two checks at the time of the click: that the state
    // still exists and, through closeMenusAndRun(), that the shell is shown.
    auto run = [guard](std::function<void(ZarnovaShellState&)> f) {
        return [guard, f = std::move(f)] {
            if (guard)
                closeMenusAndRun(*guard, f);
        };
    };
    auto adminPage = [run](const QString& section) {
        return run([section](ZarnovaShellState& s) {
            // Opens the wanted section if a module provides AdminNavigation; otherwise it shows
            // module 16 and the section is lost.
            if (AdminNavigation* admin = s.services().find<AdminNavigation>())
                admin->openSection(s, section);
            else
                s.goToModule(16);
        });
    };
    auto notReady = [](ZarnovaShellState& s) { s.showSnack(QStringLiteral("Dieser Bereich ist in Vorbereitung.")); };

    ShellMenuRow::add(menu, QString(), {}, QStringLiteral("KONTO"), QString(), {}, false);
    ShellMenuRow::add(menu, QStringLiteral("menu.profile"), {QStringLiteral("person_outline")},
                      QStringLiteral("Mein Profil …"), QString(), run([notReady](ZarnovaShellState& s) {
                          // The account is looked up again at the click, since it may have been
                          // withdrawn while the menu was open.
                          if (CloudAccount* account = s.services().find<CloudAccount>())
                              account->openMyProfile();
                          else
                              notReady(s);
                      }));
    if (!signedIn) {
        ShellMenuRow::add(menu, QStringLiteral("menu.signIn"), {QStringLiteral("login")}, QStringLiteral("Anmelden …"),
                          QString(), adminPage(QStringLiteral("konto")));
    } else {
        const QString email = cloud() ? cloud()->email() : QString();
        auto* line = ShellMenuRow::add(menu, QString(), {QStringLiteral("cloud_done")}, email, QString(), {}, false);
        // Limits the row so that a long address does not widen the whole menu.
        if (auto* row = qobject_cast<ShellMenuRow*>(line->defaultWidget()))
            row->setMaximumWidth(320);
        ShellMenuRow::add(menu, QStringLiteral("menu.signOut"), {QStringLiteral("logout")}, QStringLiteral("Abmelden"),
                          QString(), run([notReady](ZarnovaShellState& s) {
                              if (CloudAccount* account = s.services().find<CloudAccount>())
                                  account->signOut();
                              else
                                  notReady(s);
                          }));
    }
    menu->addSeparator();
    ShellMenuRow::add(menu, QString(), {}, QStringLiteral("DARSTELLUNG"), QString(), {}, false);
    struct StyleEntry {
        ZarnThemeStyle style;
        QString value, icon, text;
    };
    const QList<StyleEntry> styles{
        {ZarnThemeStyle::light, QStringLiteral("light"), QStringLiteral("light_mode"), QStringLiteral("Hell")},
        {ZarnThemeStyle::dark, QStringLiteral("dark"), QStringLiteral("dark_mode"), QStringLiteral("Dunkel")},
        {ZarnThemeStyle::glass, QStringLiteral("glass"), QStringLiteral("blur_on"), QStringLiteral("Glas (Windows)")},
        {ZarnThemeStyle::system, QStringLiteral("system"), QStringLiteral("computer"), QStringLiteral("Wie Windows")},
    };
    // The theme controller may be missing or go away while the menu is open. The style rows are
    // listed in either case; without a controller none is marked and a click does nothing.
    QPointer<ZarnThemeController> themeGuard(theme);
    for (const StyleEntry& entry : styles) {
        const QString radio = hasStyle && style == entry.style ? QStringLiteral("radio_button_checked")
                                                               : QStringLiteral("radio_button_unchecked");
        auto* action = ShellMenuRow::add(menu, QString(), {radio, entry.icon}, entry.text, QString(),
                                         [themeGuard, s = entry.style] {
                                             if (!themeGuard)
                                                 return;
                                             switch (s) {
                                             case ZarnThemeStyle::light:
                                                 themeGuard->useLight();
                                                 break;
                                             case ZarnThemeStyle::dark:
                                                 themeGuard->useDark();
                                                 break;
                                             case ZarnThemeStyle::glass:
                                                 themeGuard->useGlass();
                                                 break;
                                             case ZarnThemeStyle::system:
                                                 themeGuard->useSystem();
                                                 break;
                                             }
                                         });
        // Stores the plain name of the style in the action, so a row can be identified without its
        // German text.
        action->setData(entry.value);
        action->setCheckable(true);
        action->setChecked(hasStyle && style == entry.style);
    }
    menu->addSeparator();
    ShellMenuRow::add(menu, QString(), {QStringLiteral("palette")}, QStringLiteral("Farbe, Schrift, Grösse …"),
                      QString(), adminPage(QStringLiteral("darstellung")))
        ->setData(QStringLiteral("more"));
    // Lines up the right edges of menu and button, 4 below the button. A menu 260 wide under a
    // button 200 wide starts 60 to the left of it.
    menu->popup(m_user->mapToGlobal(QPoint(m_user->width() - menu->sizeHint().width(), m_user->height() + 4)));
}

void ZarnovaTopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), zarn().surface.toQColor());
    // The line fills the lowest 2 pixels, which the bottom margin of the row in build() keeps free
    // of widgets.
    p.fillRect(QRect(0, height() - 2, width(), 2), QColor::fromRgba(zarnIsDark() ? greenLineDark : greenLineLight));
}
