// IFC engine: the STEP file index, the arguments of one record, the string decoding and the
// project's own test models.
#include "zarn_tool.h"

#include "core/bim/ifc_step.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/ifc_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

using ZarnJson::str;

ordered_json fixture(const ZarnToolArgs& args)
{
    const QString dir = args.positional(0, QStringLiteral("<Ordner>"));
    const qint64 mb = args.intOption(QStringLiteral("mb")).value_or(0);
    if (mb < 0)
        throw ZarnError(QStringLiteral("--mb braucht eine Größe ab 0."));
    if (!QDir().mkpath(dir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(dir));
    ordered_json files = ordered_json::object();
    for (const QString& name : IfcFixture::writeAll(dir, mb * 1024 * 1024))
        files[name.toStdString()] = QFileInfo(QDir(dir).filePath(name)).size();
    return {{"dir", str(QDir(dir).absolutePath())}, {"files", files}};
}

ordered_json index(const ZarnToolArgs& args)
{
    QElapsedTimer timer;
    timer.start();
    const IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    const qint64 ms = timer.elapsed();
    ordered_json types = ordered_json::object();
    for (const auto& [name, count] : file.typeCounts())
        types[name.toStdString()] = count;
    return {{"schema", str(file.schema())},
            {"application", str(file.application())},
            {"entities", file.entityCount()},
            {"highest", file.highestId()},
            {"capacity", file.capacity()},
            {"types", types},
            {"ms", ms}};
}

ordered_json recordArgs(const ZarnToolArgs& args)
{
    IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    bool ok = false;
    const qint64 id = args.positional(1, QStringLiteral("<Nummer>")).toLongLong(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("Die Nummer „%1“ ist keine ganze Zahl.").arg(args.positional(1, {})));
    return {{"id", id}, {"type", str(file.typeOf(id))}, {"args", IfcValue(file.args(id)).toJson()}};
}

ordered_json decode(const ZarnToolArgs& args)
{
    const QString text = args.positional(0, QStringLiteral("<Text>"));
    QByteArray bytes = text.toUtf8();
    if (args.flag(QStringLiteral("hex"))) {
        bytes = QByteArray::fromHex(text.toLatin1());
        if (bytes.toHex().compare(text.toLatin1().toLower()) != 0)
            throw ZarnError(QStringLiteral("„%1“ sind keine Hex-Bytes.").arg(text));
    }
    const QString decoded = decodeStepString(std::string_view(bytes.constData(), size_t(bytes.size())));
    ordered_json codePoints = ordered_json::array();
    for (const char32_t c : decoded.toUcs4())
        codePoints.push_back(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper().toStdString());
    return {{"text", str(decoded)}, {"codePoints", codePoints}};
}

ordered_json ifc(const QStringList& words)
{
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    if (verb == u"fixture")
        return fixture(ZarnToolArgs::parse(rest, {QStringLiteral("mb")}));
    if (verb == u"index")
        return index(ZarnToolArgs::parse(rest));
    if (verb == u"args")
        return recordArgs(ZarnToolArgs::parse(rest));
    if (verb == u"decode")
        return decode(ZarnToolArgs::parse(rest, {}, {QStringLiteral("hex")}));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: fixture, index, args oder decode.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeIfcCommands()
{
    return {
        {QStringLiteral("ifc"),
         QStringLiteral(
             "ifc fixture <Ordner> [--mb N] | index <Datei> | args <Datei> <Nummer> | decode [--hex] <Text>"),
         QStringLiteral("IFC: Testmodelle schreiben, STEP-Index, Argumente eines Datensatzes, Texte dekodieren"), ifc},
    };
}
