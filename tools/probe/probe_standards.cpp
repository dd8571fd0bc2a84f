// Construction standards: performance books read as the plan viewer's manager reads them.
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_error.h"

#include <QSet>

namespace {

using ZarnJson::str;

ordered_json textOrNull(const std::optional<QString>& text)
{
    return text ? str(*text) : ordered_json();
}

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

ordered_json standards(const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb == u"book")
        return book(words.mid(1));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: book.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeStandardsCommands()
{
    return {
        {QStringLiteral("standards"), QStringLiteral("standards book --country AT|DE|CH|LI [--summary] <Datei>"),
         QStringLiteral("Leistungsbücher: eine Datei wie der Leistungsbuch-Manager einlesen"), standards},
    };
}
