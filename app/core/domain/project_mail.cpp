#include "core/domain/project_mail.h"

#include <iterator>

namespace {

const char* const categoryNames[] = {"allgemein", "bauherr",   "architekt", "fachplaner",
                                     "gewerke",   "behoerden", "intern"};

} // namespace

QString name(MailCategory category)
{
    return QString::fromLatin1(categoryNames[static_cast<int>(category)]);
}

std::optional<MailCategory> findMailCategory(const QString& name)
{
    for (int i = 0; i < static_cast<int>(std::size(categoryNames)); ++i) {
        if (name == QLatin1String(categoryNames[i]))
            return static_cast<MailCategory>(i);
    }
    return std::nullopt;
}

MailCategory parseMailCategory(const QString& name)
{
    return findMailCategory(name).value_or(MailCategory::allgemein);
}
