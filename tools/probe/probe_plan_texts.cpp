// Plan texts: the room stamp under a click and the participants named in title blocks.
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/plans/participant_finder.h"
#include "core/plans/plan_folder_scan.h"
#include "core/plans/room_stamp_recognizer.h"
#include "core/util/zarn_error.h"
#include "shell/plans/shell_participants.h"
#include "shell/zarnova_shell.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

namespace {

// Two commands turn plan PDFs into JSON: one recognizes the room stamp at a point of the first
// page, the other gathers title block texts per folder and names the participants in them.
// Arguments are parsed first and the reading is left to the core and shell services; nothing is
// kept between calls. The participants command has two sources: a folder tree, whose texts go
// through ParticipantFinder, or a stored project, for which it reports what ShellParticipants
// reads and lists no candidates. The table at the end ties the command words to the functions.
double coordinate(const ZarnToolArgs& args, int index, const QString& what)
{
    const QString text = args.positional(index, what);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("Die Koordinate „%1“ ist keine Zahl.").arg(text));
    return value;
}

// The point in page points with y downwards, as truth.json gives stamp boxes; the recognizer
// takes y upwards.
ordered_json stampAt(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString path = args.positional(0, QStringLiteral("<pdf>"));
    // Both coordinates are converted before the PDF is opened, so a mistyped number is reported
    // without touching the file.
    const double x = coordinate(args, 1, QStringLiteral("<x>"));
    const double y = coordinate(args, 2, QStringLiteral("<y>"));
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    const double height = pdf->pageSize(0).height();
    // Flips y against the page height: on a page 842 points high, y = 100 from the top becomes 742
    // from the bottom. x is the same in both systems.
    const RoomStampRecognitionResult stamp = RoomStampRecognizer::recognize(*pdf, 0, QPointF(x, height - y));
    return {{"file", ZarnJson::str(path)},
            {"point", {x, y}},
            {"name", ZarnJson::str(stamp.name)},
            {"number", ZarnJson::str(stamp.number)},
            {"area", ZarnJson::orNull(stamp.area)},
            {"clearHeight", ZarnJson::orNull(stamp.clearHeight)},
            {"wallFinish", ZarnJson::str(stamp.wallFinish)},
            {"ceilingFinish", ZarnJson::str(stamp.ceilingFinish)},
            {"floorFinish", ZarnJson::str(stamp.floorFinish)},
            {"confidence", stamp.confidence},
            {"rawText", ZarnJson::str(stamp.rawText)}};
}

ordered_json stringsJson(const QStringList& texts)
{
    // An explicit array, so that an empty list is written as [] and not as null.
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(ZarnJson::str(text));
    return list;
}

// What the shell's participant services read from a project of the stored workspace: the title
// block texts per plan folder (a short start of each), the rough plan source and the client.
ordered_json projectParticipants(const QString& projectId)
{
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    // Keeps the address of the returned reference; the project has to stay valid until its client
    // is read in the result at the end.
    const ProjectInfo* project = &probeProject(workspace, projectId);

    const QList<TitleBlockFolder> files = ShellParticipants::titleBlockFolders(workspace.plans, projectId);
    ordered_json folders = ordered_json::array();
    for (const PlanFolderText& folder : ShellParticipants::readTitleBlocks(files, ZarnTask::Token(), {})) {
        QStringList starts;
        // simplified() folds line breaks and runs of spaces into single blanks first, so the 80
        // characters are spent on words. The result gives the number of texts beside these starts.
        for (const QString& text : folder.texts)
            starts.append(text.simplified().left(80));
        folders.push_back({{"folder", ZarnJson::str(folder.folder)},
                           {"texts", folder.texts.size()},
                           {"starts", stringsJson(starts)}});
    }
    const RoughPlanSource source = ShellParticipants::roughPlanSource(workspace.plans, projectId);
    ordered_json trades = ordered_json::array();
    for (const RoughTrade& trade : source.trades)
        trades.push_back({{"code", ZarnJson::str(trade.code)}, {"name", ZarnJson::str(trade.name)}});
    return {{"project", ZarnJson::str(projectId)},
            {"client", ZarnJson::str(project->client)},
            {"folders", folders},
            {"buildings", stringsJson(source.buildings)},
            {"trades", trades}};
}

