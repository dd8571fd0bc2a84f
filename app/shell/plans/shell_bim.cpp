#include "shell/plans/shell_bim.h"

#include "core/cad/cad_services.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/id_factory.h"
#include "core/plans/plan_file_name.h"
#include "core/platform/titled_file_picker.h"
#include "core/util/zarn_path.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString newId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
}

bool anyKey(const QStringList& keys, const QString& code, const QString& name)
{
    return keys.contains(PlanFileName::normalizeName(code)) || keys.contains(PlanFileName::normalizeName(name));
}

QString cadViewerMissingText()
{
    return QStringLiteral("Das Öffnen von DWG/DXF-Zeichnungen ist in Vorbereitung.");
}

// A message that stays until it is closed or its action is taken.
void showLastingMessage(ShellContext& context, const QString& text, const QString& actionText,
                        std::function<void()> action)
{
    QWidget* shell = context.dialogParent();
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
        bar->close();
        action();
    });
    const int width = qMin(640, shell->width() - 48);
    bar->setFixedWidth(qMax(width, 240));
    bar->adjustSize();
    bar->move((shell->width() - bar->width()) / 2, shell->height() - bar->height() - 24);
    bar->show();
    bar->raise();
}

} // namespace

BimPageInputs ShellBim::bimPageInputs(ShellContext& context)
{
    const ProjectInfo& project = context.workspace().activeProject();
    BimPageInputs inputs;
    inputs.key = QStringLiteral("bim.page.") + project.id;
    inputs.projectId = project.id;
    inputs.projectNumber = project.number;
    inputs.projectName = project.name;
    // The project that was active when the page was built, even after a switch.
    const ShellGuard guard(context);
    const QString projectId = project.id;
    inputs.onApplyStructure = [guard, projectId](const BimStructureProposal& proposal) {
        return guard ? applyBimStructure(*guard, projectId, proposal) : BimStructureResult{};
    };
    return inputs;
}

ShellModulePage ShellBim::modelsPage(std::function<QWidget*(const BimPageInputs&)> makePage)
{
    return [makePage = std::move(makePage)](ShellContext& context, int) { return makePage(bimPageInputs(context)); };
}

BimStructureResult ShellBim::mergeStructure(ProjectStructure& structure, const BimStructureProposal& proposal)
{
    BimStructureResult result;
    int newLevels = 0;
    int newRooms = 0;
    bool houseCreated = false;

    const QString code = proposal.buildingCode.isEmpty() ? QStringLiteral("Gesamt") : proposal.buildingCode;
    const QString name = proposal.buildingName.isEmpty() ? code : proposal.buildingName;
    const QStringList buildingKeys{PlanFileName::normalizeName(code), PlanFileName::normalizeName(name),
                                   PlanFileName::normalizeName(QStringLiteral("Haus ") + code)};
    auto building = std::find_if(structure.buildings.begin(), structure.buildings.end(),
                                 [&](const BuildingInfo& b) { return anyKey(buildingKeys, b.code, b.name); });
    if (building == structure.buildings.end()) {
        structure.buildings.append(BuildingInfo(newId("building"), code, name));
        building = structure.buildings.end() - 1;
        houseCreated = true;
    }

    for (const BimLevelProposal& proposed : proposal.levels) {
        const QStringList levelKeys{PlanFileName::normalizeName(proposed.code),
                                    PlanFileName::normalizeName(proposed.name)};
        auto level = std::find_if(building->levels.begin(), building->levels.end(),
                                  [&](const LevelInfo& l) { return anyKey(levelKeys, l.code, l.name); });
        if (level == building->levels.end()) {
            building->levels.append(LevelInfo(newId("level"), proposed.code, proposed.name));
            level = building->levels.end() - 1;
            ++newLevels;
        }
        for (const QString& storeyId : proposed.storeyIds)
            result.levelIds.insert(storeyId, level->id);
        for (const BimRoomProposal& space : proposed.rooms) {
            const QString number = space.number.trimmed();
            const QString key = number.isEmpty() ? space.name : number;
            const QString roomKey = PlanFileName::normalizeName(key);
            auto room = std::find_if(level->rooms.begin(), level->rooms.end(), [&](const RoomInfo& r) {
                return PlanFileName::normalizeName(r.number) == roomKey;
            });
            if (room == level->rooms.end()) {
                RoomInfo added;
                added.id = newId("room");
                added.number = key;
                added.name = space.name.isEmpty() ? key : space.name;
                level->rooms.append(added);
                room = level->rooms.end() - 1;
                ++newRooms;
            }
            result.roomIds.insert(space.spaceId, room->id);
        }
    }

    QStringList parts;
    if (houseCreated)
        parts << QStringLiteral("Haus „") + building->name + QStringLiteral("“ angelegt");
    parts << QString::number(newLevels) + QStringLiteral(" Geschoss") +
                 (newLevels == 1 ? QString() : QStringLiteral("e")) + QStringLiteral(" neu");
    parts << QString::number(newRooms) + QStringLiteral(" Räume neu");
    parts << QString::number(proposal.levels.size() - newLevels) + QStringLiteral(" Geschosse und ") +
                 QString::number(result.roomIds.size() - newRooms) + QStringLiteral(" Räume verknüpft");
    result.message = QStringLiteral("Projektstruktur: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    return result;
}

BimStructureResult ShellBim::applyBimStructure(ShellContext& context, const QString& projectId,
                                               const BimStructureProposal& proposal)
{
    ProjectStructure structure = context.workspace().structureFor(projectId);
    const BimStructureResult result = mergeStructure(structure, proposal);
    context.workspace().setStructure(structure);
    context.workspace().save();
    return result;
}

QString ShellBim::cadCacheDir()
{
    return ZarnPath::join({ZarnDatabase::instance().dataDirectory(), QStringLiteral("cache"), QStringLiteral("dwg")});
}

void ShellBim::openCadFile(ShellContext& context, const QString& drawingPath, const std::optional<QString>& pdfPath,
                           std::function<void()> closed)
{
    CadViewer* viewer = CadViewer::instance();
    if (!viewer) {
        ErrorLog::info(QStringLiteral("ZARNOVA CAD viewer not installed, drawing not opened: ") + drawingPath);
        context.showSnack(cadViewerMissingText());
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
    if (!CadViewer::instance()) {
        context.showSnack(cadViewerMissingText());
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("DWG- oder DXF-Datei wählen");
    request.allowedExtensions = {QStringLiteral("dwg"), QStringLiteral("dxf")};
    request.parent = context.dialogParent();
    const std::optional<QString> file = FileDialogService::instance()->pickFile(request);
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
    const std::optional<QString> drawing = CadPlanMatch::cadFor(*pdfPath);
    if (!drawing) {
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
