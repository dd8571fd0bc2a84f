/*
 * Maps a module index to the id of its help article through a fixed table.
 */
#include "core/help/help_context.h"

#include <array>

QString HelpContext::forModule(int moduleIndex)
{
    // By module index; null where a module has no article of its own (3: no module yet).
    static constexpr std::array<const char*, 22> articles{
        "erste-schritte",  "projekt-anlegen", "plaene-importieren", nullptr,           "aufgaben-rfi",
        "maengel",         "aufgaben-rfi",    "aufgaben-rfi",       "dokumente",       "aufmassregeln",
        "kalkulation",     "lv-gliederung",   "controlling",        "termine",         "modelle-bim",
        "bautagesbericht", "datensicherung",  "druck-plot",         "bautagesbericht", "firmen-gewerke",
        "schriftverkehr",  "honorar"};
    // The range is tested before the table is read, and the null entry last. Index 5 gives
    // "maengel"; 3 has a null entry and 22 lies past the end, so both give "erste-schritte".
    if (moduleIndex < 0 || moduleIndex >= int(articles.size()) || !articles[std::size_t(moduleIndex)])
        return QStringLiteral("erste-schritte");
    return QString::fromLatin1(articles[std::size_t(moduleIndex)]);
}
