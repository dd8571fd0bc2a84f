// The companies page of a project of the stored workspace, as the shell builds it: its header,
// the rows of a view after a search, and the firms proposed from the plans' title blocks.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "companies/companies_page.h"
#include "companies/companies_table.h"
#include "core/format/zarn_json.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "modules.h"
#include "shell/zarnova_shell.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using ZarnJson::str;

// Looks only among visible top-level windows, so a window that exists but is hidden does not count
// as found. page() polls it while waiting for the dialog and reads null as "not there yet".
QWidget* shownWindow(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == name)
            return widget;
    return nullptr;
}

// Takes the rows from the table's model, not from painted cells, in the order the model holds
// them. A cell without text is written as "–" and counts as muted even if its own muted mark is
// false: an empty cell with bold false gives text "–", bold false, muted true.
ordered_json rowsJson(const CompaniesTable* table)
{
    ordered_json rows = ordered_json::array();
    for (const CompaniesTableRow& row : table->companiesModel()->rows()) {
        ordered_json cells = ordered_json::array();
        for (const CompaniesCell& cell : row.cells)
            cells.push_back({{"text", str(cell.text.isEmpty() ? QStringLiteral("–") : cell.text)},
                             {"bold", cell.bold},
                             {"muted", cell.muted || cell.text.isEmpty()}});
        rows.push_back({{"key", str(QStringLiteral("companies.row.") + row.id)}, {"cells", cells}});
    }
    return rows;
}

