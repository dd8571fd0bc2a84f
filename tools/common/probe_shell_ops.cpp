// The table of main window operations: one line adds one.
#include "probe_shell_ops.h"

#include "core/cloud/cloud_client.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/profile/profile_directory.h"
#include "core/util/zarn_error.h"
#include "costs/ava_library_stage.h"
#include "costs/ava_page.h"
#include "mail/mail_page.h"
#include "settings/avatar_crop_dialog.h"
#include "shell/issues/issue_form_values.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/projects/shell_project_delete.h"
#include "shell/services/admin_navigation.h"
#include "shell/services/demo_project.h"
#include "shell/services/training_project.h"
#include "shell/services/update_preparation.h"
#include "shell/zarnova_shell.h"
#include "zarn_tool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QListView>
#include <QPointer>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The open "Bildausschnitt wählen"; throws ZarnError while none is open.
AvatarCropDialog& openCrop()
{
    // The window has to be visible and carry the object name; a hidden one does not count as open.
    // The reference stays owned by the window, so callers fetch it anew for an operation and do
    // not keep it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String("profile.crop"))
            if (auto* crop = window->findChild<AvatarCropDialog*>())
                return *crop;
    throw ZarnError(QStringLiteral("Kein Dialog „Bildausschnitt wählen“ offen."));
}

// A window operation: the member is compared exactly, and run gets the text after the first colon
// unchanged, or an empty string when the call has none. Checking the argument is left to the
// operation itself.
struct Op {
    const char* member;
    std::function<void(ZarnovaShellState& state, const QString& argument)> run;
};

// Whether an issue operation takes the issue's number.
enum class IssueArgument { none, optional, required };

// An issue operation. runIssueOp checks the argument kind before it calls run, which is why
// entries marked required dereference the optional without a test; an entry marked optional must
// cope with an empty one.
struct IssueOp {
    const char* member;
    IssueArgument argument;
    std::function<void(ZarnovaShellState& state, const std::optional<ProjectIssue>& issue)> run;
};

ProjectInfo projectOf(ZarnovaShellState& state, const QString& id)
{
    // Matches the id exactly, not the number shown to users. The project is returned as a copy, so
    // the result does not depend on state.projects staying unchanged afterwards.
    const auto found =
        std::find_if(state.projects.begin(), state.projects.end(), [&](const ProjectInfo& p) { return p.id == id; });
    if (found == state.projects.end())
        throw ZarnError(QStringLiteral("Kein Projekt mit der Kennung „%1“.").arg(id));
    return *found;
}

// The AVA page the main window shows.
AvaPage& avaPage(ZarnovaShellState& state)
{
    // The state may have no dialog parent; that ends in the same error as a window without the
    // page. The search covers all descendants of the parent, not just direct children.
    AvaPage* page = state.dialogParent() ? state.dialogParent()->findChild<AvaPage*>() : nullptr;
    if (!page)
        throw ZarnError(QStringLiteral("Das Hauptfenster zeigt keine AVA-Seite (--module 11)."));
    return *page;
}

ProjectMailPage& mailPage(ZarnovaShellState& state)
{
    ProjectMailPage* page = state.dialogParent() ? state.dialogParent()->findChild<ProjectMailPage*>() : nullptr;
    if (!page)
        throw ZarnError(QStringLiteral("Das Hauptfenster zeigt keine Seite „Schriftverkehr“ (--module 20)."));
    return *page;
}

// The shown control of the AVA page with that name.
template <class T> T* avaControl(AvaPage& page, const QString& name)
{
    // Several controls may bear the same name, for example on different stages, so the first one
    // not hidden within the page is taken. isVisibleTo asks relative to the page, so this also
    // works while the window itself is not on screen.
    for (T* control : page.findChildren<T*>(name))
        if (control->isVisibleTo(&page))
            return control;
    return nullptr;
}

