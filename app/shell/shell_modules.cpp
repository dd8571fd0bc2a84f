/*
 * Builds the registry that tells the shell which modules exist, where they stand in the sidebar
 * and which page and state they use. standard() fills one fresh registry from top to bottom,
 * taking plain descriptors from the helpers above it and adding a page or state factory where a
 * module has one. The order of the add() calls is the sidebar order within an area or section,
 * while the index is just the module's identity. The navigation code refers to some of these
 * indexes and section keys by value, so both sides have to change together.
 */
#include "shell/shell_modules.h"

#include "shell/shell_admin.h"
#include "shell/shell_help.h"
#include "shell/shell_issue_centre.h"
#include "shell/shell_issues.h"
#include "shell/shell_plans.h"
#include "shell/shell_projects.h"

namespace {

ShellSidebarEntry top(const QString& label, const QString& icon)
{
    return {ShellSidebarArea::top, QString(), label, icon};
}

ShellSidebarEntry in(const QString& section, const QString& label, const QString& icon)
{
    return {ShellSidebarArea::section, section, label, icon};
}

// A module without a page of its own yet: it shows the placeholder.
ShellModuleDescriptor makeModule(int index, const QString& label, const QString& icon, ShellSidebarEntry sidebar,
                                 const QString& helpArticle)
{
    // page, room and makeState keep their empty defaults, so the result is a room of its own
    // without state. A caller that needs more sets these fields before add().
    ShellModuleDescriptor descriptor;
    descriptor.index = index;
    descriptor.label = label;
    descriptor.icon = icon;
    descriptor.sidebar = std::move(sidebar);
    descriptor.helpArticle = helpArticle;
    return descriptor;
}

} // namespace