// Sets the theme, fills the shell state, builds and shows the page, then reads it back as JSON.
// With --from-plans it goes on to drive the dialog by clicking its buttons. The waits run on
// ZarnSettle::until, and a snack message ends the first two as well as success does, so a failure
// that is reported that way does not hold them up.
ordered_json page(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("project"), QStringLiteral("view"), QStringLiteral("search"),
                             QStringLiteral("width"), QStringLiteral("shot"), QStringLiteral("dialog-shot")},
                            {QStringLiteral("from-plans"), QStringLiteral("apply"), QStringLiteral("dark")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Text that is no number converts to 0, so it selects the same view as leaving the option out.
    const int view = args.option(QStringLiteral("view")).value_or(QStringLiteral("0")).toInt();
    const ZarnThemeData theme = args.flag(QStringLiteral("dark")) ? ZarnTheme::dark() : ZarnTheme::light();
    // Theme, palette, style sheet and font are in place before any widget is built, so the page is
    // laid out with them from the start and the header's width state and the pictures match the
    // chosen theme.
    ZarnThemeContext::instance().setTheme(theme, 1.0);
    qApp->setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    qApp->setFont(theme.baseFont());
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    ZarnovaShellState state{ShellModules::standard()};
    fillProbeState(state, workspace, projectId);
    // Collected from before the page is built, so messages raised during its first load are caught
    // too. The list both ends waits and becomes the "notices" of the answer.
    QStringList snacks;
    QObject::connect(&state, &ZarnovaShellState::snackMessage, &state,
                     [&snacks](const QString& text, int) { snacks.append(text); });

    // The pointer owns the page and is declared after the state, so the page is destroyed first
    // and never outlives the state it was built on. The cast below confirms that the module really
    // gave a companies page before anything is read from it.
    std::unique_ptr<QWidget> widget(state.modules().page(state, 19));
    auto* shown = qobject_cast<CompaniesPage*>(widget.get());
    if (!shown)
        throw ZarnError(QStringLiteral("Die Seite „Firmen & Gewerke“ wurde nicht gebaut."));
    shown->resize(args.option(QStringLiteral("width")).value_or(QStringLiteral("1200")).toInt(), 700);
    shown->show();
    // Goes on when loading is over or a message has come up, whichever is first.
    ZarnSettle::until([&] { return !shown->state().loading() || !snacks.isEmpty(); });
    // The view is chosen after the load wait and before the search text is entered, so the rows
    // read below belong to that view. The search goes in through the header's own field, as typed
    // text would.
    shown->state().setView(view);
    if (const std::optional<QString> search = args.option(QStringLiteral("search")))
        shown->header()->searchField()->setText(*search);

    // Read before the dialog is opened. Figures and rows therefore show the page as it was before
    // an --apply; what the apply changed shows in "client", "notices" and the --shot picture.
    ordered_json result = {{"project", str(projectId)},
                           {"figures", str(shown->state().figures())},
                           {"headerWide", shown->header()->isWide()},
                           {"view", view},
                           {"empty", str(shown->emptyText(view))},
                           {"rows", rowsJson(shown->table(view))}};
    if (args.flag(QStringLiteral("from-plans"))) {
        shown->header()->findChild<QPushButton*>(QStringLiteral("companies.fromPlans"))->click();
        QWidget* dialog = nullptr;
        // The assignment inside the condition keeps the window that was found, so a null dialog
        // afterwards means that a message or the time limit ended the wait. The answer then holds
        // no title or firms, only the notices and the client.
        ZarnSettle::until(
            [&] { return (dialog = shownWindow(QStringLiteral("companies.fromPlans.dialog"))) || !snacks.isEmpty(); },
            60000);
        ordered_json plans = ordered_json::object();
        if (dialog) {
            plans["title"] =
                str(dialog->findChild<QLabel*>(QStringLiteral("companies.fromPlans.dialog.title"))->text());
            ordered_json firms = ordered_json::array();
            for (QCheckBox* tick : dialog->findChildren<QCheckBox*>()) {
                // Searched from the tick's own parent, so each firm gets the subtitle of its own
                // row and not the first one in the dialog. A row without one gives an empty text.
                const QLabel* subtitle =
                    tick->parentWidget()->findChild<QLabel*>(QStringLiteral("companies.fromPlans.subtitle"));
                firms.push_back({{"key", str(tick->objectName())},
                                 {"ticked", tick->isChecked()},
                                 {"subtitle", str(subtitle ? subtitle->text() : QString())}});
            }
            plans["firms"] = firms;
            auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("companies.fromPlans.apply"));
            plans["apply"] = {{"text", str(apply->text())}, {"enabled", apply->isEnabled()}};
            plans["size"] = {dialog->width(), dialog->height()};
            // Taken before the apply button is clicked or the dialog closed, while its content is
            // still the proposal.
            if (const std::optional<QString> dialogShot = args.option(QStringLiteral("dialog-shot")))
                dialog->grab().save(*dialogShot, "PNG");
            // With --apply but a disabled button nothing is clicked; the dialog is closed as if
            // the flag were missing.
            if (args.flag(QStringLiteral("apply")) && apply->isEnabled()) {
                // The count is read before the click, so an action that ends during the click is
                // noticed as well. With 2 ended actions beforehand, the wait is over as soon as
                // the count reaches 3.
                const int ended = shown->state().actionsEnded();
                apply->click();
                ZarnSettle::until([&] { return shown->state().actionsEnded() > ended; }, 60000);
                ZarnSettle::until([] { return true; });
            } else {
                dialog->close();
            }
        }
        plans["notices"] = ordered_json::array();
        for (const QString& text : snacks)
            plans["notices"].push_back(str(text));
        // Looked up again after the dialog is done, so a client taken over from the plans is
        // included. A project that is not found gives an empty text.
        const ProjectInfo* project = state.workspace().findProject(projectId);
        plans["client"] = str(project ? project->client : QString());
        result["fromPlans"] = plans;
    }
    // The page picture comes last and so shows the state after the search and after any apply.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot")))
        shown->grab().save(*shot, "PNG");
    return result;
}

} // namespace

QList<ZarnToolCommand> probeCompaniesCommands()
{
    return {
        {QStringLiteral("companies"),
         QStringLiteral(
             "companies --project <id> [--view 0|1|2] [--search <Text>] [--width <px>] [--dark] [--shot <png>] "
             "[--from-plans [--apply] [--dialog-shot <png>]]"),
         QStringLiteral("die Seite „Firmen & Gewerke“ eines Projekts: Kopfzeile, Zeilen der Ansicht nach der Suche, "
                        "mit --from-plans die Firmen aus den Planköpfen (mit --apply übernommen)"),
         page},
    };
}