// A tap on the navigation entry whose text begins with `code` and a blank (an LV) or on stage `index`.
void avaTap(ZarnovaShellState& state, const QString& argument, bool lv)
{
    AvaPage& page = avaPage(state);
    if (!lv) {
        bool ok = false;
        // The number test comes before the lookup because the tender entries share the prefix:
        // "lv.5" would otherwise name "ava.nav.lv.5". The name is built from the text as typed, so
        // "3" finds "ava.nav.3" while "03" looks for "ava.nav.03".
        const int index = argument.toInt(&ok);
        QAbstractButton* entry =
            ok ? avaControl<QAbstractButton>(page, QStringLiteral("ava.nav.") + argument) : nullptr;
        // A text that is no number, a negative one and a stage without a shown entry all end in
        // this one message.
        if (!entry || index < 0)
            throw ZarnError(QStringLiteral("ava.tapStage braucht eine Stufe von 0 bis 10 (--op ava.tapStage:3)."));
        entry->click();
        return;
    }
    // The blank after the code keeps codes apart that begin alike: "01" matches "01 Rohbau" but
    // not "012 Ausbau". An entry needs both the name prefix and the text.
    for (QAbstractButton* entry : page.findChildren<QAbstractButton*>())
        if (entry->objectName().startsWith(QLatin1String("ava.nav.lv.")) &&
            entry->text().startsWith(argument + QLatin1Char(' '))) {
            // Leaves the loop right after the click, since the click may rebuild the navigation
            // and the remaining pointers of the list could then be stale.
            entry->click();
            return;
        }
    throw ZarnError(QStringLiteral("In der Navigation steht kein LV „%1“.").arg(argument));
}

// Another tender in the shown stage's picker, named by its code.
void avaChooseTender(ZarnovaShellState& state, const QString& code)
{
    AvaPage& page = avaPage(state);
    auto* picker = avaControl<QComboBox>(page, QStringLiteral("ava.stageTender"));
    if (!picker)
        throw ZarnError(QStringLiteral("Die gezeigte Stufe hat kein Auswahlfeld „Leistungsverzeichnis“."));
    // The code is read from the item's tooltip, not its visible text. The separator belongs to the
    // comparison, so "LV1" does not pick "LV10 · Dach".
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i, Qt::ToolTipRole).toString().startsWith(code + QStringLiteral(" · "))) {
            // Setting the index does not emit activated, which Qt sends for a choice by the user,
            // so the signal is raised by hand. The index is set first so that a slot reading the
            // picker's current item already sees the new one.
            picker->setCurrentIndex(i);
            emit picker->activated(i);
            return;
        }
    throw ZarnError(QStringLiteral("Im Auswahlfeld steht kein LV „%1“.").arg(code));
}

// A tap on the first node of the open library whose short text holds `text`.
void avaTapLibraryNode(ZarnovaShellState& state, const QString& text)
{
    AvaPage& page = avaPage(state);
    AvaLibraryStage* stage = avaControl<AvaLibraryStage>(page, QStringLiteral("ava.libraries"));
    // A library stage that is not shown and a stage without a node list are treated alike.
    QListView* nodes = stage ? stage->nodeList() : nullptr;
    if (!nodes)
        throw ZarnError(QStringLiteral("Es ist keine Bibliothek geöffnet."));
    // Only the top-level rows of the model are walked. The comparison respects case and accepts
    // the text anywhere, so an empty text takes the first row that exists.
    for (int row = 0; row < nodes->model()->rowCount(); ++row) {
        const QModelIndex index = nodes->model()->index(row, 0);
        if (index.data().toString().contains(text)) {
            // The signal is emitted directly with no mouse event, so the row need not be scrolled
            // into view; the view's own current row is not moved by this.
            emit nodes->clicked(index);
            return;
        }
    }
    throw ZarnError(QStringLiteral("Die Bibliothek hat keinen Knoten mit „%1“.").arg(text));
}

// The approval dialog of the shown project's invoice with that code, as its list row opens it.
void avaOpenInvoiceApproval(ZarnovaShellState& state, const QString& code)
{
    AvaPage& page = avaPage(state);
    // The invoices are queried from the store at each call, for the project the page shows and not
    // the window's active one. The code must match exactly.
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance())
                                  .avaExecutionEntries(page.state().project().id, QStringLiteral("invoice")))
        if (row.text(QStringLiteral("code")) == code) {
            page.state().openInvoiceApproval(row);
            return;
        }
    throw ZarnError(QStringLiteral("Im Projekt gibt es keine Rechnung „%1“.").arg(code));
}

