/*
 * Puts a fixed table of IFC, DXF, DWG and plan-name cases through the program's readers and
 * records what they report as JSON facts, with the time taken. ReferenceSuite::run builds one
 * shared SuiteRun, and runNext works through the cases one after another, each callback starting
 * the next. runCase turns a failing reader into a result with an error text, so one bad file does
 * not end the series. The results can then go to writeFiles, which stores the successful facts and
 * the full list as two files in the logs folder.
 */
#include "core/testing/reference_suite.h"

#include "core/bim/ifc_model.h"
#include "core/bim/ifc_step.h"
#include "core/cad/dxf_reader.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plans/plan_file_name.h"
#include "core/plans/plan_folder_scan.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

namespace {

using ZarnJson::str;

const QString architectureA = QStringLiteral("01_Architektur\\Haus_A\\IFC\\QLT_A_ARC.ifc");
const QString structure = QStringLiteral("02_Tragwerk\\IFC\\QLT_TWP_Tragwerk.ifc");

ordered_json ifcFacts(const QString& path)
{
    IfcStepFile file = IfcStepFile::parseFile(path);
    const IfcModelSummary model = IfcModelReader::read(file);
    QStringList storeyNames;
    for (const IfcStoreyInfo& storey : model.storeys)
        storeyNames << storey.name;
    int withProperties = 0;
    for (const IfcElementInfo& element : model.elements)
        if (!element.properties.empty())
            ++withProperties;
    QStringList topTypes;
    // Takes the first six counts in the order the reader gives them; nothing is sorted here, and a
    // model with fewer types lists fewer. {Wall, 12} and {Slab, 3} give "Wall=12, Slab=3".
    for (std::size_t i = 0; i < model.typeCounts.size() && i < 6; ++i)
        topTypes << model.typeCounts[i].first + QLatin1Char('=') + QString::number(model.typeCounts[i].second);
    // ordered_json keeps the keys as written, so the result files and factsText show them in this
    // order.
    return {{"schema", str(model.schema)},      {"application", str(model.application)},
            {"project", str(model.project)},    {"buildings", model.buildings.size()},
            {"storeys", model.storeys.size()},  {"storeyNames", str(storeyNames.join(QStringLiteral(" | ")))},
            {"spaces", model.spaceCount()},     {"elements", model.elements.size()},
            {"withProperties", withProperties}, {"topTypes", str(topTypes.join(QStringLiteral(", ")))},
            {"lengthUnit", model.lengthUnit}};
}

ordered_json dxfFacts(const QString& path)
{
    const DxfDrawing drawing = DxfReader::readFile(path);
    // One decimal, written without regard to the system's number format, keeps the extent text
    // stable: X from 2 to 14.5 and Y from 0 to 8 give "12.5 x 8.0".
    const auto one = [](double v) { return QString::number(v, 'f', 1); };
    return {
        {"version", str(drawing.version)},
        {"units", drawing.units},
        {"layers", drawing.layers.size()},
        {"polylines", drawing.polylines.size()},
        {"points", drawing.pointCount()},
        {"texts", drawing.texts.size()},
        {"entities", drawing.recordCount()},
        {"extent", str(one(drawing.maxX - drawing.minX) + QStringLiteral(" x ") + one(drawing.maxY - drawing.minY))}};
}

ordered_json dwgFacts(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ZarnError(QStringLiteral("Datei fehlt: %1").arg(path));
    return {{"version", str(DxfReader::dwgVersion(path))}, {"bytes", info.size()}};
}

ordered_json planNameFacts(const QString& root)
{
    // listFiles follows no link and refuses a missing or unreadable folder.
    const QStringList files = PlanFolderScan::listFiles(root);
    const QDir base(root);
    int pdfs = 0;
    int numbered = 0;
    int withLevel = 0;
    int withBuilding = 0;
    QMap<QString, int> disciplines;
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (!info.fileName().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            continue;
        QString folder = base.relativeFilePath(info.path());
        // A PDF directly in the root has "." as its relative folder; parse gets an empty folder
        // for it. Deeper ones arrive with backslashes, as in "01_Architektur\Haus_A".
        if (folder == u".")
            folder.clear();
        folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
        const PlanFileInfo parsed = PlanFileName::parse(info.fileName(), folder);
        ++pdfs;
        if (parsed.number != parsed.title)
            ++numbered;
        if (!parsed.level.isEmpty())
            ++withLevel;
        if (!parsed.house.isEmpty())
            ++withBuilding;
        ++disciplines[parsed.discipline];
    }
    QStringList byDiscipline;
    // QMap runs in key order, so the text does not depend on the order in which the files were
    // listed.
    for (auto it = disciplines.constBegin(); it != disciplines.constEnd(); ++it)
        byDiscipline << it.key() + QLatin1Char('=') + QString::number(it.value());
    return {{"pdfs", pdfs},
            {"numbered", numbered},
            {"withLevel", withLevel},
            {"withBuilding", withBuilding},
            {"disciplines", str(byDiscipline.join(QStringLiteral(", ")))}};
}

// Strings are taken out directly, since writing them as JSON would add quotation marks and
// escapes.
QString valueText(const ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(ZarnJson::write(value));
}

// The state of one run, kept alive by the callbacks that hold the shared pointer. The number of
// results doubles as the index of the next case, so each case must append exactly one result.
struct SuiteRun {
    QPointer<QObject> receiver;
    QString root;
    std::function<void(const ReferenceResult&)> onCase;
    std::function<void(const QList<ReferenceResult>&)> done;
    QList<ReferenceResult> results;
};

void runNext(const std::shared_ptr<SuiteRun>& run)
{
    // Checked before each case, as the receiver may be destroyed in between, even by onCase. The
    // series then stops without calling done.
    if (!run->receiver)
        return;
    const QList<ReferenceCase>& all = ReferenceSuite::cases();
    if (run->results.size() >= all.size()) {
        if (run->done)
            run->done(run->results);
        return;
    }
    const ReferenceCase next = all[run->results.size()];
    ZarnTask::run(
        run->receiver.data(), [next, root = run->root] { return ReferenceSuite::runCase(next, root); },
        [run](const ReferenceResult& result) {
            // The order matters: the result is appended before onCase is told, and before runNext,
            // which would otherwise start the same case again.
            run->results.append(result);
            if (run->onCase)
                run->onCase(result);
            runNext(run);
        },
        [run, next](std::exception_ptr error) {
            // runCase contains its failures; this is the runner's own.
            ReferenceResult failed;
            failed.referenceCase = next;
            failed.error = ErrorLog::describe(error);
            run->results.append(failed);
            if (run->onCase)
                run->onCase(failed);
            runNext(run);
        });
}

void writeText(const QString& path, const QString& text)
{
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, text.toUtf8(), &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
}

} // namespace

