/*
 * Converts a drawing markup to and from a table row and maps its kind to a stored name and a
 * German label. toRow writes the points as a JSON array and the creation time in UTC; fromRow
 * reverses both and builds the object through the constructor, which fills in a missing time.
 * Reading is strict about the id and the points, where it throws, and lenient elsewhere, where it
 * falls back to defaults.
 */
#include "core/cad/cad_markup.h"

#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <nlohmann/json.hpp>

namespace CadMarkupKinds {

// These strings are what toRow stores and fromName compares with. Changing one would make existing
// rows of that kind read back as lines.
QString name(CadMarkupKind kind)
{
    switch (kind) {
    case CadMarkupKind::cloud:
        return QStringLiteral("cloud");
    case CadMarkupKind::arrow:
        return QStringLiteral("arrow");
    case CadMarkupKind::rect:
        return QStringLiteral("rect");
    case CadMarkupKind::line:
        return QStringLiteral("line");
    case CadMarkupKind::pen:
        return QStringLiteral("pen");
    case CadMarkupKind::text:
        return QStringLiteral("text");
    }
    return QStringLiteral("line");
}

// For display only; nothing here reads a label back, so its wording may change freely.
QString label(CadMarkupKind kind)
{
    switch (kind) {
    case CadMarkupKind::cloud:
        return QStringLiteral("Wolke");
    case CadMarkupKind::arrow:
        return QStringLiteral("Pfeil");
    case CadMarkupKind::rect:
        return QStringLiteral("Rechteck");
    case CadMarkupKind::line:
        return QStringLiteral("Linie");
    case CadMarkupKind::pen:
        return QStringLiteral("Freihand");
    case CadMarkupKind::text:
        return QStringLiteral("Text");
    }
    return QStringLiteral("Linie");
}

// An unknown or empty name becomes a line instead of an error. A new kind must also be in `all`,
// or it could be stored but not recognised again.
CadMarkupKind fromName(const QString& text)
{
    for (const CadMarkupKind kind : all)
        if (name(kind) == text)
            return kind;
    return CadMarkupKind::line;
}

} // namespace CadMarkupKinds

// The parameters hide the members of the same name, so the initialisers read the arguments.
// Without a creation time the markup gets the current local time.
CadMarkup::CadMarkup(QString id, QString projectId, QString fileKey, QString fileName, CadMarkupKind kind,
                     quint32 color, std::vector<double> points, QString text, QString author,
                     std::optional<ZarnDateTime> createdAt)
    : id(std::move(id)), projectId(std::move(projectId)), fileKey(std::move(fileKey)), fileName(std::move(fileName)),
      kind(kind), color(color), points(std::move(points)), text(std::move(text)), author(std::move(author)),
      createdAt(createdAt ? *createdAt : ZarnClock::nowLocal())
{
}

QString CadMarkup::newId()
{
    // Two markups of one microsecond would otherwise replace each other in the table.
    return ZarnIdFactory::stamped(QLatin1String("cadm-"));
}

// The id and creation time stay the same, so the copy stands for the same markup in another
// colour.
CadMarkup CadMarkup::copyWith(quint32 newColor) const
{
    CadMarkup copy = *this;
    copy.color = newColor;
    return copy;
}

// updated_at is the moment of this call, so two rows made from one unchanged markup can differ
// there. The colour is widened to 64 bits, which keeps values with a high alpha byte positive.
QVariantMap CadMarkup::toRow() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const double value : points)
        list.push_back(value);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("project_id"), projectId},
            {QStringLiteral("file_key"), fileKey},
            {QStringLiteral("file_name"), fileName},
            {QStringLiteral("kind"), CadMarkupKinds::name(kind)},
            {QStringLiteral("color"), qint64(color)},
            {QStringLiteral("points_json"), ZarnJson::writeString(list)},
            {QStringLiteral("text"), text},
            {QStringLiteral("author"), author},
            {QStringLiteral("created_at"), createdAt.toUtc().toIso8601()},
            {QStringLiteral("updated_at"), ZarnClock::nowUtcIso()}};
}

namespace {

// A missing column gives an invalid variant, which also counts as null, so missing and null both
// become an empty string.
QString cadMarkupText(const QVariantMap& row, const QString& column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? QString() : value.toString();
}

} // namespace

CadMarkup CadMarkup::fromRow(const QVariantMap& row)
{
    const QVariant idValue = row.value(QStringLiteral("id"));
    // The type is checked as well: a numeric id is refused, not converted to text.
    if (idValue.isNull() || idValue.typeId() != QMetaType::QString)
        throw ZarnError(QStringLiteral("Eine Markierung hat keine Id."));
    const QString id = idValue.toString();

    // The mask keeps the lower 32 bits: a stored -16776961 becomes 0xFF0000FF.
    const QVariant colorValue = row.value(QStringLiteral("color"));
    // ARGB with the alpha in the top byte: a stored negative 32-bit value is the same colour.
    const quint32 color = colorValue.isNull() ? defaultColor : quint32(colorValue.toLongLong() & 0xFFFFFFFFll);

    // A null column means no points, while text that is not a JSON array is an error.
    const QVariant pointsValue = row.value(QStringLiteral("points_json"));
    const QString pointsText = pointsValue.isNull() ? QStringLiteral("[]") : pointsValue.toString();
    const std::optional<nlohmann::ordered_json> parsed = ZarnJson::tryParse(pointsText.toUtf8());
    const auto unreadable = [&] {
        return ZarnError(
            QStringLiteral("Die Punkte der Markierung %1 sind keine Liste von Zahlen: %2").arg(id, pointsText));
    };
    if (!parsed || !parsed->is_array())
        throw unreadable();
    std::vector<double> points;
    points.reserve(parsed->size());
    for (const nlohmann::ordered_json& value : *parsed) {
        // One element that is not a number rejects the whole list; skipping it would shift the
        // coordinates after it.
        if (!value.is_number())
            throw unreadable();
        points.push_back(value.get<double>());
    }

    // Stays empty if the column is null or its text cannot be parsed; the constructor then uses
    // the current time.
    std::optional<ZarnDateTime> created;
    if (const QVariant createdValue = row.value(QStringLiteral("created_at")); !createdValue.isNull())
        if (const std::optional<ZarnDateTime> time = ZarnDateTime::parse(createdValue.toString()))
            created = time->toLocal();

    return CadMarkup(id, cadMarkupText(row, QStringLiteral("project_id")),
                     cadMarkupText(row, QStringLiteral("file_key")), cadMarkupText(row, QStringLiteral("file_name")),
                     CadMarkupKinds::fromName(cadMarkupText(row, QStringLiteral("kind"))), color, std::move(points),
                     cadMarkupText(row, QStringLiteral("text")), cadMarkupText(row, QStringLiteral("author")), created);
}