// The review editor of the shown project's invoice with that code.
void avaEditInvoiceDetails(ZarnovaShellState& state, const QString& code)
{
    AvaPage& page = avaPage(state);
    for (const ZarnRow& row : CostControllingRepository(ZarnDatabase::instance())
                                  .avaExecutionEntries(page.state().project().id, QStringLiteral("invoice")))
        if (row.text(QStringLiteral("code")) == code) {
            // The editor is given the invoice's id, whereas the approval dialog above takes the
            // whole row.
            page.state().editInvoiceDetails(row.text(QStringLiteral("id")));
            return;
        }
    throw ZarnError(QStringLiteral("Im Projekt gibt es keine Rechnung „%1“.").arg(code));
}

const QList<Op>& ops()
{
    // Built on first use and kept until the program ends. known, names and run all read this one
    // table, so a new entry is listed and callable without further changes; its position decides
    // its place in names.
    static const QList<Op> table = {
        {"deleteAllProjects", [](ZarnovaShellState& s, const QString&) { ShellProjectDelete::deleteAllProjects(s); }},
        // Any key, also one the area does not know.
        {"admin.section",
         [](ZarnovaShellState& s, const QString& key) {
             AdminNavigation* admin = s.services().find<AdminNavigation>();
             if (!admin)
                 throw ZarnError(QStringLiteral("Das Hauptfenster hat keinen Administrationsbereich."));
             admin->openSection(s, key);
         }},
        {"admin.demo",
         [](ZarnovaShellState& s, const QString&) {
             DemoProject* demo = s.services().find<DemoProject>();
             if (!demo)
                 throw ZarnError(QStringLiteral("Das Hauptfenster hat keine Musterprojekt-Aktion."));
             demo->create(s);
         }},
        // The rail's entry "Schulungsprojekt": its question is answered by the next step.
        {"admin.training",
         [](ZarnovaShellState& s, const QString&) {
             TrainingProject* training = s.services().find<TrainingProject>();
             if (!training)
                 throw ZarnError(QStringLiteral("Das Hauptfenster hat keine Schulungsprojekt-Aktion."));
             training->open(s);
         }},
        // Waits for the step's end, so the next step sees the backup.
        {"admin.prepareUpdate",
         [](ZarnovaShellState& s, const QString&) {
             UpdatePreparation* preparation = s.services().find<UpdatePreparation>();
             if (!preparation)
                 throw ZarnError(QStringLiteral("Das Hauptfenster hat keinen Schritt vor dem Update."));
             // A local event loop turns the callback into a blocking call while the window's
             // events go on being handled. The lambda refers to these locals, so they must outlive
             // the callback; waiting for it here ensures that.
             QEventLoop loop;
             std::exception_ptr failure;
             bool ended = false;
             preparation->prepare(s, [&](std::exception_ptr error) {
                 failure = error;
                 ended = true;
                 loop.quit();
             });
             // The callback may come before prepare returns. quit has no effect on a loop that is
             // not running yet, so entering exec then would wait forever; the flag prevents that.
             if (!ended)
                 loop.exec();
             // The error is kept and thrown here, after the loop, so that it reaches the caller of
             // run instead of leaving the callback in the middle of event handling.
             if (failure)
                 throw ZarnError(QStringLiteral("Update nicht möglich: ") + ErrorLog::describe(failure));
         }},
        {"deleteProject",
         [](ZarnovaShellState& s, const QString& id) { ShellProjectDelete::deleteProject(s, projectOf(s, id)); }},
        // The team's profiles of the signed-in account, as after a sync run; waits for them.
        {"profiles.refresh",
         [](ZarnovaShellState&, const QString&) {
             CloudClient::instance().load();
             QEventLoop loop;
             bool ended = false;
             ProfileDirectory::instance().refresh([&] {
                 ended = true;
                 loop.quit();
             });
             // The same guard as in admin.prepareUpdate, for a refresh that ends before the loop
             // starts. The callback carries no result, so the operation ends the same way whatever
             // the refresh brought.
             if (!ended)
                 loop.exec();
         }},
        // The crop dialog: a drag of the picture by "<dx>,<dy>" pixels, a wheel turn "down" or
        // "up", the slider at a zoom, and its state as a JSON line.
        {"profile.cropDrag",
         [](ZarnovaShellState&, const QString& delta) {
             const QStringList parts = delta.split(QLatin1Char(','));
             // The comma separates the two values, so decimals need a point: "12,-4.5" gives 12
             // and -4.5.
             bool okX = false, okY = false;
             const double dx = parts.value(0).toDouble(&okX);
             const double dy = parts.value(1).toDouble(&okY);
             // A missing second part reads as an empty string, which is no number, so "12" fails
             // on okY; "1,2,3" has two good numbers and fails on the count.
             if (parts.size() != 2 || !okX || !okY)
                 throw ZarnError(QStringLiteral("profile.cropDrag erwartet <dx>,<dy>, nicht „%1“.").arg(delta));
             openCrop().drag(dx, dy);
         }},
        {"profile.cropWheel",
         [](ZarnovaShellState&, const QString& way) {
             // Checked before the dialog is looked up, so a wrong word is reported even while no
             // dialog is open.
             if (way != QLatin1String("down") && way != QLatin1String("up"))
                 throw ZarnError(QStringLiteral("profile.cropWheel erwartet down oder up, nicht „%1“.").arg(way));
             openCrop().wheel(way == QLatin1String("down"));
         }},
        {"profile.cropZoom",
         [](ZarnovaShellState&, const QString& value) {
             bool ok = false;
             const double zoom = value.toDouble(&ok);
             // openCrop runs before the number is judged, so without a dialog its error comes
             // first. The slider counts in hundredths: a zoom of 1.25 sets 125, and Qt limits the
             // value to the slider's range.
             auto* slider = openCrop().dialog()->findChild<QSlider*>(QStringLiteral("profile.crop.zoom"));
             if (!ok || !slider)
                 throw ZarnError(QStringLiteral("profile.cropZoom erwartet eine Zahl, nicht „%1“.").arg(value));
             // As the slider sets it.
             slider->setValue(int(std::lround(zoom * 100)));
         }},
        {"profile.cropState",
         [](ZarnovaShellState&, const QString&) {
             const AvatarCropState& state = openCrop().state();
             const AvatarCrop crop = state.crop();
             ZarnTool::printJsonLine({{"cropView", state.viewSize()},
                                      {"zoom", state.zoom()},
                                      {"offsetX", state.offsetX()},
                                      {"offsetY", state.offsetY()},
                                      {"crop", {{"left", crop.left}, {"top", crop.top}, {"side", crop.side}}}});
         }},
        // The AVA page's operations.
        {"ava.tapStage", [](ZarnovaShellState& s, const QString& index) { avaTap(s, index, false); }},
        {"ava.tapLv", [](ZarnovaShellState& s, const QString& code) { avaTap(s, code, true); }},
        {"ava.chooseTender", [](ZarnovaShellState& s, const QString& code) { avaChooseTender(s, code); }},
        {"ava.tapLibraryNode", [](ZarnovaShellState& s, const QString& text) { avaTapLibraryNode(s, text); }},
        {"ava.openInvoiceApproval", [](ZarnovaShellState& s, const QString& code) { avaOpenInvoiceApproval(s, code); }},
        {"ava.damageAllocation",
         [](ZarnovaShellState& s, const QString&) { avaPage(s).state().openDamageAllocation(); }},
        {"ava.notices", [](ZarnovaShellState& s, const QString&) { avaPage(s).state().openNotices(); }},
        {"ava.editInvoiceDetails", [](ZarnovaShellState& s, const QString& code) { avaEditInvoiceDetails(s, code); }},
        {"ava.raiseReload", [](ZarnovaShellState& s, const QString&) { avaPage(s).state().raiseReload(); }},
        // One tick of the mail page's fetch timer.
        {"mail.tick", [](ZarnovaShellState& s, const QString&) { mailPage(s).state().tick(); }},
        {"ava.pickMasterCostItem",
         [](ZarnovaShellState& s, const QString& search) {
             // The callback drops the picked row, so the operation only brings up the picker with
             // the search text and does nothing itself with the choice.
             avaPage(s).state().pickMasterCostItem(search, [](std::optional<ZarnRow>) {});
         }},
    };
    return table;
}