// Every sub-folder holding PDFs gives the first-page texts of its first three PDFs by name; a
// file that does not open is listed with the engine's message and left out. With --project the
// plans of that project of the stored workspace instead.
ordered_json participants(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")});
    // The project route returns here, so a <root> given together with --project is not looked at.
    if (const std::optional<QString> projectId = args.option(QStringLiteral("project")))
        return projectParticipants(*projectId);
    const QString root = QDir::cleanPath(args.positional(0, QStringLiteral("<root>")));
    QMap<QString, QStringList> pdfsByFolder;
    for (const QString& path : PlanFolderScan::listFiles(root)) {
        const QFileInfo file(path);
        // The folder is named relative to the root: for root /plans, the file /plans/A/EG/x.pdf
        // belongs to "A/EG". A PDF lying directly in the root gives "." and is left out by the
        // test below, which also takes the suffix in either case.
        const QString folder = QDir(root).relativeFilePath(file.absolutePath());
        if (file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 && folder != QLatin1String("."))
            pdfsByFolder[folder].append(path);
    }

    QList<PlanFolderText> folders;
    ordered_json read = ordered_json::array();
    ordered_json skipped = ordered_json::array();
    // QMap iterates in key order, so the folders reach the output and the finder sorted by their
    // relative path.
    for (auto it = pdfsByFolder.begin(); it != pdfsByFolder.end(); ++it) {
        QStringList files = it.value();
        files.sort();
        PlanFolderText folder{it.key(), {}};
        QStringList used;
        // The three are picked before opening: with five PDFs of which the second fails, the
        // folder gets two texts and the fourth file is not tried. With fewer than three, mid()
        // returns what there is.
        for (const QString& path : files.mid(0, 3)) {
            try {
                const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
                folder.texts.append(pdf->pageText(0).text);
                // Comes after the text was read, so a file whose page text throws appears under
                // skipped and not among the used files as well.
                used.append(QFileInfo(path).fileName());
            } catch (const ZarnError& error) {
                skipped.push_back({{"file", ZarnJson::str(path)}, {"message", ZarnJson::str(error.message())}});
            }
        }
        read.push_back({{"folder", ZarnJson::str(folder.folder)}, {"files", stringsJson(used)}});
        // A folder whose files all failed is still handed on, with an empty list of texts.
        folders.append(folder);
    }

    ordered_json candidates = ordered_json::array();
    for (const ParticipantCandidate& candidate : ParticipantFinder::find(folders)) {
        ordered_json counts = ordered_json::object();
        // JSON keys are std::string, so the spelling is converted to UTF-8 here instead of going
        // through ZarnJson::str like the values.
        for (const auto& [variant, count] : candidate.nameCounts)
            counts[variant.toStdString()] = count;
        candidates.push_back({{"name", ZarnJson::str(candidate.name)},
                              {"role", ZarnJson::str(ParticipantFinder::roleLabel(candidate.role))},
                              {"tradeCode", ZarnJson::str(candidate.tradeCode)},
                              {"trade", ZarnJson::str(candidate.trade)},
                              {"email", ZarnJson::str(candidate.email)},
                              {"folders", stringsJson(candidate.folders)},
                              {"nameCounts", counts}});
    }
    return {{"root", ZarnJson::str(root)}, {"folders", read}, {"skipped", skipped}, {"candidates", candidates}};
}

} // namespace

QList<ZarnToolCommand> probePlanTextCommands()
{
    return {
        {QStringLiteral("stamp-at"), QStringLiteral("stamp-at <pdf> <x> <y>"),
         QStringLiteral("liest den Raumstempel am Punkt der ersten Seite (Punkte, y nach unten)"), stampAt},
        {QStringLiteral("participants"), QStringLiteral("participants <root> | participants --project <id>"),
         QStringLiteral("Projektbeteiligte aus den Plänen der Unterordner"), participants},
    };
}
