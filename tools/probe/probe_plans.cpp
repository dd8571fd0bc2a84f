// Plan reading: the floor plan fixtures, page words, the title block scale and room stamps.
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/plans/plan_title_block_reader.h"
#include "support/floor_plan_fixture.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Commands that show how the plan reader sees a PDF, as JSON: the reading directions and words of
// the first page, its scale and its room stamps, plus one that writes the test plans. The words
// command goes through the reader step by step, from character boxes to turned boxes to words, and
// checks the turning on the way. The scale and stamps commands each call readPage and print a
// different part of its result. The functions share no state, and the table at the end makes them
// available under their command words.
ordered_json boxJson(const PlanPageBox& box)
{
    // Rounds to a tenth of a point to keep the output short: 12.34 becomes 123.4, then 123, then
    // 12.3. The comparison for roundTrip works on the unrounded boxes.
    const auto round = [](double v) { return std::round(v * 10) / 10; };
    return {round(box.left), round(box.top), round(box.right), round(box.bottom)};
}

// The fixture class does the writing; the paths it returns are listed in the order given.
ordered_json fixture(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    ordered_json files = ordered_json::array();
    for (const QString& path : ZarnFloorPlanFixture::writeAll(args.positional(0, QStringLiteral("<dir>"))))
        files.push_back(ZarnJson::str(path));
    return {{"files", files}};
}

// The first page's reading directions and the words of each, optionally only those matching a
// pattern; roundTrip tells whether turning every box and back gives it again.
ordered_json words(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("match")});
    const QString path = args.positional(0, QStringLiteral("<pdf>"));
    // Without --match the pattern is empty, and an empty regular expression matches any word, so
    // the filter below lets everything through.
    const QRegularExpression match(args.option(QStringLiteral("match")).value_or(QString()));
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    ordered_json result{{"file", ZarnJson::str(path)}};
    // Leaves before page 0 is asked for. The result then holds just the file and an empty list of
    // frames, without page, characters or words.
    if (pdf->pageCount() < 1) {
        result["frames"] = ordered_json::array();
        return result;
    }
    const QSizeF size = pdf->pageSize(0);
    const PdfPageText page = pdf->pageText(0);
    // The page height is needed to turn the engine's character boxes into boxes measured
    // downwards, the form the frame functions below work on.
    const QList<PlanPageBox> boxes = PlanTitleBlockReader::charRectsDown(page.boxes, size.height());
    const QStringList frames = PlanTitleBlockReader::textFrames(page.text, boxes);
    result["page"] = {size.width(), size.height()};
    result["characters"] = page.text.size();
    result["frames"] = ordered_json::array();
    for (const QString& frame : frames)
        result["frames"].push_back(ZarnJson::str(frame));
    ordered_json byFrame = ordered_json::object();
    for (const QString& frame : frames) {
        // Turned once per reading direction from the same upright boxes, so an error in one
        // direction cannot carry over into the next.
        const QList<PlanPageBox> turned = PlanTitleBlockReader::turnAll(boxes, frame, size.width(), size.height());
        bool roundTrip = true;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            // Empty boxes are left out of the comparison, so they cannot make roundTrip false. The
            // index still advances, as boxes and turned are read in step.
            if (boxes[i].isEmpty())
                continue;
            const PlanPageBox back = PlanTitleBlockReader::unturn(turned[i], frame, size.width(), size.height());
            // Turning there and back is floating-point arithmetic, so the edges are compared with
            // a tolerance of 1e-9 points instead of for equality. One edge outside it makes the
            // whole direction false.
            roundTrip = roundTrip && std::abs(back.left - boxes[i].left) < 1e-9 &&
                        std::abs(back.top - boxes[i].top) < 1e-9 && std::abs(back.right - boxes[i].right) < 1e-9 &&
                        std::abs(back.bottom - boxes[i].bottom) < 1e-9;
        }
        const QList<PlanTextWord> all = PlanTextWord::fromChars(page.text, turned);
        ordered_json list = ordered_json::array();
        // The word boxes come from the turned characters, so the printed coordinates belong to the
        // reading direction and not to the upright page.
        for (const PlanTextWord& word : all)
            if (match.match(word.text).hasMatch())
                list.push_back({{"text", ZarnJson::str(word.text)}, {"box", boxJson(word.box())}});
        // count is the number of words before the filter: with 40 words and 3 matches it says 40
        // while the list has 3 entries.
        byFrame[frame.toStdString()] = {{"roundTrip", roundTrip}, {"count", all.size()}, {"words", list}};
    }
    result["words"] = byFrame;
    return result;
}

ordered_json scale(const QStringList& arguments)
{
    const QString path = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<pdf>"));
    // readPage takes the path itself, so no PdfEngine is opened here.
    const PlanScaleReading reading = PlanTitleBlockReader::readPage(path).scaleReading;
    ordered_json candidates = ordered_json::array();
    for (int candidate : reading.candidates)
        candidates.push_back(candidate);
    return {{"file", ZarnJson::str(path)},
            {"source", ZarnJson::str(PlanScaleReading::sourceName(reading.source))},
            {"scale", ZarnJson::orNull(reading.scale)},
            {"candidates", candidates},
            {"inTitleBlock", reading.inTitleBlock},
            {"scaleText", ZarnJson::orNull(reading.scaleText())},
            {"description", ZarnJson::str(reading.description())}};
}

// Prints the rooms of the same page reading that the scale command uses; each stamp writes its own
// JSON, so its fields are decided in PlanRoomStamp.
ordered_json stamps(const QStringList& arguments)
{
    const QString path = ZarnToolArgs::parse(arguments).positional(0, QStringLiteral("<pdf>"));
    const PlanPageReading reading = PlanTitleBlockReader::readPage(path);
    ordered_json list = ordered_json::array();
    for (const PlanRoomStamp& stamp : reading.rooms)
        list.push_back(stamp.toJson());
    return {{"file", ZarnJson::str(path)}, {"count", reading.rooms.size()}, {"stamps", list}};
}

} // namespace

// The functions receive the arguments without the command word, so positional 0 is already the
// file or folder.
QList<ZarnToolCommand> probePlanCommands()
{
    return {
        {QStringLiteral("fixture"), QStringLiteral("fixture <dir>"),
         QStringLiteral("schreibt die Testpläne und truth.json in den Ordner"), fixture},
        {QStringLiteral("words"), QStringLiteral("words <pdf> [--match <Muster>]"),
         QStringLiteral("Leserichtungen und Wörter der ersten Seite"), words},
        {QStringLiteral("scale"), QStringLiteral("scale <pdf>"), QStringLiteral("der Maßstab der ersten Seite"), scale},
        {QStringLiteral("stamps"), QStringLiteral("stamps <pdf>"), QStringLiteral("die Raumstempel der ersten Seite"),
         stamps},
    };
}
