/*
 * Builds the page shown for module indexes without one of their own, and runs the save and backup
 * that come before an update. The page is a plain widget around one empty state whose icon,
 * message, hints and buttons depend on the module index; the buttons lead to modules that already
 * cover part of the job. The update step is a chain of callbacks: the workspace save comes first,
 * then the backup, which receives the caller's callback.
 */
#include "shell/admin/shell_admin.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/update/update_banner.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QIcon moduleIcon(const QString& name)
{
    return ZarnIcons::icon(name, 28, zarn().accent.toQColor());
}

} // namespace

QWidget* ShellAdmin::placeholderArea(ShellContext& context, int moduleIndex)
{
    // Qt drops the connection once the context's lifetime object is destroyed; the click handler
    // relies on this, as it holds the context by reference. Target 5 gives the object name
    // "placeholder.to5".
    auto button = [&context](const QString& text, const QString& kind, const QString& icon, int target) {
        QPushButton* b = ZarnForm::button(QStringLiteral("placeholder.to%1").arg(target), text, kind, icon, nullptr);
        QObject::connect(b, &QPushButton::clicked, context.lifetime(),
                         [&context, target] { context.goToModule(target); });
        return b;
    };
    const QString filled = QStringLiteral("filled");
    const QString outlined = QStringLiteral("outlined");
    QIcon icon;
    QString message = QStringLiteral("Dieser Bereich ist in Vorbereitung.");
    QStringList points;
    QList<QWidget*> actions;
    if (moduleIndex == 7) {
        icon = moduleIcon(QStringLiteral("photo_camera"));
        message =
            QStringLiteral("Eine eigene Fotoübersicht mit Filter nach Haus, Raum und Gewerk ist in Vorbereitung.");
        points = {QStringLiteral("Heute: Fotos an Mängeln und Aufgaben über die Büroklammer"),
                  QStringLiteral("Heute: Fotos im Bautagebuch")};
        actions = {button(QStringLiteral("Zu den Mängeln"), filled, QStringLiteral("warning_amber"), 5),
                   button(QStringLiteral("Zu den Berichten"), outlined, QStringLiteral("bar_chart"), 15)};
    } else if (moduleIndex == 9) {
        icon = moduleIcon(QStringLiteral("straighten"));
        message = QStringLiteral("Mengen entstehen im Planviewer und werden dort LV-Positionen zugeordnet. "
                                 "Eine eigene Aufmaßseite mit Abrechnung folgt.");
        points = {QStringLiteral("Heute: Messen, Räume und Mengen/LV im Planviewer"),
                  QStringLiteral("Heute: LV-Menge gegen gemessene Menge im Bauzeitenplan-Umfang")};
        actions = {button(QStringLiteral("Zu den Plänen"), filled, QStringLiteral("layers"), 2)};
    } else {
        // Other indexes keep the general message from above and get neither hints nor buttons.
        icon = moduleIcon(QStringLiteral("construction"));
    }
    // Created without a parent, so the caller has to place or delete it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shell.placeholder"));
    page->setProperty("moduleIndex", moduleIndex);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    // One part of the spare height goes above and two below: 300 spare pixels split into 100 and
    // 200, and the block sits above the middle.
    layout->addStretch(1);
    layout->addWidget(new ZarnEmptyState(icon, context.moduleLabel(moduleIndex), message, actions, points,
                                         QStringLiteral("In Vorbereitung")));
    layout->addStretch(2);
    return page;
}

void ShellAdmin::prepareUpdate(ShellContext& context, std::function<void(std::exception_ptr error)> done)
{
    // The save never fails towards its caller, so the backup always runs and holds what was saved.
    context.workspace().save([done = std::move(done)] { UpdateBanner::backupBeforeUpdate()(done); });
}
