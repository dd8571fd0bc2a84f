// The LV import: a file read into the neutral import result, and that result as LV rows for the
// writers.
#include "probe_ava_import.h"

#include "core/ava/ava_import_service.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QFile>
#include <QFileInfo>

namespace {

using ZarnJson::str;

ordered_json importNodeJson(const AvaImportNode& node)
{
    return {{"node_type", str(node.node_type)},
            {"position_no", str(node.position_no)},
            {"short_text", str(node.short_text)},
            {"long_text", str(node.long_text)},
            {"quantity", ZarnJson::orNull(node.quantity)},
            {"unit", str(node.unit)},
            {"calculation_unit_price", ZarnJson::orNull(node.calculation_unit_price)},
            {"hierarchy_level", node.hierarchy_level},
            {"position_kind", str(node.position_kind)}};
}

ordered_json importResultJson(const AvaImportResult& result)
{
    ordered_json nodes = ordered_json::array();
    for (const AvaImportNode& node : result.nodes)
        nodes.push_back(importNodeJson(node));
    ordered_json diagnostics = ordered_json::array();
    for (const AvaImportDiagnostic& finding : result.diagnostics)
        diagnostics.push_back(
            {{"severity", str(finding.severity)}, {"code", str(finding.code)}, {"message", str(finding.message)}});
    return {{"maskSpec", ZarnJson::orNull(result.maskSpec)},
            {"details", str(result.details)},
            {"standardProfileCode", str(result.standardProfileCode)},
            {"formatCode", str(result.formatCode)},
            {"formatLabel", str(result.formatLabel)},
            {"title", str(result.title)},
            {"nodes", nodes},
            {"note", ZarnJson::orNull(result.note)},
            {"diagnostics", diagnostics},
            {"validationStatus", str(result.validationStatus())}};
}

} // namespace

ordered_json probeAvaImport(const QStringList& words)
{
    if (words.size() != 1)
        throw ZarnError(QStringLiteral("Aufruf: ava import <Datei>."));
    QFile file(words.first());
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(words.first()));
    return importResultJson(AvaImportService::parse(file.readAll(), QFileInfo(words.first()).fileName()));
}

std::optional<ZarnRows> probeAvaImportRows(const ordered_json& json)
{
    if (!json.is_object() || !json.contains("nodes") || !json["nodes"].is_array())
        return std::nullopt;
    ZarnRows rows;
    for (const ordered_json& item : json["nodes"]) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Die Knoten des Importergebnisses müssen JSON-Objekte sein."));
        AvaImportNode node;
        node.node_type = ZarnJson::readText(item, "node_type");
        node.position_no = ZarnJson::readText(item, "position_no");
        node.short_text = ZarnJson::readText(item, "short_text");
        node.long_text = ZarnJson::readText(item, "long_text");
        node.quantity = ZarnJson::readOptNumber(item, "quantity");
        node.unit = ZarnJson::readText(item, "unit");
        node.calculation_unit_price = ZarnJson::readOptNumber(item, "calculation_unit_price");
        node.hierarchy_level = int(ZarnJson::readInt(item, "hierarchy_level"));
        node.position_kind = ZarnJson::readText(item, "position_kind", QStringLiteral("normal"));
        rows.append(node.toRow(QStringLiteral("import-%1").arg(rows.size())));
    }
    return rows;
}
