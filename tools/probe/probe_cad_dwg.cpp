// `cad converter`, `dwg-key`, `to-dxf`, `from-dxf` and `match`: DWG drawings through the outside
// converter and the pairing of drawings with their PDF plans.
#include "zarn_tool.h"

#include "core/cad/cad_plan_match.h"
#include "core/cad/dwg_converter.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QElapsedTimer>
#include <QEventLoop>

namespace {

using ZarnJson::str;

// An absent path becomes JSON null, so a reader of the output can tell "nothing found" from an
// empty text.
ordered_json pathOrNull(const std::optional<QString>& path)
{
    return path ? ordered_json(str(*path)) : ordered_json(nullptr);
}

// Reads a positional argument as a 64-bit integer. The whole word has to be a number: "12a", or a
// value beyond the qint64 range, clears ok and is refused with the word and its placeholder in the
// message.
qint64 wholeNumber(const ZarnToolArgs& args, int index, const QString& what)
{
    const QString word = args.positional(index, what);
    bool ok = false;
    const qint64 value = word.toLongLong(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("„%1“ ist keine ganze Zahl für %2.").arg(word, what));
    return value;
}

void applyLimit(const ZarnToolArgs& args)
{
    // The limit is set through a static call, so it is not tied to one conversion and has to be in
    // place before await() starts it. Without the option nothing is set here; 0 and negative
    // values are refused.
    if (const std::optional<int> limit = args.intOption(QStringLiteral("limit-ms"))) {
        if (*limit <= 0)
            throw ZarnError(QStringLiteral("--limit-ms braucht eine Zahl über 0."));
        DwgConverter::setTimeLimitMs(*limit);
    }
}

// Runs the event loop until the call answers; a failure is thrown again.
void await(const std::function<void(QObject*, std::function<void()>, std::function<void(std::exception_ptr)>)>& call)
{
    // The loop doubles as the receiver object handed to the call. The answer must arrive while
    // exec() runs: quit() on a loop that has not started has no effect, and exec() would then go
    // on waiting.
    QEventLoop loop;
    // The error is carried out of the callback and thrown after exec() has returned, because an
    // exception must not travel through Qt's event loop.
    std::exception_ptr failure;
    call(
        &loop, [&loop] { loop.quit(); },
        [&loop, &failure](std::exception_ptr error) {
            failure = error;
            loop.quit();
        });
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

ordered_json probeCadDwg(const QString& verb, const QStringList& rest)
{
    if (verb == u"converter") {
        (void)ZarnToolArgs::parse(rest);
        return {{"path", pathOrNull(DwgConverter::findExecutable())}};
    }
    if (verb == u"dwg-key") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest);
        const QString path = args.positional(0, QStringLiteral("<Pfad>"));
        return {{"key", str(DwgConverter::cacheKey(path, wholeNumber(args, 1, QStringLiteral("<Größe>")),
                                                   wholeNumber(args, 2, QStringLiteral("<ms>"))))}};
    }
    if (verb == u"to-dxf") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("cache"), QStringLiteral("limit-ms")});
        const QString dwg = args.positional(0, QStringLiteral("<DWG>"));
        const QString cache = args.requireOption(QStringLiteral("cache"));
        applyLimit(args);
        // Asked before the conversion, because a drawing converted now could be found in the cache
        // afterwards. "converted" in the output is the opposite of this answer.
        const bool cached = DwgConverter::cachedDxf(dwg, cache).has_value();
        QElapsedTimer timer;
        timer.start();
        QString dxf;
        // The lambda runs inside await(), which blocks until done or failed is called, so
        // capturing the locals by reference holds. The path has to be stored before done() ends
        // the wait.
        await([&](QObject* receiver, std::function<void()> done, std::function<void(std::exception_ptr)> failed) {
            DwgConverter::toDxf(
                receiver, dwg, cache,
                [&dxf, done](const QString& path) {
                    dxf = path;
                    done();
                },
                failed);
        });
        return {{"dxf", str(dxf)}, {"converted", !cached}, {"ms", timer.elapsed()}};
    }
    if (verb == u"from-dxf") {
        const ZarnToolArgs args = ZarnToolArgs::parse(rest, {QStringLiteral("work"), QStringLiteral("limit-ms")});
        const QString dxf = args.positional(0, QStringLiteral("<DXF>"));
        const QString dwg = args.positional(1, QStringLiteral("<DWG>"));
        const QString work = args.requireOption(QStringLiteral("work"));
        applyLimit(args);
        QElapsedTimer timer;
        timer.start();
        await([&](QObject* receiver, std::function<void()> done, std::function<void(std::exception_ptr)> failed) {
            // The target path is already known from the arguments, so done is passed on as it is
            // and the output repeats dwg.
            DwgWriter::fromDxf(receiver, dxf, dwg, work, done, failed);
        });
        return {{"dwg", str(dwg)}, {"ms", timer.elapsed()}};
    }
    // match
    const ZarnToolArgs args = ZarnToolArgs::parse(rest);
    // Any verb other than the four above ends up here, and the first positional word then picks
    // the query.
    const QString how = args.positional(0, QStringLiteral("pdf-for|cad-for|same|keys"));
    if (how == u"pdf-for")
        return {{"path", pathOrNull(CadPlanMatch::pdfFor(args.positional(1, QStringLiteral("<Zeichnung>"))))}};
    if (how == u"cad-for")
        return {{"path", pathOrNull(CadPlanMatch::cadFor(args.positional(1, QStringLiteral("<PDF>"))))}};
    if (how == u"same")
        return {{"same", CadPlanMatch::same(args.positional(1, QStringLiteral("<Name a>")),
                                            args.positional(2, QStringLiteral("<Name b>")))}};
    if (how == u"keys") {
        const QString name = args.positional(1, QStringLiteral("<Name>"));
        return {{"numberKey", str(CadPlanMatch::numberKey(name))}, {"codeKey", str(CadPlanMatch::codeKey(name))}};
    }
    throw ZarnError(QStringLiteral("Unbekannte Abfrage „%1“: pdf-for, cad-for, same oder keys.").arg(how));
}
