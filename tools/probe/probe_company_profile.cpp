// The own company profile: load, save a JSON profile, copy a logo into the data folder.
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// Puts the values the profile works out itself beside its plain JSON, so load and save answer in
// the same form.
ordered_json withDerived(const CompanyProfile& profile)
{
    return {{"profile", profile.toJson()},
            {"hasCompany", profile.hasCompany()},
            {"signer", str(profile.signer())},
            {"footerLine", str(profile.footerLine())}};
}

// The first positional word picks the action; save and logo need a second one.
ordered_json companyProfile(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments);
    const QString command = args.positional(0, QStringLiteral("<load|save|logo>"));
    CompanyProfileRepository repository;
    if (command == QLatin1String("load"))
        return withDerived(repository.load());
    if (command == QLatin1String("save")) {
        // Text that does not parse and valid JSON of another kind, such as [1], end in the same
        // error, before anything is saved.
        const std::optional<ordered_json> json =
            ZarnJson::tryParse(args.positional(1, QStringLiteral("<json>")).toUtf8());
        if (!json || !json->is_object())
            throw ZarnError(QStringLiteral("Das Profil muss ein JSON-Objekt sein."));
        const CompanyProfile profile = CompanyProfile::fromJson(*json);
        repository.save(profile);
        // Answers from the profile just parsed, without reading it back; a following load shows
        // what was stored.
        return withDerived(profile);
    }
    // Gives back the path that storeLogo returns. No profile is saved here, so entering the path
    // there takes a separate save.
    if (command == QLatin1String("logo"))
        return {{"logoPath", str(repository.storeLogo(args.positional(1, QStringLiteral("<file>"))))}};
    throw ZarnError(QStringLiteral("Unbekannter Befehl: profile %1").arg(command));
}

} // namespace

QList<ZarnToolCommand> probeCompanyProfileCommands()
{
    return {
        {QStringLiteral("profile"), QStringLiteral("profile load | save <json> | logo <file>"),
         QStringLiteral("the own company profile and its logo"), companyProfile},
    };
}
