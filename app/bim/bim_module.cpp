/*
 * Gives the shell one room for building models and picks which of three pages stands there: the 3D
 * page if one is open, else the comparison, else the models list. Pages are built anew on demand,
 * while their state objects stay in BimModuleState and carry the selection and view across. The
 * two open functions write that state first and then call showModule, which has the page built
 * from it. Closing works the same way: the state is dropped, then a module is shown. Callbacks
 * keep a ShellGuard and test it before they use the context.
 */
#include "bim/bim_module.h"

#include "bim/bim_compare_page.h"
#include "bim/bim_page.h"
#include "bim/bim_structure_dialog.h"
#include "bim/bim_take_over.h"
#include "bim/ifc_3d_page.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/services/help_service.h"
#include "shell/services/model_viewer.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// The room's state: the models page of the active project, the 3D page open over the module
// area, and the module shown before it.
struct BimModuleState : ShellModuleState {
    static constexpr int moduleIndex = 14;
    // Kept while the project stays, so a page built again (a theme switch, a return from the 3D
    // page or another module) shows the same selection.
    std::shared_ptr<BimPageState> models;
    // Kept while the page is open, so a page built again (a theme switch, a return to the
    // module) shows the same model and view.
    std::shared_ptr<Ifc3dPageState> page;
    // The version comparison open over the models page; the 3D page may stand over it.
    std::shared_ptr<BimComparePageState> compare;
    // The project the 3D page was opened for. It is kept here because the page's own arguments may
    // come with an empty project id.
    QString openProjectId;
    // The module to show when the 3D page closes; -1 until one was recorded, and closing then
    // stays in this module.
    int back = -1;

    void shellEvent(ShellContext& context, ShellEvent event, int) override
    {
        if (event != ShellEvent::projectSwitched)
            return;
        // A model of another project is not shown under this one.
        if (page && openProjectId != context.workspace().activeProjectId())
            page.reset();
        // The comparison and the models page carry their own project id, so each is tested by
        // itself. Switching back to the same project drops nothing.
        if (compare && compare->args().projectId != context.workspace().activeProjectId())
            compare.reset();
        if (models && models->project().id != context.workspace().activeProjectId())
            models.reset();
    }
};

// Shows the module anew: the shell builds a module's page again only when another one was shown.
void showModule(ShellContext& context, int index)
{
    // With another module in front, one switch is enough to have the page built.
    if (context.activeModule() != index) {
        context.goToModule(index);
        return;
    }
    // The detour: index 14 goes by way of module 0, any other index by way of 14.
    const int other = index == BimModuleState::moduleIndex ? 0 : BimModuleState::moduleIndex;
    context.goToModule(other);
    const ShellGuard guard(context);
    // The second switch waits for the next turn of the event loop, so the first one is finished by
    // then. It is bound to the context's lifetime object and falls away with it.
    QTimer::singleShot(0, context.lifetime(), [guard, index] {
        if (guard)
            guard->goToModule(index);
    });
}

// The second version for the comparison, then the comparison page with the older and newer one.
void chooseComparison(ShellContext& context, const BimModelRecord& chosen, const QList<BimModelRecord>& models)
{
    // Without a second version there is nothing to choose from, so a hint replaces the dialog.
    const QList<BimModelRecord> candidates = BimComparePageState::candidates(models, chosen);
    if (candidates.isEmpty()) {
        context.showSnack(
            QStringLiteral("Für den Vergleich zuerst einen zweiten Stand des Modells hinzufügen (IFC hinzufügen)."),
            4000);
        return;
    }
    const ShellGuard guard(context);
    BimComparePage::showChoice(
        context.dialogParent(), chosen, candidates, [guard, chosen](const BimModelRecord& picked) {
            if (!guard)
                return;
            // The answer comes later, so the room is looked up again instead of being captured. If
            // its models page has gone in the meantime, for instance after a project switch, the
            // pick is dropped.
            BimModuleState* room = guard->findModuleState<BimModuleState>();
            if (!room || !room->models || !room->models->shown())
                return;
            // versions() returns the older model first, while open() takes the newer one first, so
            // the two change places in the call.
            const auto [older, newer] = BimComparePageState::versions(chosen, picked);
            BimComparePage::open(*guard, newer, older, IfcMeshCache::defaultFolder(), room->models->project().id);
        });
}

