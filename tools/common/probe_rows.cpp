/*
 * Turns store rows into ordered JSON and JSON back into rows. Writing hands a row to
 * ZarnTool::variantJson; reading goes from the file's bytes through the parser to one map per list
 * element, with the values converted by jsonVariant.
 */
#include "probe_rows.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "zarn_tool.h"

#include <QFile>

namespace ProbeRows {

nlohmann::ordered_json rowJson(const ZarnRow& row)
{
    return ZarnTool::variantJson(QVariantMap(row));
}

nlohmann::ordered_json rowsJson(const ZarnRows& rows)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ZarnRow& row : rows)
        list.push_back(rowJson(row));
    return list;
}

QVariant jsonVariant(const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return value.get<bool>();
    // Asked before is_number, which also holds for integers: 7 stays the whole number 7 here and
    // would become the double 7.0 below.
    if (value.is_number_integer() || value.is_number_unsigned())
        return QVariant::fromValue<qint64>(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    return ZarnJson::textForm(value);
}

QVariantMap jsonMap(const nlohmann::ordered_json& object, const QString& what)
{
    if (!object.is_object())
        throw ZarnError(QStringLiteral("%1 muss ein JSON-Objekt sein.").arg(what));
    QVariantMap map;
    // The map sorts by key, so the order of the members in the document is not kept.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(QString::fromStdString(it.key()), jsonVariant(it.value()));
    return map;
}

nlohmann::ordered_json readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    return ZarnJson::parse(file.readAll());
}

ZarnRows rowsFile(const QString& path)
{
    const nlohmann::ordered_json json = readFile(path);
    if (!json.is_array())
        throw ZarnError(QStringLiteral("Die Datei „%1“ muss eine JSON-Liste enthalten.").arg(path));
    ZarnRows rows;
    // An element that is not an object makes jsonMap throw, so no partial list comes back; an
    // empty list gives no rows.
    for (const nlohmann::ordered_json& row : json)
        rows << ZarnRow(jsonMap(row, QStringLiteral("Jede Zeile")));
    return rows;
}

} // namespace ProbeRows
