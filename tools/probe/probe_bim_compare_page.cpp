// The model comparison page over two stored models of a project: the result as the page shows
// it, the move of the take-offs through the page's own button and dialog, and a picture.
#include "probe_theme.h"
#include "zarn_tool.h"

#include "bim/bim_compare_page.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/data/bim/bim_repository.h"
#include "core/data/zarn_async.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

namespace {

// Drives the event loop by hand until the condition holds or ms milliseconds have passed. The
// condition is tested before the first round, so an already settled state costs no waiting, and
// once more at the end, so the result reflects the last round. The time limit is checked only
// between rounds; one long waitForIdle can overrun it.
bool settleUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        ZarnAsync::waitForIdle();
        // Results and repaints reach the page as events on this thread, so they must be pumped
        // here. The short sleep after it keeps the loop from using a full core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// Searches only the list passed in, which the caller loaded for one project. A model ID from
// another project therefore ends in the error.
BimModelRecord modelOf(const QList<BimModelRecord>& models, const QString& id)
{
    for (const BimModelRecord& m : models)
        if (m.id == id)
            return m;
    throw ZarnError(QStringLiteral("Das Projekt hat kein Modell mit der Kennung „%1“.").arg(id));
}

// Hidden dialogs are passed over, so a match means the dialog is on screen. The result is null if
// no such window exists or if the match is not a QDialog.
QDialog* shownDialog(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

} // namespace

ordered_json probeBimComparePage(const QStringList& words)
{
    using ZarnJson::str;
    const ZarnToolArgs args =
        ZarnToolArgs::parse(words,
                            {QStringLiteral("project"), QStringLiteral("older"), QStringLiteral("newer"),
                             QStringLiteral("shot"), QStringLiteral("theme")},
                            {QStringLiteral("move")});
    // Applied before the page is built, so that its widgets are created under the chosen theme.
    probeApplyThemeOption(args);
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const QList<BimModelRecord> models = BimRepository().models(projectId);
    const BimModelRecord older = modelOf(models, args.requireOption(QStringLiteral("older")));
    const BimModelRecord newer = modelOf(models, args.requireOption(QStringLiteral("newer")));

    ordered_json snacks = ordered_json::array();
    BimComparePageHost host;
    // The callback holds a reference to snacks, and the state receives a copy of the host. snacks
    // must stay declared before state and page, so that it is destroyed after them. Failures go
    // into the same list.
    host.snack = [&snacks](const QString& text) { snacks.push_back(str(text)); };
    host.failure = host.snack;
    auto state = std::make_shared<BimComparePageState>(
        BimCompareArgs{projectId, older, newer, IfcMeshCache::defaultFolder()}, host);
    BimComparePage page(state, {});
    page.resize(1024, 700);
    page.show();
    // Either outcome ends the wait, for at most 300000 ms, which is five minutes. A comparison
    // that fails is not thrown here; it is reported below with the status "error".
    if (!settleUntil([&] { return state->diff() || state->error(); }, 300000))
        throw ZarnError(QStringLiteral("Der Vergleich wurde nicht fertig."));
    if (args.flag(QStringLiteral("move")) && !state->error()) {
        auto* move = page.findChild<QPushButton*>(QStringLiteral("bimcmp.move"));
        if (!move)
            throw ZarnError(QStringLiteral("Im alten Stand sind keine Zuordnungen zum Übernehmen."));
        // The dialog is looked up after click() returns, so this depends on the page opening it
        // without blocking in the click handler.
        move->click();
        QDialog* ask = nullptr;
        // The assignment inside the condition keeps the pointer that ended the wait. After five
        // seconds without a dialog, ask is still null and the check below throws.
        settleUntil([&] { return (ask = shownDialog(QStringLiteral("bimcmp.move.dialog"))) != nullptr; }, 5000);
        if (!ask)
            throw ZarnError(QStringLiteral("Die Frage vor dem Übernehmen erschien nicht."));
        ask->findChild<QPushButton*>(QStringLiteral("bimcmp.move.ok"))->click();
        settleUntil([&] { return !state->busy(); }, 60000);
    }
    // Taken after the optional move, so the description shows the page's state following it. The
    // keys added next come after those of describe(), since ordered_json keeps insertion order.
    ordered_json out = state->describe();
    out["status"] = str(state->error() ? QStringLiteral("error") : QStringLiteral("ready"));
    out["snacks"] = snacks;
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        // A condition that never holds turns the helper into a fixed pause of about 200 ms with
        // events running, which lets pending layout and painting happen before the grab.
        settleUntil([] { return false; }, 200);
        if (!page.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        out["shot"] = str(*shot);
    }
    // Background work is waited for while the page and its state still exist; both are destroyed
    // on return.
    ZarnTask::waitForIdle();
    return out;
}