// Ticks the issue as the issue center's table does: shown there and its key selected.
void select(ZarnovaShellState& state, const ProjectIssue& issue)
{
    auto& center = state.moduleState<ShellIssueCenterState>();
    // Issues are compared by this key, so a copy freshly loaded from the store counts as the one
    // already in the list.
    const QString key = ShellIssues::issueSelectionKey(issue);
    // The list and the selection change within one redraw call, so the table is not drawn with a
    // selected key whose issue is missing from it.
    state.redraw([&] {
        const bool shown = std::any_of(center.visibleIssues.begin(), center.visibleIssues.end(),
                                       [&](const ProjectIssue& v) { return ShellIssues::issueSelectionKey(v) == key; });
        if (!shown) {
            // The visible issues are copied to a plain list, extended at the end and wrapped anew
            // instead of being changed in place.
            QList<ProjectIssue> visible = center.visibleIssues.toList();
            visible.append(issue);
            center.visibleIssues = IssueCenterLogic::VisibleIssues(std::move(visible));
        }
        // Adds to the selection and does not toggle: selecting M-0001 and then M-0002 leaves both
        // ticked, and repeating one keeps it ticked.
        center.selectedIssueKeys.insert(key);
    });
}

const QList<IssueOp>& issueOps()
{
    using S = ZarnovaShellState;
    using I = std::optional<ProjectIssue>;
    // Must stay static: runIssueOp holds a reference to an entry in a callback that may run after
    // it has returned.
    static const QList<IssueOp> table = {
        {"createOrEditIssue", IssueArgument::optional, [](S& s, const I& i) { ShellIssues::createOrEditIssue(s, i); }},
        {"manageIssueAttachments", IssueArgument::required,
         [](S& s, const I& i) { ShellIssues::manageIssueAttachments(s, *i); }},
        {"manageIssueComments", IssueArgument::required,
         [](S& s, const I& i) { ShellIssues::manageIssueComments(s, *i); }},
        {"manageIssueHistory", IssueArgument::required,
         [](S& s, const I& i) { ShellIssues::manageIssueHistory(s, *i); }},
        {"bulkEditSelectedIssues", IssueArgument::none, [](S& s, const I&) { ShellIssues::bulkEditSelectedIssues(s); }},
        {"completeSelectedIssues", IssueArgument::none, [](S& s, const I&) { ShellIssues::completeSelectedIssues(s); }},
        {"deleteSingleIssue", IssueArgument::required, [](S& s, const I& i) { ShellIssues::deleteSingleIssue(s, *i); }},
        {"openIssueLocation", IssueArgument::required, [](S& s, const I& i) { ShellIssues::openIssueLocation(s, *i); }},
        {"openDefectReport", IssueArgument::optional,
         [](S& s, const I& i) {
             // A given issue decides the kind of report; without one, the module shown at that
             // moment does.
             ShellIssues::openDefectReport(s, i ? i->kind : IssueFormValues::kindForModule(s.moduleIndex));
         }},
        {"select", IssueArgument::required, [](S& s, const I& i) { select(s, *i); }},
    };
    return table;
}