namespace ShellModules {

ShellModuleRegistry standard()
{
    ShellModuleRegistry modules;
    // Serves the indexes that have no page factory. It receives the index as well, so one function
    // can stand in for many modules.
    modules.setPlaceholder(&ShellAdmin::placeholderArea);
    modules.services.help = ShellHelp::preparationHooks();

    // These are lookup keys, not labels: the sidebar asks for entries by these exact strings, and
    // an entry under a key that ShellNavigation::sections() lacks would get no row.
    const QString plans = QStringLiteral("plans");
    const QString construction = QStringLiteral("construction");
    const QString costs = QStringLiteral("costs");
    const QString schedule = QStringLiteral("schedule");
    const QString documents = QStringLiteral("documents");

    // In the order of the sidebar.
    ShellModuleDescriptor dashboard =
        makeModule(0, QStringLiteral("Heute"), QStringLiteral("dashboard"),
                   top(QStringLiteral("Heute"), QStringLiteral("dashboard")), QStringLiteral("erste-schritte"));
    // Ignores the index it is given and passes 0, which lets module 18 reuse this page below and
    // still get the dashboard's.
    dashboard.page = [](ZarnovaShellState& state, int) { return ShellAdmin::placeholderArea(state, 0); };
    // add() takes its descriptor by value, so this hands over a copy and `dashboard` stays intact
    // for the weather module, which reads its page further down.
    modules.add(dashboard);
    ShellModuleDescriptor projects =
        makeModule(1, QStringLiteral("Projekte"), QStringLiteral("apartment"),
                   top(QStringLiteral("Projekte"), QStringLiteral("domain")), QStringLiteral("projekt-anlegen"));
    projects.page = [](ZarnovaShellState& state, int) { return ShellProjects::page(state); };
    // This stores a factory, not a state: each call makes a new ShellProjectsState, so rooms
    // created twice do not share their data.
    projects.makeState = ShellModuleDescriptor::stateOf<ShellProjectsState>();
    modules.add(projects);
    // The empty third argument leaves the module without an item icon, so it is no named module
    // item, yet its sidebar row has its own icon and shows all the same. Index 19 standing third
    // shows that the position comes from the add() order.
    modules.add(makeModule(19, QStringLiteral("Firmen & Gewerke"), QString(),
                           top(QStringLiteral("Firmen & Gewerke"), QStringLiteral("business")),
                           QStringLiteral("firmen-gewerke")));

    ShellModuleDescriptor planManager =
        makeModule(2, QStringLiteral("Pläne"), QStringLiteral("layers"),
                   in(plans, QStringLiteral("Planübersicht"), QStringLiteral("description")),
                   QStringLiteral("plaene-importieren"));
    planManager.page = [](ZarnovaShellState& state, int) { return ShellPlans::buildModulePage(state); };
    planManager.makeState = ShellModuleDescriptor::stateOf<ShellPlansState>();
    modules.add(planManager);
    modules.add(makeModule(14, QStringLiteral("Modelle / BIM"), QStringLiteral("view_in_ar"),
                           in(plans, QStringLiteral("Modelle / BIM"), QStringLiteral("view_in_ar")),
                           QStringLiteral("modelle-bim")));

    // The issue centre serves tasks, defects and RFIs with one state.
    const QString issues = QStringLiteral("issues");
    // Captures the local keys by reference, which holds because it is called only inside
    // standard(). The page lambda it stores in the descriptor captures nothing and so can outlive
    // this function.
    auto issueModule = [&](int index, const QString& label, const QString& icon, const QString& sidebarLabel,
                           const QString& sidebarIcon, const QString& article) {
        ShellModuleDescriptor descriptor =
            makeModule(index, label, icon, in(construction, sidebarLabel, sidebarIcon), article);
        // The common room is what gives 4, 5 and 6 one ShellIssueCentreState. With an empty room
        // each would be a room of its own, with separate filters and data.
        descriptor.room = issues;
        descriptor.page = [](ZarnovaShellState& state, int) { return ShellIssues::buildIssueCenter(state); };
        descriptor.makeState = ShellModuleDescriptor::stateOf<ShellIssueCentreState>();
        return descriptor;
    };
    // Indexes 4, 5 and 6 are also the ones that badgeKind() in the navigation maps to a count
    // badge, so renumbering one means changing it there too.
    modules.add(issueModule(4, QStringLiteral("Aufgaben"), QStringLiteral("task_alt"), QStringLiteral("Aufgaben"),
                            QStringLiteral("task_alt"), QStringLiteral("aufgaben-rfi")));
    modules.add(issueModule(5, QStringLiteral("Mängel"), QStringLiteral("report_problem"), QStringLiteral("Mängel"),
                            QStringLiteral("report_problem"), QStringLiteral("maengel")));
    // The two labels differ on purpose of place: the top bar reads "RFI", the sidebar row "RFI &
    // Entscheidungen".
    modules.add(issueModule(6, QStringLiteral("RFI"), QStringLiteral("support"), QStringLiteral("RFI & Entscheidungen"),
                            QStringLiteral("contact_support"), QStringLiteral("aufgaben-rfi")));
    modules.add(makeModule(7, QStringLiteral("Fotos"), QStringLiteral("photo_camera"),
                           in(construction, QStringLiteral("Fotos"), QStringLiteral("photo_camera")),
                           QStringLiteral("aufgaben-rfi")));

    modules.add(makeModule(9, QStringLiteral("Mengen / Aufmaß"), QStringLiteral("straighten"),
                           in(costs, QStringLiteral("Mengen / Aufmaß"), QStringLiteral("straighten")),
                           QStringLiteral("aufmassregeln")));
    modules.add(makeModule(10, QStringLiteral("Kalkulation"), QStringLiteral("calculate"),
                           in(costs, QStringLiteral("Kalkulation"), QStringLiteral("calculate")),
                           QStringLiteral("kalkulation")));
    modules.add(makeModule(11, QStringLiteral("LV / AVA"), QStringLiteral("format_list_numbered"),
                           in(costs, QStringLiteral("LV / AVA"), QStringLiteral("format_list_numbered")),
                           QStringLiteral("lv-gliederung")));
    modules.add(makeModule(12, QStringLiteral("Controlling"), QStringLiteral("analytics"),
                           in(costs, QStringLiteral("Controlling"), QStringLiteral("analytics")),
                           QStringLiteral("controlling")));
    modules.add(makeModule(21, QStringLiteral("Honorar"), QStringLiteral("request_quote"),
                           in(costs, QStringLiteral("Honorar"), QStringLiteral("request_quote")),
                           QStringLiteral("honorar")));

    modules.add(makeModule(13, QStringLiteral("Termine"), QStringLiteral("calendar_month"),
                           in(schedule, QStringLiteral("Bauzeitenplan"), QStringLiteral("calendar_month")),
                           QStringLiteral("termine")));

    modules.add(makeModule(8, QStringLiteral("Dokumente"), QStringLiteral("folder"),
                           in(documents, QStringLiteral("Dokumentenmanager"), QStringLiteral("topic")),
                           QStringLiteral("dokumente")));
    modules.add(makeModule(20, QStringLiteral("Schriftverkehr"), QStringLiteral("mail"),
                           in(documents, QStringLiteral("Schriftverkehr"), QStringLiteral("mail")),
                           QStringLiteral("schriftverkehr")));
    modules.add(makeModule(15, QStringLiteral("Berichte"), QStringLiteral("bar_chart"),
                           in(documents, QStringLiteral("Berichte"), QStringLiteral("insert_chart")),
                           QStringLiteral("bautagesbericht")));
    modules.add(makeModule(17, QStringLiteral("Druck & Plot"), QStringLiteral("print"),
                           in(documents, QStringLiteral("Druck & Plot"), QStringLiteral("print")),
                           QStringLiteral("druck-plot")));

    // The pinned area puts this row below the scrolling list. The user menu falls back to
    // goToModule(16), so the index is fixed there as well.
    ShellModuleDescriptor administration =
        makeModule(16, QStringLiteral("Administration"), QString(),
                   {ShellSidebarArea::pinned, QString(), QStringLiteral("Administration"), QStringLiteral("tune")},
                   QStringLiteral("datensicherung"));
    // A state without a page factory: index 16 is drawn by the placeholder function set above,
    // while its room still gets a ShellAdminState.
    administration.makeState = ShellModuleDescriptor::stateOf<ShellAdminState>();
    modules.add(administration);

    // The weather details of a chosen snapshot; without one the dashboard.
    ShellModuleDescriptor weather =
        makeModule(18, QStringLiteral("Wetter"), QString(), {}, QStringLiteral("bautagesbericht"));
    // Copies the dashboard's page function into the closure, because the local descriptor is gone
    // once standard() returns. The empty sidebar entry above means area none, so no sidebar row
    // leads to index 18.
    weather.page = [dashboardPage = dashboard.page](ZarnovaShellState& state, int) { return dashboardPage(state, 0); };
    modules.add(weather);
    return modules;
}

} // namespace ShellModules
