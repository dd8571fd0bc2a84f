#include "core/plans/plan_file_name.h"

#include <QRegularExpression>

QString PlanFileName::normalizeName(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s._\\-/]+"));
    QString key = text.toLower();
    key.remove(separators);
    // The order matters: "kellergeschoss" must go before "keller".
    static const std::pair<const char*, const char*> words[] = {
        {"erdgeschoss", "eg"},  {"untergeschoss", "ug"}, {"kellergeschoss", "ug"}, {"keller", "ug"},
        {"dachgeschoss", "dg"}, {"obergeschoss", "og"},  {"gebäude", "haus"},      {"gebaeude", "haus"},
    };
    for (const auto& [from, to] : words)
        key.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    if (key == QLatin1String("og"))
        key = QStringLiteral("1og");
    return key;
}

std::optional<QString> PlanFileName::levelForCode(const QString& code)
{
    static const std::pair<const char*, const char*> table[] = {
        {"U3", "3.UG"}, {"U2", "2.UG"}, {"U1", "UG"},   {"UG", "UG"},   {"KG", "UG"}, {"E0", "EG"}, {"EG", "EG"},
        {"O1", "1.OG"}, {"O2", "2.OG"}, {"O3", "3.OG"}, {"O4", "4.OG"}, {"DA", "DG"}, {"DG", "DG"},
    };
    const QString key = code.trimmed().toUpper();
    for (const auto& [from, label] : table) {
        if (key == QLatin1String(from))
            return QString::fromLatin1(label);
    }
    return std::nullopt;
}