// Splits at both kinds of slash because the table's paths use backslashes on every platform; a
// path without any comes back whole.
QString ReferenceCase::displayName() const
{
    return path.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last();
}

ordered_json ReferenceResult::toJson() const
{
    ordered_json json{{"id", str(referenceCase.id())}, {"ok", ok}, {"millis", millis}, {"facts", facts}};
    if (!error.isEmpty())
        json["error"] = str(error);
    return json;
}

QString ReferenceResult::factsText() const
{
    QStringList parts;
    for (auto it = facts.begin(); it != facts.end(); ++it)
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + valueText(it.value());
    return parts.join(QStringLiteral(" · "));
}

// The order here is the order of running and of the results. Each kind must be one that runCase
// knows, and the path "." means the root itself.
const QList<ReferenceCase>& ReferenceSuite::cases()
{
    const QString ifc = QStringLiteral("ifc");
    static const QList<ReferenceCase> table{
        {ifc, architectureA},
        {ifc, structure},
        {ifc, QStringLiteral("03_Entwaesserung\\IFC\\QLT_ENT_Grundleitungen.ifc")},
        {ifc, QStringLiteral("04_Haustechnik\\Haus_A\\IFC\\QLT_A_HLS.ifc")},
        {ifc, QStringLiteral("04_Haustechnik\\Haus_B\\IFC\\QLT_B_HLS.ifc")},
        {ifc, QStringLiteral("05_Elektro\\Haus_A\\IFC\\QLT_A_ELT.ifc")},
        {ifc, QStringLiteral("05_Elektro\\Haus_B\\IFC\\QLT_B_ELT.ifc")},
        {ifc, QStringLiteral("06_Lueftung\\Haus_A\\IFC\\QLT_A_LUE.ifc")},
        {ifc, QStringLiteral("06_Lueftung\\Haus_B\\IFC\\QLT_B_LUE.ifc")},
        {QStringLiteral("dxf"), QStringLiteral("07_Tiefbau\\DXF\\QLT_Umgebung_Werkleitungen.dxf")},
        {QStringLiteral("dxf"), QStringLiteral("01_Architektur\\Haus_A\\DXF\\QLT_A_Grundriss_EG.dxf")},
        {QStringLiteral("dxf"), QStringLiteral("01_Architektur\\Haus_B\\DXF\\QLT_B_Schnitt_A-A.dxf")},
        {QStringLiteral("dwg"), QStringLiteral("01_Architektur\\Haus_C\\DWG\\QLT_C_Grundriss_EG.dwg")},
        {QStringLiteral("pdfnames"), QStringLiteral(".")},
    };
    return table;
}

