#pragma once

#include "core/data/bim/bim_issue_repository.h"
#include "core/data/bim/bim_room_repository.h"
#include "core/ui/app_export.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QDialog;
class QWidget;
struct Ifc3dModelData;

// The element an issue is placed at, as the mesh metadata names it.
struct ZARN_APP_EXPORT Ifc3dIssueElement {
    QString guid;
    QString name; // its name in the metadata, else its type label
    QString type; // the raw type ("IFCCOLUMN")
    QString typeLabel;
    QString storeyGuid;
    QString storeyName; // empty when the storey is not in the metadata

    // None when the element is not in the metadata.
    static std::optional<Ifc3dIssueElement> of(const Ifc3dModelData& model, const QString& guid);
};

// A company of the project as the "Firma" field proposes it.
struct Ifc3dIssueCompany {
    QString name;
    QString trade; // the company's trade in the project, empty without one
};

// What the dialog shows besides its fields, loaded before it opens.
struct Ifc3dIssueSetup {
    QString projectId;
    QString modelId;
    QString modelName;
    Ifc3dIssueElement element;
    BimIssueContext context;
    QList<Ifc3dIssueCompany> companies;
    std::optional<BimRoomRef> room; // the element's room link
};

// The dialog's values when "Anlegen" was pressed.
struct Ifc3dIssueDraft {
    ProjectIssueKind kind = ProjectIssueKind::defect;
    QString title;
    QString description;
    QString company;
    QString trade;
    ProjectIssuePriority priority = ProjectIssuePriority::normal;
    int dueDays = 0; // 0 for none
    std::optional<BimIssuePlan> plan;
};

// The dialog "Vorgang am Bauteil": a defect or task at one model element.
namespace Ifc3dIssueDialog {

// The deadlines offered, in days (0: "keine").
ZARN_APP_EXPORT const QList<std::pair<QString, int>>& deadlines();

// The muted line under the element: model, building, level or storey, "Raum " + room.
ZARN_APP_EXPORT QString placeLine(const Ifc3dIssueSetup& setup);
// Below "Plan" when the context has no plans: why; empty when it has some.
ZARN_APP_EXPORT QString planHint(const BimIssueContext& context);
// The values the dialog opens with: the element's name and ": " as title, the first plan.
ZARN_APP_EXPORT Ifc3dIssueDraft initial(const Ifc3dIssueSetup& setup);
// The trade after a company was picked: the company's when the field is still blank.
ZARN_APP_EXPORT QString tradeAfterPick(const QList<Ifc3dIssueCompany>& companies, const QString& picked,
                                       const QString& trade);
// The local time `days` calendar days after `now`, at the same time of day; none for 0.
ZARN_APP_EXPORT std::optional<ZarnDateTime> dueAt(int days, const ZarnDateTime& now);
// What `BimIssueRepository::create` gets; none when the title is blank after trimming.
ZARN_APP_EXPORT std::optional<NewBimIssue> issueOf(const Ifc3dIssueSetup& setup, const Ifc3dIssueDraft& draft,
                                                   const QString& actor, const ZarnDateTime& now);

// Opens the dialog window-modal over `parent`; `answer` gets the values after "Anlegen", none
// after "Abbrechen" or Escape. The dialog deletes itself when it closes.
ZARN_APP_EXPORT QDialog* open(QWidget* parent, const Ifc3dIssueSetup& setup,
                              std::function<void(std::optional<Ifc3dIssueDraft>)> answer);

} // namespace Ifc3dIssueDialog