const IssueOp* issueOp(const QString& member)
{
    // Case counts here, unlike in the issue numbers. The pointer leads into the static table and
    // stays valid; null tells the caller to try the window operations.
    const auto found = std::find_if(issueOps().begin(), issueOps().end(),
                                    [&](const IssueOp& op) { return member == QLatin1String(op.member); });
    return found == issueOps().end() ? nullptr : &*found;
}

// Looks the issue up in the active project's store, then runs the operation on it.
void runIssueOp(ZarnovaShellState& state, const IssueOp& op, const QString& displayId,
                const std::function<void(const QString&)>& failed)
{
    // Wrong use is thrown at once to the caller. Errors after the load has started go to the
    // failed callback instead, because run may have returned by then.
    if (op.argument == IssueArgument::none && !displayId.isEmpty())
        throw ZarnError(
            QStringLiteral("%1 wirkt auf die Auswahl und nimmt keine Vorgangsnummer.").arg(QLatin1String(op.member)));
    if (op.argument == IssueArgument::required && displayId.isEmpty())
        throw ZarnError(QStringLiteral("%1 braucht eine Vorgangsnummer wie „M-0001“ (--op %1:M-0001).")
                            .arg(QLatin1String(op.member)));
    // Reached by operations without an issue and by optional ones called bare, such as
    // createOrEditIssue. They run at once without reading the store, and their errors go straight
    // to the caller.
    if (displayId.isEmpty()) {
        op.run(state, std::nullopt);
        return;
    }
    // Copied before the load, so the query and the message about a missing issue name the same
    // project even if the user switches meanwhile.
    const ProjectInfo project = state.activeProject();
    // Takes its own copy of failed, since the caller's reference may be gone when the load ends.
    // With an empty function the message is dropped.
    auto fail = [failed](const QString& message) {
        if (failed)
            failed(message);
    };
    ZarnAsync::run(
        &state, [projectId = project.id] { return ProjectIssueRepository().list(projectId); },
        [guard = QPointer<ZarnovaShellState>(&state), &op, displayId, project,
         fail](const QList<ProjectIssue>& issues) {
            // The window state was destroyed during the load; there is nothing left to act on, and
            // failed is not called either.
            if (!guard)
                return;
            // The whole number must match, but case does not matter: "m-0001" finds M-0001.
            const auto found = std::find_if(issues.begin(), issues.end(), [&](const ProjectIssue& issue) {
                return issue.displayId().compare(displayId, Qt::CaseInsensitive) == 0;
            });
            if (found == issues.end()) {
                fail(QStringLiteral("Im Projekt %1 gibt es keinen Vorgang „%2“.").arg(project.number, displayId));
                return;
            }
            // The caller of run is no longer there to catch this, so a ZarnError from the
            // operation becomes a message to failed. Other exceptions are not caught here.
            try {
                op.run(*guard, *found);
            } catch (const ZarnError& error) {
                fail(error.message());
            }
        },
        [fail](std::exception_ptr error) {
            fail(QStringLiteral("Die Vorgänge ließen sich nicht laden: ") + ErrorLog::describe(error));
        });
}

} // namespace