// Paths relative to the root, to be put through join like those of the cases; only the first and
// the last also occur in cases.
const QStringList& ReferenceSuite::testModels()
{
    static const QStringList models{
        architectureA,
        QStringLiteral("01_Architektur\\Haus_B\\IFC\\QLT_B_ARC.ifc"),
        QStringLiteral("01_Architektur\\Haus_C\\IFC\\QLT_C_ARC_Ausfuehrung.ifc"),
        QStringLiteral("01_Architektur\\Haus_D\\IFC\\QLT_D_ARC.ifc"),
        QStringLiteral("01_Architektur\\Haus_E\\IFC\\QLT_E_ARC.ifc"),
        structure,
    };
    return models;
}

const QStringList& ReferenceSuite::sampleModels()
{
    static const QStringList models{
        QStringLiteral("01_Architektur\\Haus_C\\IFC\\QLT_C_ARC_Pruefstand.ifc"),
        QStringLiteral("01_Architektur\\Haus_C\\IFC\\QLT_C_ARC_Ausfuehrung.ifc"),
        structure,
    };
    return models;
}

// The environment variable comes first and answers without the database being asked. A setting of
// blanks counts as unset after trimming, and the folder in the data directory is the last resort.
QString ReferenceSuite::defaultRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("ZARNOVA_REFERENCE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    ZarnDatabase& database = ZarnDatabase::instance();
    const QString setting = WorkspaceRepository(database).read(folderSetting).trimmed();
    return setting.isEmpty() ? QDir(database.dataDirectory()).filePath(folderName) : setting;
}

QString ReferenceSuite::join(const QString& root, const QString& path)
{
    if (path == u".")
        return root;
    QString relative = path;
    // Makes the table's backslashes into separators QDir understands on every platform: root
    // "/ref" and "02_Tragwerk\IFC\QLT_TWP_Tragwerk.ifc" give
    // "/ref/02_Tragwerk/IFC/QLT_TWP_Tragwerk.ifc".
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(root).filePath(relative);
}

ReferenceResult ReferenceSuite::runCase(const ReferenceCase& referenceCase, const QString& root)
{
    ReferenceResult result;
    result.referenceCase = referenceCase;
    const QString path = join(root, referenceCase.path);
    QElapsedTimer timer;
    timer.start();
    // An exception from a reader ends up in the result, as does the one for an unknown kind, so
    // the caller gets a result either way.
    try {
        const QString& kind = referenceCase.kind;
        if (kind == u"ifc")
            result.facts = ifcFacts(path);
        else if (kind == u"dxf")
            result.facts = dxfFacts(path);
        else if (kind == u"dwg")
            result.facts = dwgFacts(path);
        else if (kind == u"pdfnames")
            result.facts = planNameFacts(path);
        else
            throw ZarnError(QStringLiteral("Unbekannte Art ") + kind);
        // Reached only after the facts are complete, so ok never goes with partial facts.
        result.ok = true;
    } catch (...) {
        result.facts = ordered_json::object();
        result.error = ErrorLog::describe(std::current_exception());
    }
    // Taken after the catch, so a failed case reports its time too.
    result.millis = timer.elapsed();
    return result;
}

// Both callbacks may be empty. With a null receiver runNext returns at once and neither is called.
// The local pointer ends with this method; the callbacks then hold the state.
void ReferenceSuite::run(QObject* receiver, const QString& root, std::function<void(const ReferenceResult&)> onCase,
                         std::function<void(const QList<ReferenceResult>&)> done)
{
    auto run = std::make_shared<SuiteRun>();
    run->receiver = receiver;
    run->root = root;
    run->onCase = std::move(onCase);
    run->done = std::move(done);
    runNext(run);
}

QString ReferenceSuite::expectedJson(const QList<ReferenceResult>& results)
{
    // Starts as an object so that a run without a success writes {} rather than null. Failed cases
    // are left out, which keeps an error from becoming an expected value.
    ordered_json expected = ordered_json::object();
    for (const ReferenceResult& result : results)
        if (result.ok)
            expected[result.referenceCase.id().toStdString()] = result.facts;
    return ZarnJson::writeString(expected, ZarnJson::Style::indented);
}

QString ReferenceSuite::resultsJson(const QList<ReferenceResult>& results)
{
    ordered_json list = ordered_json::array();
    for (const ReferenceResult& result : results)
        list.push_back(result.toJson());
    return ZarnJson::writeString(list, ZarnJson::Style::indented);
}

QStringList ReferenceSuite::writeFiles(const QString& dataDirectory, const QList<ReferenceResult>& results)
{
    const QString logs = QDir(dataDirectory).filePath(QStringLiteral("logs"));
    if (!QDir().mkpath(logs))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(logs));
    const QString expected = QDir(logs).filePath(expectedFileName);
    const QString all = QDir(logs).filePath(resultsFileName);
    // Two separate writes: if the second fails, the first file is already replaced. The returned
    // paths have the expected facts first.
    writeText(expected, expectedJson(results));
    writeText(all, resultsJson(results));
    return {expected, all};
}
