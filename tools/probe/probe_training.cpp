// The training scenario: its files read back with the program's readers, the workspace parts the
// training action writes, the training project seeded on the stored workspace, and a model point
// on plan "a101".
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/training/training_project_seeder.h"
#include "core/training/training_scenario_check.h"
#include "core/training/training_workspace.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <QCoreApplication>
#include <memory>
#include <utility>

namespace {

using ZarnJson::str;

// Runs the training scenario from the command line: checks its files, writes its workspace parts,
// seeds its project or converts a model point on one plan. Each subcommand first makes sure the
// bundled training data is installed and only then builds a seeder, and that order has to stay.
// Preparing and seeding share one helper that returns the seeder along with the parts it wrote, so
// both steps work with the same day. The lambda in the command table picks the subcommand and
// passes on the remaining arguments.
void needScenario()
{
    if (!TrainingProjectSeeder::installBundled(QCoreApplication::applicationDirPath()))
        throw ZarnError(QStringLiteral("Die Schulungsdaten (schulung.rcc) liegen nicht neben dem Programm."));
}

ordered_json trainingCheck(const QStringList& arguments)
{
    // No options are declared and nothing is read from the result; the cast below only silences
    // the unused variable warning.
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {});
    (void)args;
    needScenario();
    TrainingProjectSeeder seeder;
    return TrainingScenarioCheck::run(seeder);
}

std::optional<QDate> todayOption(const ZarnToolArgs& args)
{
    // Stays empty without --today, which leaves the choice of the day to the seeder.
    std::optional<QDate> today;
    if (const std::optional<QString> text = args.option(QStringLiteral("today"))) {
        today = QDate::fromString(*text, Qt::ISODate);
        // QDate::fromString reports failure through an invalid date, not an exception. This
        // catches wrong formats as well as impossible days such as 30 February.
        if (!today->isValid())
            throw ZarnError(QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT."));
    }
    return today;
}

// A seeder for the day of --today (else today) and the workspace parts it wrote.
std::pair<std::unique_ptr<TrainingProjectSeeder>, TrainingProjectParts> prepared(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("today")});
    const std::optional<QDate> today = todayOption(args);
    // Comes after the option check, so a bad date stops the command before anything is installed
    // or written.
    needScenario();
    auto seeder = std::make_unique<TrainingProjectSeeder>(today);
    TrainingProjectParts parts = seeder->prepareWorkspace();
    // The seeder travels with its parts because seeding later needs the very instance that
    // prepared them.
    return {std::move(seeder), std::move(parts)};
}

ordered_json trainingPrepare(const QStringList& arguments)
{
    const auto [seeder, parts] = prepared(arguments);
    ordered_json plans = ordered_json::array();
    for (const ordered_json& plan : parts.plans)
        plans.push_back(plan);
    ordered_json documents = ordered_json::array();
    for (const ordered_json& document : parts.documents)
        documents.push_back(document);
    // QMap iterates in key order, so the output is stable between runs. Starting from an object
    // makes an empty map print as {} and not as null.
    const auto map = [](const QMap<QString, QString>& paths) {
        ordered_json out = ordered_json::object();
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            out[it.key().toStdString()] = str(it.value());
        return out;
    };
    return {{"offsetDays", seeder->_offsetDays()},
            {"project", parts.project},
            {"structure", parts.structure},
            {"plans", plans},
            {"documents", documents},
            {"planPaths", map(parts.planPaths)},
            {"modelPath", str(parts.modelPath)},
            {"photoPaths", map(parts.photoPaths)}};
}

// The workspace parts into the stored workspace, saved as the shell saves, then the seed.
ordered_json trainingSeed(const QStringList& arguments)
{
    // The binding is const, but that covers only the pointer, so seed can still be called on the
    // seeder below.
    const auto [seeder, parts] = prepared(arguments);
    const QString file = ZarnWorkspace::workspaceFile();
    ShellWorkspace workspace = loadProbeWorkspace(file);
    TrainingWorkspace::addParts(workspace, parts);
    // The workspace is stored before seeding starts, so an exception from seed leaves the added
    // parts in the file.
    storeProbeWorkspace(workspace, file);
    ordered_json log = ordered_json::array();
    // seed runs once, when the loop begins; the loop itself only copies the returned lines.
    for (const QString& line : seeder->seed(parts))
        log.push_back(str(line));
    return {{"offsetDays", seeder->_offsetDays()}, {"active", str(workspace.activeProjectId)}, {"log", log}};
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
    // The key is tested first because operator[] on a const JSON object must not be used with a
    // missing key. The first plan with the id wins.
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
        {QStringLiteral("training"),
         QStringLiteral("training check | prepare [--today JJJJ-MM-TT] | seed [--today JJJJ-MM-TT] | point <x> <y>"),
         QStringLiteral("the training scenario's files read with the program's readers; the workspace parts "
                        "written into the data folder's training folder; those parts saved into the stored "
                        "workspace and the training project seeded, with its log lines; a model point (m) on "
                        "plan a101"),
         [](const QStringList& a) {
             // value(0) gives an empty string for an empty list, so a bare "training" reaches the
             // error at the end. mid(1) drops the subcommand: from "point 2 3" the function sees
             // "2 3", with x at position 0.
             if (a.value(0) == QLatin1String("check"))
                 return trainingCheck(a.mid(1));
             if (a.value(0) == QLatin1String("prepare"))
                 return trainingPrepare(a.mid(1));
             if (a.value(0) == QLatin1String("seed"))
                 return trainingSeed(a.mid(1));
             if (a.value(0) == QLatin1String("point"))
                 return trainingPoint(a.mid(1));
             throw ZarnError(QStringLiteral("training erwartet „check“, „prepare“, „seed“ oder „point“."));
         }},
    };
}
