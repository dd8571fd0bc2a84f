/*
 * Converts a setting's JSON array text to a list of distinct ids and back, and adds an id by
 * parsing, checking and writing anew.
 */
#include "core/training/not_auto_shared.h"

#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace NotAutoShared {

QStringList ids(const QString& value)
{
    ordered_json parsed;
    try {
        parsed = ZarnJson::parse(value);
    } catch (const std::exception&) {
        throw ZarnError(ErrorLog::describe(std::current_exception()));
    }
    if (!parsed.is_array())
        throw ZarnError(QStringLiteral("Der Wert ist keine Liste."));
    QStringList ids;
    for (const ordered_json& entry : parsed) {
        // Compared as text: ["a", 7, "7"] gives a and 7, as the number and the string read the
        // same. value() then writes both as strings.
        const QString text =
            entry.is_string() ? QString::fromStdString(entry.get<std::string>()) : ZarnJson::writeString(entry);
        if (!ids.contains(text))
            ids.append(text);
    }
    return ids;
}

QString value(const QStringList& ids)
{
    ordered_json array = ordered_json::array();
    for (const QString& text : ids)
        array.push_back(text.toStdString());
    return ZarnJson::writeString(array);
}

std::optional<QString> withProjectId(const QString& value, const QString& id)
{
    QStringList known = ids(value);
    if (known.contains(id))
        return std::nullopt;
    known.append(id);
    // Qualified, because the parameter `value` hides the function of that name.
    return NotAutoShared::value(known);
}

} // namespace NotAutoShared
