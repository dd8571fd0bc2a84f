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
