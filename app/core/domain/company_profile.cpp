/*
 * Reads and writes the user's firm as JSON, copies it with changes and builds the text lines shown
 * for it. One table of keys and member pointers drives both reading and writing, so the two cannot
 * drift apart, whereas copying names its fields by hand. The text lines share one helper that
 * skips blank parts.
 */
#include "core/domain/company_profile.h"

#include <QStringList>

namespace {

// The fields with their keys, in declaration order.
struct Field {
    const char* key;
    QString CompanyProfile::*member;
};

// The row order is the key order of the written JSON. A member without a row here is neither read
// nor written.
const Field fields[] = {
    {"name", &CompanyProfile::name},         {"street", &CompanyProfile::street},
    {"zipCity", &CompanyProfile::zipCity},   {"country", &CompanyProfile::country},
    {"phone", &CompanyProfile::phone},       {"email", &CompanyProfile::email},
    {"website", &CompanyProfile::website},   {"vatId", &CompanyProfile::vatId},
    {"logoPath", &CompanyProfile::logoPath}, {"userName", &CompanyProfile::userName},
    {"userRole", &CompanyProfile::userRole}, {"iban", &CompanyProfile::iban},
    {"bankName", &CompanyProfile::bankName},
};

// Trims each part and drops blank ones, so no separator is left dangling: " Anna " and "" with ",
// " give "Anna".
QString joinSet(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(separator);
}

void take(QString& field, const std::optional<QString>& value)
{
    // A present but empty text still replaces the field; that is how a field is cleared.
    if (value)
        field = *value;
}

} // namespace

CompanyProfile CompanyProfile::fromJson(const ordered_json& json)
{
    CompanyProfile profile;
    // Null, an array or any other non-object gives the empty profile instead of an error.
    if (!json.is_object())
        return profile;
    for (const Field& field : fields)
        profile.*field.member = ZarnJson::readText(json, field.key);
    return profile;
}

ordered_json CompanyProfile::toJson() const
{
    ordered_json json = ordered_json::object();
    for (const Field& field : fields)
        json[field.key] = ZarnJson::str(this->*field.member);
    return json;
}

CompanyProfile CompanyProfile::copyWith(const Changes& changes) const
{
    CompanyProfile copy = *this;
    take(copy.name, changes.name);
    take(copy.street, changes.street);
    take(copy.zipCity, changes.zipCity);
    take(copy.country, changes.country);
    take(copy.phone, changes.phone);
    take(copy.email, changes.email);
    take(copy.website, changes.website);
    take(copy.vatId, changes.vatId);
    take(copy.logoPath, changes.logoPath);
    take(copy.userName, changes.userName);
    take(copy.iban, changes.iban);
    take(copy.bankName, changes.bankName);
    return copy;
}

bool CompanyProfile::hasCompany() const
{
    return !name.trimmed().isEmpty();
}

QString CompanyProfile::signer() const
{
    return joinSet({userName, userRole}, QStringLiteral(", "));
}

QString CompanyProfile::footerLine() const
{
    // Place and country are joined first and so count as one part; when both are blank, that part
    // is empty and the outer join drops it.
    QStringList parts{name, street, joinSet({zipCity, country}, QStringLiteral(", ")), phone, email, website};
    // Checked before the prefix goes on, because "UID " with a blank number would no longer be
    // blank and would show up as a bare "UID".
    if (!vatId.trimmed().isEmpty())
        parts.append(QStringLiteral("UID ") + vatId);
    return joinSet(parts, QStringLiteral(" · "));
}
