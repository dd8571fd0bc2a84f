// The Office previews: a document's PDF and a workbook's sheet PDFs through the cache, the cache
// key, and the two views in a window.
#include "probe_await.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/office_preview.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "documents/previews/office_original_preview.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <variant>

namespace {

using ZarnJson::str;

// Yields only the part after the last dot, in lower case, so "Plan.v2.DOCX" gives "docx" and a
// name without a dot gives an empty string. The comparisons in officeView are case-sensitive and
// rely on this lower case.
QString officeExtension(const QString& file)
{
    return QFileInfo(file).suffix().toLower();
}

// The limit is set on OfficePreview per kind and not handed over with a request, so this has to
// run before the preview call it should affect. Without the option the limit in force stays
// untouched; 0 or a negative number throws.
void applyOfficeLimit(const ZarnToolArgs& args, OfficePreviewKind kind)
{
    if (const std::optional<int> limit = args.intOption(QStringLiteral("limit-ms"))) {
        if (*limit <= 0)
            throw ZarnError(QStringLiteral("--limit-ms erwartet eine positive Zahl."));
        OfficePreview::setTimeLimitMs(kind, *limit);
    }
}

// Turns the callback-style preview request into a plain return value: ProbeAwait::answer supplies
// the two callbacks and hands back the result.
ordered_json officePdf(const ZarnToolArgs& args)
{
    // Position 0 is the command word itself, so the file is at 1.
    const QString file = args.positional(1, QStringLiteral("<Datei>"));
    applyOfficeLimit(args, OfficePreviewKind::word);
    // Started after the arguments are checked, so "ms" covers just the request and the wait for
    // its answer.
    QElapsedTimer clock;
    clock.start();
    const OfficePdfResult result = ProbeAwait::answer<OfficePdfResult>([&](auto onResult, auto onError) {
        OfficePreview::createOfficePdfPreview(nullptr, file, officeExtension(file), onResult, onError);
    });
    return {{"pdf", str(result.pdf)}, {"cached", result.cached}, {"ms", clock.elapsed()}};
}

// Same course as officePdf, but with the Excel limit and one PDF for each sheet in the result.
ordered_json officeSheets(const ZarnToolArgs& args)
{
    const QString file = args.positional(1, QStringLiteral("<Datei>"));
    applyOfficeLimit(args, OfficePreviewKind::excel);
    QElapsedTimer clock;
    clock.start();
    const OfficeSheetsResult result = ProbeAwait::answer<OfficeSheetsResult>([&](auto onResult, auto onError) {
        OfficePreview::createExcelSheetPreviews(nullptr, file, officeExtension(file), onResult, onError);
    });
    // Created explicitly as an array, because a default-constructed JSON value would print as null
    // when the result holds no sheets.
    ordered_json sheets = ordered_json::array();
    for (const OfficeSheetPreview& sheet : result.sheets)
        sheets.push_back({{"name", str(sheet.name)}, {"pdf", str(sheet.pdfPath)}});
    return {{"sheets", std::move(sheets)}, {"cached", result.cached}, {"ms", clock.elapsed()}};
}

// Computes the keys without requesting a preview. The extension comes from the command line as
// typed, neither derived from the file name nor lower-cased, so a file can be combined with a
// different extension to compare keys.
ordered_json officeKey(const ZarnToolArgs& args)
{
    const QString file = args.positional(1, QStringLiteral("<Datei>"));
    const QString extension = args.positional(2, QStringLiteral("<Endung>"));
    const QFileInfo info(file);
    // Here "ms" is the file's modification time since the epoch, not a duration as in the other
    // two commands.
    return {{"path", str(OfficePreview::absolutePath(file))},
            {"ms", info.lastModified().toMSecsSinceEpoch()},
            {"size", info.size()},
            {"word", str(OfficePreview::key(file, extension, OfficePreviewKind::word))},
            {"excel", str(OfficePreview::key(file, extension, OfficePreviewKind::excel))},
            {"cache", str(OfficePreview::cacheFolder())}};
}

const char* officeModeName(OfficePreviewMode mode)
{
    switch (mode) {
    case OfficePreviewMode::simplified:
        return "simplified";
    case OfficePreviewMode::running:
        return "running";
    case OfficePreviewMode::failed:
        return "failed";
    case OfficePreviewMode::finished:
        return "finished";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so a
    // compiler can warn when a new mode is not handled.
    return "";
}

// The view's state as a user reads it: its mode, the visible texts and buttons, and the tabs.
ordered_json officeViewJson(const OfficePreviewViewBase& view)
{
    ordered_json texts = ordered_json::array();
    // isVisibleTo asks whether the label would show if the view itself were shown, so the answer
    // does not depend on the window being on screen. A label inside a hidden page is left out.
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            texts.push_back(str(label->text()));
    ordered_json buttons = ordered_json::array();
    // The object name serves as the key in the output, so a button without one is skipped.
    for (const QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&view) && !button->objectName().isEmpty())
            buttons.push_back({{"key", str(button->objectName())}, {"text", str(button->text())}});
    ordered_json tabs = ordered_json::array();
    // A view without this tab bar reports an empty array, so the field is present either way.
    if (const auto* bar = view.findChild<QTabBar*>(QStringLiteral("office.tabs")))
        for (int i = 0; i < bar->count(); ++i)
            tabs.push_back(str(bar->tabText(i)));
    return {{"mode", officeModeName(view.mode())},
            {"loading", view.loading()},
            {"texts", std::move(texts)},
            {"buttons", std::move(buttons)},
            {"tabs", std::move(tabs)}};
}

const QStringList officeViewOptions{QStringLiteral("simple"), QStringLiteral("theme")};

ordered_json officeView(const QStringList& arguments)
{
    QStringList words = arguments.mid(1);
    // The emptiness test comes first because first() and takeFirst() need a non-empty list. A
    // leading option is refused, since it would otherwise be taken for the file.
    if (words.isEmpty() || words.first().startsWith(QLatin1String("--")))
        throw ZarnError(QStringLiteral("office-view erwartet die Datei als erstes Wort."));
    const QString file = words.takeFirst();
    if (!QFileInfo(file).isFile())
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist nicht vorhanden.").arg(file));
    const QSize size = ProbeStepCall::takeLeadingSize(words, officeViewOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, officeViewOptions, {QStringLiteral("settle")});
    const QString simpleText =
        call.option(QStringLiteral("simple"))
            .value_or(QStringLiteral("Vereinfachte Vorschau von „%1“").arg(QFileInfo(file).fileName()));
    const QString extension = officeExtension(file);
    // Picks the view class below: "Liste.XLSX" arrives as "xlsx" and gets the Excel view, "docx"
    // the Word view, while "csv" throws before a window is built.
    const bool excel = extension == QLatin1String("xlsx") || extension == QLatin1String("xls");
    if (!excel && extension != QLatin1String("docx") && extension != QLatin1String("doc"))
        throw ZarnError(QStringLiteral("office-view zeigt nur doc, docx, xls und xlsx, nicht „%1“.").arg(extension));
    // A log that is already current is kept.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    // Turns null by itself when the view is deleted, which is what the checks in the callbacks
    // below test for.
    QPointer<OfficePreviewViewBase> view;
    ordered_json last;
    probeRunOnWindow(
        [&]() -> QWidget* {
            // A plain label serves as the simplified preview, with a text that --simple can set.
            auto* simple = new QLabel(simpleText);
            simple->setAlignment(Qt::AlignCenter);
            simple->setObjectName(QStringLiteral("office.simplePreview"));
            if (excel)
                view = new ExcelOfficeOriginalPreview(ExcelOfficeOriginalPreview::loaderFor(file, extension), simple);
            else
                view = new OfficeOriginalPreview(QStringLiteral("Word"),
                                                 OfficeOriginalPreview::loaderFor(file, extension), simple);
            return view.data();
        },
        size, call.darkTheme(),
        call.steps, // The first loader call has answered (the Excel view's background export too).
        [&view, settled = ProbeThemeSettled()] { return view && !view->loading() && settled(); },
        [&] {
            if (view)
                last = officeViewJson(*view);
        },
        [&view](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (!view)
                return std::nullopt;
            if (step.name == u"dump" && step.value == u"documents.office")
                return [view] {
                    // The state is read when this action runs, not when the step is matched.
                    ZarnTool::printJsonLine({{"dump", "documents.office"}, {"state", officeViewJson(*view)}});
                };
            // Waits until the last loader call has answered.
            if (step.name == u"op" && step.value == u"settle") {
                // No action means the step is not ready yet; once loading ends, the empty action
                // below lets the run go on.
                if (view->loading())
                    return std::nullopt;
                return [] {};
            }
            return std::nullopt;
        });
    // If the view was gone before its state could be read, "last" is still null, and this
    // assignment turns it into an object holding just the step count.
    last["steps"] = call.steps.size();
    return last;
}

} // namespace

// The office-… commands of "documents"; none for another command.
std::optional<ordered_json> probeDocumentsOffice(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list, which then ends in nullopt below.
    const QString command = arguments.value(0);
    // Handled before the general parse, because officeView reads its own options and steps, and
    // the parse below is told only of limit-ms.
    if (command == QLatin1String("office-view"))
        return officeView(arguments);
    // Another prefix returns nullopt, so the caller can tell "not mine" from an error; an unknown
    // word such as "office-foo" passes here and throws at the end.
    if (!command.startsWith(QLatin1String("office-")))
        return std::nullopt;
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("limit-ms")});
    if (command == QLatin1String("office-pdf"))
        return officePdf(args);
    if (command == QLatin1String("office-sheets"))
        return officeSheets(args);
    if (command == QLatin1String("office-key"))
        return officeKey(args);
    throw ZarnError(QStringLiteral("Unbekannter Befehl „%1“.").arg(command));
}
