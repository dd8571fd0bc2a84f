/*
 * Fills a menu bar from the menus the controller reports and renews a drop-down's entries just
 * before it opens. The constructor makes one QMenu per title and remembers its position; fill then
 * asks the controller for fresh menus and takes the entries at that position, so buildMenuRow must
 * return the menus in the same order on later calls. Font and colours come from the theme, at
 * construction and again on its changed signal.
 */
#include "planviewer/page/plan_menu_row.h"

#include "core/theme/zarn_theme_context.h"
#include "planviewer/page/plan_menu_controller.h"
#include "planviewer/page/plan_menu_model.h"

#include <QMenu>

namespace {

// A label's "&" is shown, not taken as a mnemonic.
QString actionText(QString label)
{
    return label.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

PlanMenuRow::PlanMenuRow(PlanMenuController& model, QWidget* parent) : QMenuBar(parent), m_menuModel(model)
{
    setObjectName(QStringLiteral("pv.menuRow.bar"));
    setNativeMenuBar(false);
    const std::vector<PlanMenu> menus = m_menuModel.buildMenuRow();
    for (qsizetype i = 0; i < qsizetype(menus.size()); ++i) {
        QMenu* menu = addMenu(actionText(menus[size_t(i)].title));
        menu->setObjectName(QStringLiteral("pv.menu.") + menus[size_t(i)].title);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, i] { fill(menu, i); });
        m_menus << menu;
    }
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanMenuRow::applyTheme);
    applyTheme();
}

QMenu* PlanMenuRow::menu(const QString& title) const
{
    // The stored titles are already escaped, so the wanted title is escaped too before comparing;
    // a raw title with "&" would find nothing.
    for (QMenu* menu : m_menus)
        if (menu->title() == actionText(title))
            return menu;
    return nullptr;
}

void PlanMenuRow::fill(QMenu* menu, qsizetype index)
{
    menu->clear();
    const std::vector<PlanMenu> menus = m_menuModel.buildMenuRow();
    // With fewer menus than at construction, the drop-down stays empty instead of reading past the
    // end.
    if (index >= qsizetype(menus.size()))
        return;
    for (const PlanMenuEntry& entry : menus[size_t(index)].entries) {
        if (entry.separator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(actionText(entry.label));
        action->setEnabled(entry.enabled());
        // The operation is copied into the connection because the menus are local to this call and
        // gone when the user clicks.
        if (entry.enabled())
            connect(action, &QAction::triggered, this, [run = entry.run] { run(); });
    }
}

void PlanMenuRow::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    setFont(zarnFont(13));
    setStyleSheet(QStringLiteral("QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; padding: 0 6px; }"
                                 "QMenuBar::item { padding: 5px 10px; background: transparent; border-radius: 4px; }"
                                 "QMenuBar::item:selected, QMenuBar::item:pressed { background: %4; }"
                                 // The application's menu rule colours disabled items like the others.
                                 "QMenu::item:disabled { color: %5; }"
                                 "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
                      .arg(css(t.surface), css(t.text), css(t.border), css(t.accentSoft), css(t.textMuted)));
}