// Connects the models page's state to the shell. Messages need a context that is alive and shown;
// dialogs and page changes need only a live one. If the context is gone, pickFiles and
// confirmStructure return without calling `done`, so callers must not count on an answer.
BimPageHost modelsHost(ShellContext& context)
{
    const ShellGuard guard(context);
    BimPageHost host;
    host.info = [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showSnack(text);
    };
    host.failure = [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showErrorSnack(text);
    };
    host.infoWithAction = [guard](const QString& text, const QString& action, std::function<void()> onAction) {
        if (guard && guard->shown())
            guard->showActionSnack(text, 0, action, std::move(onAction));
    };
    host.pickFiles = [guard](std::shared_ptr<BimFilePick> pick, std::function<void(QStringList)> done) {
        if (guard)
            BimPage::showPick(guard->dialogParent(), std::move(pick), std::move(done));
    };
    host.open3d = [guard](Ifc3dPageArgs args) {
        if (guard)
            Ifc3dPage::open(*guard, std::move(args));
    };
    host.dialogParent = [guard]() -> QWidget* { return guard ? guard->dialogParent() : nullptr; };
    host.confirmStructure = [guard](std::shared_ptr<BimStructureChoice> choice, std::function<void(bool)> done) {
        if (guard)
            BimStructureDialog::show(guard->dialogParent(), std::move(choice), std::move(done));
    };
    host.compare = [guard](const BimModelRecord& chosen, const QList<BimModelRecord>& models) {
        if (guard)
            chooseComparison(*guard, chosen, models);
    };
    return host;
}

// The models page of the active project; its state stays with the room while the project does.
QWidget* modelsPage(ShellContext& context, BimModuleState& state)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    // Read at each build, also when the state is kept, because the project's number or name may
    // have changed since.
    BimPageInputs inputs = BimTakeOver::pageInputs(context);
    const BimPageProject project{inputs.projectId, inputs.projectNumber, inputs.projectName};
    // A new state, and with it a new host, is made only for another project id. For the same id,
    // setProject brings in the new number and name and the selection survives.
    if (!state.models || state.models->project().id != project.id) {
        BimPageHost host = modelsHost(context);
        host.applyStructure = std::move(inputs.onApplyStructure);
        state.models = std::make_shared<BimPageState>(project, std::move(host));
    } else {
        state.models->setProject(project);
    }
    const ShellGuard guard(context);
    auto* page = new BimPage(state.models, [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showSnack(text);
    });
    page->setProperty("moduleIndex", BimModuleState::moduleIndex);
    return page;
}

// Expects state.compare to be set; bimPage checks this before the call.
QWidget* comparePage(ShellContext& context, BimModuleState& state)
{
    const ShellGuard guard(context);
    BimComparePageScreen screen;
    screen.close = [guard] {
        if (!guard)
            return;
        // The state goes at once, so the deferred build finds no comparison and falls through to
        // the models page.
        if (BimModuleState* room = guard->findModuleState<BimModuleState>())
            room->compare.reset();
        // Leave the page's own handler before the page goes.
        QTimer::singleShot(0, guard->lifetime(), [guard] {
            if (guard)
                showModule(*guard, BimModuleState::moduleIndex);
        });
    };
    screen.openHelp = [guard](QWidget* over, const QString& article, const QString& label) {
        if (!guard)
            return;
        if (HelpService* help = guard->services().find<HelpService>())
            help->openHelpCenter(over, article, label);
    };
    auto* page = new BimComparePage(state.compare, std::move(screen));
    page->setProperty("moduleIndex", BimModuleState::moduleIndex);
    return page;
}

// Called by the shell for each build of the room's page. A null result means that there is no room
// state or no project.
QWidget* bimPage(ShellContext& context)
{
    BimModuleState* state = context.findModuleState<BimModuleState>();
    if (!state)
        return nullptr;
    // The 3D page comes first. With both states set the comparison waits beneath it and appears
    // again once the 3D page's state is dropped.
    if (!state->page && state->compare)
        return comparePage(context, *state);
    if (!state->page)
        return modelsPage(context, *state);
    const ShellGuard guard(context);
    Ifc3dPageHost host;
    host.close = [guard] {
        if (!guard)
            return;
        BimModuleState* room = guard->findModuleState<BimModuleState>();
        if (!room)
            return;
        room->page.reset();
        // Copied before the deferred call, so a later change to the room cannot alter the target.
        // Opened from module 3, the page closes to 3; opened from this room, back is 14 and
        // showModule takes its detour through 0 to build the page beneath.
        const int back = room->back;
        // Leave the page's own handler before the page goes.
        QTimer::singleShot(0, guard->lifetime(), [guard, back] {
            if (guard)
                showModule(*guard, back >= 0 ? back : BimModuleState::moduleIndex);
        });
    };
    host.snack = [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showSnack(text);
    };
    host.snackFor = [guard](const QString& text, int milliseconds) {
        if (guard && guard->shown())
            guard->showSnack(text, milliseconds);
    };
    host.actionSnack = [guard](const QString& text, const QString& label, std::function<void()> action) {
        if (guard && guard->shown())
            guard->showActionSnack(text, 0, label, std::move(action));
    };
    host.openHelp = [guard](QWidget* over, const QString& article, const QString& label) {
        if (!guard)
            return;
        if (HelpService* help = guard->services().find<HelpService>())
            help->openHelpCenter(over, article, label);
    };
    auto* page = new Ifc3dPage(state->page, std::move(host));
    page->setProperty("moduleIndex", BimModuleState::moduleIndex);
    return page;
}

