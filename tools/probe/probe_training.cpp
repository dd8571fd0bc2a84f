// The training scenario: its files read back with the program's readers, the workspace parts the
// training action writes, and a model point on plan "a101".
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/training/training_project_seeder.h"
#include "core/training/training_scenario_check.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>

namespace {

using ZarnJson::str;

void needScenario()
{
    if (!TrainingProjectSeeder::installBundled(QCoreApplication::applicationDirPath()))
        throw ZarnError(QStringLiteral("Die Schulungsdaten (schulung.rcc) liegen nicht neben dem Programm."));
}

ordered_json trainingCheck(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {});
    (void)args;
    needScenario();
    TrainingProjectSeeder seeder;
    return TrainingScenarioCheck::run(seeder);
}

ordered_json trainingPrepare(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("today")});
    std::optional<QDate> today;
    if (const std::optional<QString> text = args.option(QStringLiteral("today"))) {
        today = QDate::fromString(*text, Qt::ISODate);
        if (!today->isValid())
            throw ZarnError(QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT."));
    }
    needScenario();
    TrainingProjectSeeder seeder(today);
    const TrainingProjectParts parts = seeder.prepareWorkspace();
    ordered_json plans = ordered_json::array();
    for (const ordered_json& plan : parts.plans)
        plans.push_back(plan);
    ordered_json documents = ordered_json::array();
    for (const ordered_json& document : parts.documents)
        documents.push_back(document);
    const auto map = [](const QMap<QString, QString>& paths) {
        ordered_json out = ordered_json::object();
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            out[it.key().toStdString()] = str(it.value());
        return out;
    };
    return {{"offsetDays", seeder._offsetDays()},
            {"project", parts.project},
            {"structure", parts.structure},
            {"plans", plans},
            {"documents", documents},
            {"planPaths", map(parts.planPaths)},
            {"modelPath", str(parts.modelPath)},
            {"photoPaths", map(parts.photoPaths)}};
}

ordered_json trainingPoint(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {});
    bool okX = false, okY = false;
    const double x = args.positional(0, QStringLiteral("<x>")).toDouble(&okX);
    const double y = args.positional(1, QStringLiteral("<y>")).toDouble(&okY);
    if (!okX || !okY)
        throw ZarnError(QStringLiteral("training point erwartet zwei Zahlen in Metern."));
    needScenario();
    TrainingProjectSeeder seeder;
    const ordered_json& data = seeder.data();
    if (data.contains("plaene") && data["plaene"].is_array())
        for (const ordered_json& plan : data["plaene"])
            if (plan.is_object() && plan.contains("id") && plan["id"] == "a101")
                return TrainingProjectSeeder::planPoint(plan, x, y);
    throw ZarnError(QStringLiteral("Das Szenario hat keinen Plan „a101“."));
}

} // namespace

QList<ZarnToolCommand> probeTrainingCommands()
{
    return {
        {QStringLiteral("training"), QStringLiteral("training check | prepare [--today JJJJ-MM-TT] | point <x> <y>"),
         QStringLiteral("the training scenario's files read with the program's readers; the workspace parts "
                        "written into the data folder's training folder; a model point (m) on plan a101"),
         [](const QStringList& a) {
             if (a.value(0) == QLatin1String("check"))
                 return trainingCheck(a.mid(1));
             if (a.value(0) == QLatin1String("prepare"))
                 return trainingPrepare(a.mid(1));
             if (a.value(0) == QLatin1String("point"))
                 return trainingPoint(a.mid(1));
             throw ZarnError(QStringLiteral("training erwartet „check“, „prepare“ oder „point“."));
         }},
    };
}
