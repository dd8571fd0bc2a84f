/*
 * Builds the administration page: a fixed table describes the rail, and the area turns it into
 * rows beside a room that holds one section's page. A click on a row reaches tap(), which runs an
 * action or writes the chosen key into ShellAdminState within a redraw. follow() is registered for
 * redraws; it reads the key back, ticks the matching row and swaps the page if the key is new. The
 * choice therefore lives in the state and not in the widgets, so code elsewhere can change it
 * without knowing the area. Modules can supply a section's page and wording, and a placeholder
 * stands in where no page exists.
 */
#include "shell/admin/admin_area.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_page_scaffold.h"
#include "shell/services/demo_project.h"
#include "shell/services/training_project.h"
#include "shell/shell_context.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

const QList<AdminRailEntry>& AdminRail::entries()
{
    using K = AdminRailEntry::Kind;
    // Derives the object name from the key, so "firma" becomes "admin.section.firma". The actions
    // have no key and spell out their object names.
    auto section = [](const QString& key, const QString& label, const QString& subtitle, const QString& icon) {
        return AdminRailEntry{K::section, key, QStringLiteral("admin.section.") + key, label, subtitle, icon};
    };
    // Built on the first call and shared afterwards, so references to the entries stay valid
    // between calls.
    static const QList<AdminRailEntry> table{
        section(QStringLiteral("verwaltung"), QStringLiteral("Benutzer & Projekte"),
                QStringLiteral("Nutzer, Rollen, Rechte"), QStringLiteral("admin_panel_settings")),
        {K::divider, {}, {}, {}, {}, {}},
        {K::demoProject,
         {},
         QStringLiteral("admin.musterprojekt"),
         QStringLiteral("Musterprojekt"),
         QStringLiteral("Beispielprojekt anlegen"),
         QStringLiteral("school")},
        {K::trainingProject,
         {},
         QStringLiteral("admin.schulungsprojekt"),
         QStringLiteral("Schulungsprojekt"),
         QStringLiteral("Skiverleih als Übungsprojekt"),
         QStringLiteral("cast_for_education")},
        section(performanceSection, QStringLiteral("Leistungstest"), QStringLiteral("Großes Projekt messen"),
                QStringLiteral("speed")),
        section(QStringLiteral("konto"), QStringLiteral("Konto & Team"), {}, QStringLiteral("cloud")),
        section(QStringLiteral("firma"), QStringLiteral("Firma"), {}, QStringLiteral("business")),
        section(QStringLiteral("vorlagen"), QStringLiteral("Vorlagen"), {}, QStringLiteral("description")),
        section(QStringLiteral("darstellung"), QStringLiteral("Darstellung"), {}, QStringLiteral("palette")),
        section(QStringLiteral("sicherung"), QStringLiteral("Sicherung"), {}, QStringLiteral("backup")),
        section(QStringLiteral("klassifikation"), QStringLiteral("Klassifikation"), {}, QStringLiteral("account_tree")),
        {K::companies,
         {},
         QStringLiteral("admin.firmen"),
         QStringLiteral("Firmen & Gewerke"),
         QStringLiteral("Adressbuch und Gewerke"),
         QStringLiteral("contacts")},
    };
    return table;
}

bool AdminRail::knownSection(const QString& key)
{
    // The kind is tested as well because the divider and the actions have empty keys: by key
    // alone, an empty string would count as a known section.
    return std::any_of(entries().begin(), entries().end(), [&](const AdminRailEntry& entry) {
        return entry.kind == AdminRailEntry::Kind::section && entry.key == key;
    });
}

QString AdminRail::pageSection(const QString& key)
{
    return knownSection(key) ? key : ShellAdminState::firstSection;
}

// ---- the rail's row

AdminRailRow::AdminRailRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_subtitle(subtitle)
{
    setText(title);
    // A checkable button changes its tick before clicked is emitted, so tap() runs with the tick
    // already changed and follow() has to set it from the state again.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AdminRailRow::sizeHint() const
{
    // The width is the rail's 220 less the column's side margins of 8 each, so 204. A row with a
    // subtitle gets 48 in height for its two lines, one without gets 38.
    return {AdminArea::railWidth - 16, m_subtitle.isEmpty() ? 38 : 48};
}

void AdminRailRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // paintEvent() reads underMouse() for the hover fill, so both entering and leaving have to ask
    // for a repaint.
    update();
}

void AdminRailRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void AdminRailRow::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Selection wins over hover: a selected row keeps the accent fill under the mouse, and a row
    // that is neither gets no fill and shows the rail's surface.
    if (selected || underMouse()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, (selected ? t.accentSoft : t.surfaceAlt).toQColor());
    }
    const int iconSize = 18;
    const QColor ink = (selected ? t.accent : t.textMuted).toQColor();
    const QRect iconBox(10, (height() - iconSize) / 2, iconSize, iconSize);
    ZarnIcons::icon(m_icon, iconSize, ink).paint(&p, iconBox, Qt::AlignCenter);
    // QRect::right() is the last pixel inside the box, 10 + 18 - 1 = 27, so the text starts at 39.
    // In a row 204 wide that leaves 204 - 39 - 8 = 157 for it, and longer texts are elided.
    const int left = iconBox.right() + 12;
    const int width = this->width() - left - 8;
    const QFont titleFont = zarnFont(12.5, selected ? 700 : 500);
    const QFontMetrics titleMetrics(titleFont);
    p.setFont(titleFont);
    p.setPen(t.text.toQColor());
    if (m_subtitle.isEmpty()) {
        p.drawText(QRect(left, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(text(), Qt::ElideRight, width));
        return;
    }
    const QFont subtitleFont = zarnFont(10.5, 400);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // The two lines are centred as one block by their measured heights: heights of 16 and 14 in a
    // row of 48 give a top of 9.
    const int block = titleMetrics.height() + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    p.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, width));
    p.setFont(subtitleFont);
    p.setPen(t.textMuted.toQColor());
    p.drawText(QRect(left, top + titleMetrics.height(), width, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, width));
}

// ---- the area

AdminArea::AdminArea(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("admin.area"));
    setProperty("moduleIndex", ShellAdminState::moduleIndex);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildRail());
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("admin.divider"));
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    row->addWidget(divider);
    m_content = ZarnPageScaffold::contentRoom(QStringLiteral("admin.content"));
    row->addWidget(m_content, 1);
    // Needs the rail's rows and m_content, so it comes after both. It also puts up the first page,
    // as m_built is still false.
    follow();
    m_context.followRedraws(this, [this] { follow(); });
}

