/*
 * Opens DWG and DXF drawings in the CAD viewer service. A drawing comes either from the file
 * dialog in pickCadFile or from the match for a plan's PDF in openPlanCad, and both hand it to
 * openCadFile, which adds the cache folder and the active project's id. If a plan has no matching
 * drawing, a lasting bar offers the file dialog, which leads back to pickCadFile.
 */
#include "shell/plans/shell_bim.h"

#include "core/cad/cad_plan_match.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/titled_file_picker.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/services/cad_viewer.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// A message that stays until it is closed or its action is taken.
void showLastingMessage(ShellContext& context, const QString& text, const QString& actionText,
                        std::function<void()> action)
{
    QWidget* shell = context.dialogParent();
    // Without a widget to sit on, only the text is shown as an ordinary snack and the action is
    // not offered.
    if (!shell) {
        context.showSnack(text);
        return;
    }
    auto* bar = new QFrame(shell);
    bar->setObjectName(QStringLiteral("shell.lastingSnack"));
    bar->setAttribute(Qt::WA_DeleteOnClose);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(bar);
    auto* label = new QLabel(text, bar);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* take = new QPushButton(actionText, bar);
    layout->addWidget(take);
    auto* close = new QPushButton(QStringLiteral("Schließen"), bar);
    layout->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, bar, &QWidget::close);
    QObject::connect(take, &QPushButton::clicked, bar, [bar, action = std::move(action)] {
        // close() deletes the bar through WA_DeleteOnClose, but only later from the event loop, so
        // the action held by this handler can still run after it.
        bar->close();
        action();
    });
    // Leaves 24 pixels on each side, up to 640 wide and never below 240: a shell of 1000 gives
    // 640, one of 600 gives 552, and one of 200 gives 240.
    const int width = qMin(640, shell->width() - 48);
    bar->setFixedWidth(qMax(width, 240));
    bar->adjustSize();
    // Needs the size from adjustSize, since the height depends on how the text wraps at the fixed
    // width.
    bar->move((shell->width() - bar->width()) / 2, shell->height() - bar->height() - 24);
    bar->show();
    bar->raise();
}

} // namespace

QString ShellBim::cadCacheDir()
{
    return ZarnPath::join({ZarnDatabase::instance().dataDirectory(), QStringLiteral("cache"), QStringLiteral("dwg")});
}

// Calls `closed` when the viewer reports its end, or at once when there is no viewer, so a caller
// that waits for it goes on in both cases. An empty function is allowed.
void ShellBim::openCadFile(ShellContext& context, const QString& drawingPath, const std::optional<QString>& pdfPath,
                           std::function<void()> closed)
{
    CadViewer* viewer = context.services().find<CadViewer>();
    if (!viewer) {
        ErrorLog::info(QStringLiteral("ZARNOVA CAD viewer not installed, drawing not opened: ") + drawingPath);
        if (closed)
            closed();
        return;
    }
    const ZarnWorkspace& workspace = context.workspace();
    const QString projectId = workspace.projects().isEmpty() ? QString() : workspace.activeProject().id;
    viewer->open(context.dialogParent(), cadCacheDir(), drawingPath, pdfPath, projectId, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
}

void ShellBim::pickCadFile(ShellContext& context)
{
    // No file is asked for that nothing could show.
    if (!context.services().find<CadViewer>())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("DWG- oder DXF-Datei wählen");
    request.allowedExtensions = {QStringLiteral("dwg"), QStringLiteral("dxf")};
    request.parent = context.dialogParent();
    const std::optional<QString> file = FileDialogService::instance()->pickFile(request);
    // The shell may have gone from view while the dialog was open, so shown() is asked after the
    // choice and not before.
    if (!file || file->isEmpty() || !context.shown())
        return;
    openCadFile(context, *file);
}

void ShellBim::openPlanCad(ShellContext& context, const std::optional<QString>& pdfPath)
{
    if (!pdfPath || !QFileInfo(*pdfPath).isFile()) {
        context.showSnack(QStringLiteral("Die PDF-Datei dieses Plans ist nicht erreichbar."));
        return;
    }
    std::optional<QString> drawing;
    // A failed search and a search without a result are told apart: an error shows its own message
    // and ends here, while an empty result offers the file dialog.
    try {
        drawing = CadPlanMatch::cadFor(*pdfPath);
    } catch (const ZarnError& error) {
        context.showErrorSnack(error.message());
        return;
    }
    if (!drawing) {
        // The bar can stay open for long, so its action holds a guard and checks at the click that
        // the context still exists and is shown.
        const ShellGuard guard(context);
        showLastingMessage(context,
                           QStringLiteral("Keine DWG/DXF mit derselben Plannummer im Ordner des Plans gefunden."),
                           QStringLiteral("Datei wählen"), [guard] {
                               if (guard && guard->shown())
                                   pickCadFile(*guard);
                           });
        return;
    }
    openCadFile(context, *drawing, pdfPath);
}
