#pragma once

#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "zarn_tool.h"

#include <QFile>
#include <optional>

// Row maps and number options of the probe's rooms.

// A value of a row map as JSON: lists and maps nested, integers and reals apart.
inline ordered_json probeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        ordered_json list = ordered_json::array();
        for (const QVariant& item : value.toList())
            list.push_back(probeValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        ordered_json object = ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = probeValue(it.value());
        return object;
    }
    default:
        return ZarnJson::fromCell(value);
    }
}

inline ordered_json probeRows(const ZarnRows& rows)
{
    ordered_json list = ordered_json::array();
    for (const ZarnRow& row : rows)
        list.push_back(probeValue(QVariantMap(row)));
    return list;
}

inline double probeNumberOption(const ZarnToolArgs& args, const QString& name, std::optional<double> fallback = {})
{
    const std::optional<QString> text = args.option(name);
    if (!text) {
        if (fallback)
            return *fallback;
        throw ZarnError(QStringLiteral("Bitte mit --%1 eine Zahl angeben.").arg(name));
    }
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 muss eine Zahl sein: „%2“").arg(name, *text));
    return value;
}

// A JSON file given on the command line.
inline ordered_json probeJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(path));
    return ZarnJson::parse(file.readAll());
}