bool ProbeShellOps::known(const QString& member)
{
    // Expects the bare member: "select" is known, "select:M-0001" is not, so a caller has to cut
    // off the argument first.
    return issueOp(member) ||
           std::any_of(ops().begin(), ops().end(), [&](const Op& op) { return member == QLatin1String(op.member); });
}

QStringList ProbeShellOps::names()
{
    // Window operations come first, then the issue operations, both in the order of their tables.
    QStringList out;
    for (const Op& op : ops())
        out << QString::fromLatin1(op.member);
    for (const IssueOp& op : issueOps())
        out << QString::fromLatin1(op.member);
    return out;
}

void ProbeShellOps::run(ZarnovaShellState& state, const QString& call,
                        const std::function<void(const QString&)>& failed)
{
    // Only the first colon separates: "ava.tapStage:3" gives "ava.tapStage" and "3", while "x:a:b"
    // gives "x" and "a:b". Without a colon the argument is empty.
    const QString member = call.section(QLatin1Char(':'), 0, 0);
    const QString argument = call.section(QLatin1Char(':'), 1);
    // Issue operations are looked up first, so one of them would win over a window operation of
    // the same name. With a number given, the operation may still be pending when run returns.
    if (const IssueOp* op = issueOp(member)) {
        // Blanks around an issue number are removed, so a number of blanks alone counts as none;
        // window operations below get their argument untrimmed because blanks may belong to a
        // search text.
        runIssueOp(state, *op, argument.trimmed(), failed);
        return;
    }
    for (const Op& op : ops())
        if (member == QLatin1String(op.member)) {
            op.run(state, argument);
            return;
        }
    throw ZarnError(QStringLiteral("Unbekannte Operation des Hauptfensters: %1").arg(member));
}
