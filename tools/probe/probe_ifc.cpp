// IFC engine: the STEP file index, the arguments of one record, the string decoding and the
// project's own test models.
#include "zarn_tool.h"

#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_model.h"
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

ordered_json orNull(const std::optional<double>& value)
{
    return value ? ordered_json(*value) : ordered_json();
}

ordered_json summary(const ZarnToolArgs& args)
{
    IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    const IfcModelSummary model = IfcModelReader::read(file);
    const std::optional<int> limit = args.intOption(QStringLiteral("elements"));
    if (limit && *limit < 0)
        throw ZarnError(QStringLiteral("--elements braucht eine Anzahl ab 0."));
    ordered_json buildings = ordered_json::array();
    for (const IfcBuildingInfo& b : model.buildings)
        buildings.push_back({{"name", str(b.name)}, {"longName", str(b.longName)}});
    ordered_json storeys = ordered_json::array();
    for (const IfcStoreyInfo& s : model.storeys) {
        ordered_json spaces = ordered_json::array();
        for (const IfcSpaceInfo& r : s.spaces)
            spaces.push_back({{"guid", str(r.guid)},
                              {"number", str(r.number)},
                              {"name", str(r.name)},
                              {"storeyGuid", str(r.storeyGuid)},
                              {"area", orNull(r.area)},
                              {"volume", orNull(r.volume)}});
        storeys.push_back({{"guid", str(s.guid)},
                           {"name", str(s.name)},
                           {"longName", str(s.longName)},
                           {"label", str(s.label())},
                           {"elevation", orNull(s.elevation)},
                           {"elementCount", s.elementCount},
                           {"spaces", spaces}});
    }
    ordered_json typeCounts = ordered_json::object();
    for (const auto& [type, count] : model.typeCounts)
        typeCounts[type.toStdString()] = count;
    ordered_json elements = ordered_json::array();
    for (const IfcElementInfo& e : model.elements) {
        if (limit && qsizetype(elements.size()) >= *limit)
            break;
        ordered_json properties = ordered_json::object();
        for (const auto& [key, value] : e.properties)
            properties[key.toStdString()] = str(value);
        elements.push_back({{"guid", str(e.guid)},
                            {"ifcType", str(e.ifcType)},
                            {"name", str(e.name)},
                            {"tag", str(e.tag)},
                            {"objectType", str(e.objectType)},
                            {"storeyGuid", str(e.storeyGuid)},
                            {"material", str(e.material)},
                            {"properties", properties}});
    }
    return {{"schema", str(model.schema)},
            {"application", str(model.application)},
            {"project", str(model.project)},
            {"site", str(model.site)},
            {"lengthUnit", model.lengthUnit},
            {"buildings", buildings},
            {"storeys", storeys},
            {"spaceCount", model.spaceCount()},
            {"elementCount", model.elements.size()},
            {"typeCounts", typeCounts},
            {"elements", elements}};
}

ordered_json labels(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt mindestens ein Typname."));
    ordered_json result = ordered_json::object();
    for (const QString& name : args.positional())
        result[name.toStdString()] = {{"label", str(ifcTypeLabel(name))}, {"upper", str(ifcTypeLabelUpper(name))}};
    return result;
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
    if (verb == u"summary")
        return summary(ZarnToolArgs::parse(rest, {QStringLiteral("elements")}));
    if (verb == u"labels")
        return labels(ZarnToolArgs::parse(rest));
    throw ZarnError(
        QStringLiteral("Unbekannte Aktion „%1“: fixture, index, args, decode, summary oder labels.").arg(verb));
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
