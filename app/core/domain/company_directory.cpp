/*
 * Turns project company roles into stored names and German labels and back through one table, and
 * makes edited copies of a firm. A role looks up its row for either text, and a stored name is
 * matched against the same rows, so both directions agree. When nothing matches, both lookups end
 * at contractor.
 */
#include "core/domain/company_directory.h"

#include <iterator>

namespace {

struct RoleEntry {
    ProjectCompanyRole role;
    const char* name;
    const char* label;
};

// The first row doubles as the fallback of entryOf, so contractor must stay on top. Changing a
// name makes records already stored under the old one read as contractor.
const RoleEntry roles[] = {
    {ProjectCompanyRole::contractor, "contractor", "Ausführende Firma"},
    {ProjectCompanyRole::planner, "planner", "Planer"},
    {ProjectCompanyRole::client, "client", "Bauherr"},
    {ProjectCompanyRole::authority, "authority", "Behörde"},
    {ProjectCompanyRole::supplier, "supplier", "Lieferant"},
    {ProjectCompanyRole::other, "other", "Sonstige"},
    {ProjectCompanyRole::bidder, "bidder", "Bieter"},
};

const RoleEntry& entryOf(ProjectCompanyRole role)
{
    for (const RoleEntry& entry : roles) {
        if (entry.role == role)
            return entry;
    }
    return roles[0];
}

} // namespace

QString name(ProjectCompanyRole role)
{
    return QString::fromLatin1(entryOf(role).name);
}

QString label(ProjectCompanyRole role)
{
    return QString::fromUtf8(entryOf(role).label);
}

ProjectCompanyRole parseProjectCompanyRole(const QString& name)
{
    // The match is exact and case-sensitive: "Planner" finds no row and gives contractor.
    for (const RoleEntry& entry : roles) {
        if (name == QLatin1String(entry.name))
            return entry.role;
    }
    return ProjectCompanyRole::contractor;
}

Company Company::copyWith(const std::optional<QString>& name, const std::optional<QString>& shortName,
                          const std::optional<QString>& email, const std::optional<QString>& phone,
                          const std::optional<QString>& address, const std::optional<QString>& countryCode,
                          const std::optional<QString>& notes) const
{
    Company copy = *this;
    // A given empty text clears the field, while an absent one keeps it. The parameters hide the
    // members of the same name, hence this->.
    copy.name = name.value_or(this->name);
    copy.shortName = shortName.value_or(this->shortName);
    copy.email = email.value_or(this->email);
    copy.phone = phone.value_or(this->phone);
    copy.address = address.value_or(this->address);
    copy.countryCode = countryCode.value_or(this->countryCode);
    copy.notes = notes.value_or(this->notes);
    return copy;
}