QWidget* AdminArea::buildRail()
{
    const ZarnThemeTokens& t = zarn();
    auto* rail = new QScrollArea;
    rail->setObjectName(QStringLiteral("admin.rail"));
    rail->setFixedWidth(railWidth);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail->setWidgetResizable(true);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("admin.railColumn"));
    // The dot in the object name is escaped because a style sheet would otherwise read it as the
    // start of a class selector. Selecting by name also keeps the background off the child
    // widgets.
    column->setStyleSheet(QStringLiteral("QWidget#admin\\.railColumn { background: %1; }").arg(css(t.surface)));
    rail->setStyleSheet(QStringLiteral("QScrollArea#admin\\.rail { background: %1; }").arg(css(t.surface)));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(8, 18, 8, 16);
    layout->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Administration"));
    title->setObjectName(QStringLiteral("admin.title"));
    title->setFont(zarnFont(15, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    title->setContentsMargins(10, 0, 0, 8);
    layout->addWidget(title);
    const ShellModuleRegistry& modules = m_context.modules();
    for (const AdminRailEntry& entry : AdminRail::entries()) {
        if (entry.kind == AdminRailEntry::Kind::divider) {
            auto* line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1; margin: 0 6px;").arg(css(t.border)));
            layout->addSpacing(4);
            layout->addWidget(line);
            layout->addSpacing(4);
            continue;
        }
        // A module offering the section may name it in its own words.
        const ShellAdminSection* offered = entry.key.isEmpty() ? nullptr : modules.adminSection(entry.key);
        // Each text falls back on its own, so a module may replace just the label and keep the
        // table's icon and subtitle. The registry is read while the rail is built; a section
        // offered later does not change the wording of existing rows.
        auto* row = new AdminRailRow(offered && !offered->icon.isEmpty() ? offered->icon : entry.icon,
                                     offered && !offered->label.isEmpty() ? offered->label : entry.label,
                                     offered && !offered->subtitle.isEmpty() ? offered->subtitle : entry.subtitle);
        row->setObjectName(entry.objectName);
        // The actions are never highlighted: a tap must not tick them.
        if (entry.kind != AdminRailEntry::Kind::section)
            row->setCheckable(false);
        else
            m_sectionRows.append({entry.key, row});
        // The entry is captured by value, so the handler does not depend on the loop's reference.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { tap(entry); });
        layout->addWidget(row);
    }
    layout->addStretch(1);
    rail->setWidget(column);
    return rail;
}

void AdminArea::tap(const AdminRailEntry& entry)
{
    switch (entry.kind) {
    case AdminRailEntry::Kind::section:
        // The test tool is chosen only once its room offers the page.
        if (entry.key == AdminRail::performanceSection && !hasPage(entry.key)) {
            // The click ticked the row; the chosen section stays highlighted instead.
            follow();
            m_context.showSnack(AdminRail::notReady);
            return;
        }
        // Clicking the section already chosen unticks its row; the follow() after the redraw ticks
        // it again and keeps the page, because the key equals m_shown.
        m_context.redraw([&] { m_context.moduleState<ShellAdminState>().adminSection = entry.key; });
        return;
    case AdminRailEntry::Kind::trainingProject:
        // Without a registered service this click does nothing, while the demo entry below answers
        // with a notice.
        if (TrainingProject* training = m_context.services().find<TrainingProject>())
            training->open(m_context);
        return;
    case AdminRailEntry::Kind::companies:
        m_context.goToModule(19);
        return;
    case AdminRailEntry::Kind::demoProject:
        if (DemoProject* demo = m_context.services().find<DemoProject>())
            demo->create(m_context);
        else
            m_context.showSnack(AdminRail::notReady);
        return;
    case AdminRailEntry::Kind::divider:
        return;
    }
}

// A section can be offered without a page function, for its wording alone, so both are tested.
bool AdminArea::hasPage(const QString& key) const
{
    const ShellAdminSection* section = m_context.modules().adminSection(key);
    return section && section->page;
}

void AdminArea::follow()
{
    // Without a stored state the first section counts as chosen.
    const ShellAdminState* state = m_context.findModuleState<ShellAdminState>();
    const QString key = state ? state->adminSection : ShellAdminState::firstSection;
    // Compares the key as stored: an unknown one ticks no row, although showSection() puts up the
    // first section's page for it. setChecked() does not emit clicked, so this never leads back
    // into tap().
    for (const auto& [section, row] : m_sectionRows)
        row->setChecked(section == key);
    // m_shown starts empty, so an empty key would look as if it were already shown; m_built makes
    // sure that the first call still builds a page.
    if (!m_built || key != m_shown)
        showSection(key);
}

void AdminArea::showSection(const QString& key)
{
    // Both are set before the page function runs: if that triggers a redraw, follow() finds the
    // key already shown and does not build the page a second time.
    m_built = true;
    m_shown = key;
    // m_shown keeps the requested key and only the page uses the resolved one. For an unknown key
    // "abc", shownSection() answers "abc" while the page's adminSection property says "firma";
    // comparing with the raw key also spares a rebuild on each redraw.
    const QString pageKey = AdminRail::pageSection(key);
    const ShellAdminSection* section = m_context.modules().adminSection(pageKey);
    // Null has three sources, all ending in the placeholder: no such section offered, no page
    // function, or a function that returned null.
    QWidget* page = section && section->page ? section->page(m_context) : nullptr;
    if (!page)
        page = placeholderFor(pageKey);
    page->setProperty("adminSection", pageKey);
    ZarnPageScaffold::replaceContent(m_content, page);
}

QWidget* AdminArea::sectionPage() const
{
    return m_content->widget();
}

QWidget* AdminArea::placeholderFor(const QString& key) const
{
    // The key itself and a general icon serve when the table has no match. The wording comes from
    // the table alone, so a module's own label does not appear here.
    QString label = key;
    QString icon = QStringLiteral("construction");
    for (const AdminRailEntry& entry : AdminRail::entries())
        if (entry.key == key) {
            label = entry.label;
            icon = entry.icon;
        }
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("admin.placeholder"));
    auto* layout = new QVBoxLayout(page);
    // The stretches share the spare height 1 to 2, which sets the notice above the middle: of 300
    // spare pixels, 100 lie above it and 200 below.
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    layout->addWidget(new ZarnEmptyState(ZarnIcons::icon(icon, 28, zarn().accent.toQColor()), label,
                                         AdminRail::notReady, {}, {}, QStringLiteral("In Vorbereitung")));
    layout->addStretch(2);
    return page;
}