// Lets other rooms open a model through the ModelViewer service, without including this module's
// page classes. It only carries the view's fields over into the 3D page's arguments.
class BimModelViewer : public ModelViewer {
public:
    void open(ShellContext& context, const ShellModelView& view) override
    {
        Ifc3dPageArgs args;
        args.cacheFolder = view.cacheFolder;
        args.modelId = view.modelId;
        args.ifcPath = view.filePath;
        args.projectId = view.projectId;
        args.modelName = view.modelName;
        args.selectGuid = view.selectGuid;
        Ifc3dPage::open(context, std::move(args));
    }
};

} // namespace

// Replaces a 3D page that is already open but keeps its way back: opened from module 3 and then
// called again for a second model, it still closes to 3. The state must be complete before
// showModule, since the page is built from it.
void Ifc3dPage::open(ShellContext& context, Ifc3dPageArgs args)
{
    BimModuleState* state = context.findModuleState<BimModuleState>();
    if (!state)
        return;
    // From the models or the comparison page the 3D page closes back to this room.
    if (!state->page)
        state->back = context.activeModule();
    // Must come before the next line, which moves args away. An empty project id stands for the
    // active project.
    state->openProjectId = args.projectId.isEmpty() ? context.workspace().activeProjectId() : args.projectId;
    state->page = std::make_shared<Ifc3dPageState>(std::move(args));
    showModule(context, BimModuleState::moduleIndex);
}

void BimComparePage::open(ShellContext& context, const BimModelRecord& newer, const BimModelRecord& older,
                          const QString& cacheDirectory, const QString& projectId)
{
    BimModuleState* state = context.findModuleState<BimModuleState>();
    if (!state)
        return;
    const ShellGuard guard(context);
    BimComparePageHost host;
    host.snack = [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showSnack(text);
    };
    host.failure = [guard](const QString& text) {
        if (guard && guard->shown())
            guard->showErrorSnack(text);
    };
    // Holds its own copies of the record and paths, as it runs long after this call has returned.
    // The chosen elements are shown in the newer model.
    host.show3d = [guard, newer, cacheDirectory, projectId](const QStringList& guids) {
        if (!guard)
            return;
        Ifc3dPageArgs args;
        args.cacheFolder = cacheDirectory;
        args.modelId = newer.id;
        args.ifcPath = newer.filePath;
        args.projectId = projectId;
        args.modelName = newer.name;
        args.selectGuids = guids;
        Ifc3dPage::open(*guard, std::move(args));
    };
    state->compare =
        std::make_shared<BimComparePageState>(BimCompareArgs{projectId, older, newer, cacheDirectory}, std::move(host));
    // A 3D page left open would win in bimPage and hide the new comparison.
    state->page.reset();
    showModule(context, BimModuleState::moduleIndex);
}

void registerBimModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor bim = ShellModuleDescriptor::named(
        BimModuleState::moduleIndex, QStringLiteral("Modelle / BIM"), QStringLiteral("view_in_ar"),
        ShellSidebarEntry::in(QStringLiteral("plans"), QStringLiteral("Modelle / BIM"), QStringLiteral("view_in_ar")),
        QStringLiteral("modelle-bim"));
    // Captures nothing: bimPage finds the room's state through the context it is given.
    bim.page = [](ShellContext& context, int) { return bimPage(context); };
    bim.makeState = ShellModuleDescriptor::stateOf<BimModuleState>();
    modules.add(bim);
    modules.services.provide<ModelViewer>(std::make_shared<BimModelViewer>());
}
