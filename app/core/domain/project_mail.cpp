/*
 * Two tables indexed by the enum's numeric value turn a mail category into its stored name or its
 * folder name, and scans over the same tables turn text back into a category. Text that matches no
 * entry falls back to allgemein, except in findMailCategory, which reports it as nothing.
 */
#include "core/domain/project_mail.h"

#include <iterator>

namespace {

const char* const categoryNames[] = {"allgemein", "bauherr",   "architekt", "fachplaner",
                                     "gewerke",   "behoerden", "intern"};
// Keep this in enum order. Each entry needs two digits and a space in front, because
// mailCategoryFromFolder cuts off exactly three characters.
const char* const folderNames[] = {"01 Allgemein", "02 Bauherr",  "03 Architekt", "04 Fachplaner",
                                   "05 Gewerke",   "06 Behörden", "07 Intern"};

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

QList<MailCategory> mailCategories()
{
    QList<MailCategory> all;
    for (int i = 0; i < static_cast<int>(std::size(categoryNames)); ++i)
        all.push_back(static_cast<MailCategory>(i));
    return all;
}

QString mailFolderName(MailCategory category)
{
    // UTF-8 here, unlike the plain ASCII names above, because of the "ö" in "06 Behörden".
    return QString::fromUtf8(folderNames[static_cast<int>(category)]);
}

MailCategory mailCategoryFromFolder(const QString& path)
{
    // "05 Gewerke/Elektro" gives "05 gewerke"; a path with a leading slash gives an empty first
    // part.
    const QString first = path.section(QLatin1Char('/'), 0, 0).trimmed().toLower();
    if (first.isEmpty())
        return MailCategory::allgemein;
    for (const MailCategory category : mailCategories()) {
        const QString folder = mailFolderName(category).toLower();
        // "05 Gewerke" also answers to "Gewerke".
        if (first == folder || first == folder.mid(3))
            return category;
    }
    return MailCategory::allgemein;
}
