// Construction standards: performance books read as the plan viewer's manager reads them, and the
// classification page in a window of its own, driven by the shared step runner.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_error.h"
#include "planviewer/classification_page.h"

#include <QPointer>
#include <QSet>

namespace {

using ZarnJson::str;

// Runs performance book imports and classification page sessions from the command line and answers
// with JSON. The words pass from the dispatcher at the end to one of two paths: an import that
// reads a file for a given country, or a window run in which the shared step runner drives a live
// page. Both report an absent value as JSON null, so it stays distinct from an empty text. Bad
// input leaves as a ZarnError with German text.
ordered_json textOrNull(const std::optional<QString>& text)
{
    return text ? str(*text) : ordered_json();
}

// Importing needs a known country first, so a bad code stops before the file argument is looked
// at. An import that yields no book is no exception here: the book becomes null and the result's
// own error, info or message tells why.
ordered_json book(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("country")}, {QStringLiteral("summary")});
    const QString code = args.requireOption(QStringLiteral("country"));
    const std::optional<ProjectCountry> country = PerformanceBookImporter::countryFromText(code);
    if (!country)
        throw ZarnError(QStringLiteral("Unbekanntes Land „%1“: AT, DE, CH oder LI.").arg(code));
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    const PerformanceBookImportResult result = PerformanceBookImporter::importFile(*country, path);

    if (args.flag(QStringLiteral("summary"))) {
        // The set counts each chapter once and skips positions without a chapter code. Four
        // positions with the codes 01, 01, 02 and an empty one give positions 4 and chapters 2.
        QSet<QString> chapters;
        if (result.book)
            for (const PerformanceBookPosition& p : result.book->positions)
                if (!p.chapterCode.isEmpty())
                    chapters.insert(p.chapterCode);
        return {{"positions", result.book ? result.book->positions.size() : 0},
                {"chapters", chapters.size()},
                {"title", result.book ? str(result.book->title) : ordered_json()},
                {"exchangePhase", result.book ? textOrNull(result.book->exchangePhase) : ordered_json()},
                {"message", str(result.message())}};
    }
    return {{"book", result.book ? result.book->toJson() : ordered_json()},
            {"error", textOrNull(result.error)},
            {"info", textOrNull(result.info)}};
}

// The classification page as the administration area shows it, step by step; what it shows at
// the end.
ordered_json page(const QStringList& arguments)
{
    // A copy is needed because takeLeadingSize changes the list it is given. It has to run before
    // the parse, which then sees only the words left over.
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1400, 900));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const bool dark = call.darkTheme();

    // An error log that is already running is kept; one is started in the data folder only when
    // there is none, before the page is built.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    ProbeFileDialogs::install();
    // The pointer clears itself when the page is destroyed, so the final reading can test it
    // instead of touching a deleted widget. Each call of the factory below points it at the newest
    // page.
    QPointer<ClassificationPage> shown;
    ordered_json last;
    probeRunOnWindow(
        [&shown] {
            shown = new ClassificationPage;
            return shown.data();
        },
        size, dark, call.steps, ProbeThemeSettled(),
        [&] {
            if (!shown)
                return;
            const ClassificationView& view = shown->view();
            ordered_json visible = ordered_json::array();
            for (const ConstructionTrade* trade : view.visibleTrades())
                visible.push_back(str(trade->code));
            last = {{"country", str(ProjectCountryX::name(view.country))},
                    {"system", str(ClassificationSystemX::name(view.system))},
                    {"query", str(view.query)},
                    {"group", str(view.group)},
                    {"selected", textOrNull(view.selectedTradeId)},
                    {"count", str(view.countLine())},
                    {"visible", visible}};
        });
    // If the page was gone at the end, last is still null here; writing a key turns it into an
    // object that holds only the step count.
    last["steps"] = call.steps.size();
    return last;
}

ordered_json standards(const QStringList& words)
{
    // value(0) gives an empty string for an empty list, so a call without words ends in the error
    // for an unknown action.
    const QString verb = words.value(0);
    if (verb == u"book")
        return book(words.mid(1));
    if (verb == u"page")
        return page(words.mid(1));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: book, page.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeStandardsCommands()
{
    return {
        {QStringLiteral("standards"),
         QStringLiteral("standards book --country AT|DE|CH|LI [--summary] <Datei> | standards page [--size <B>x<H>] "
                        "[--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("Leistungsbücher: eine Datei wie der Leistungsbuch-Manager einlesen; die Seite „Gewerke & "
                        "Klassifikation“ in einem eigenen Fenster, Schritt für Schritt bedient"),
         standards},
    };
}
