#pragma once

#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Money of several currencies, added per currency and never across them, each sum shown with its
// own code: "1.076,00 CHF + 500,00 EUR". The currencies keep the order in which they first came.
class MoneySums {
public:
    void add(const QString& currency, double amount)
    {
        for (auto& [code, sum] : m_sums) {
            if (code == currency) {
                sum += ZarnDecimal(amount);
                return;
            }
        }
        m_sums.append({currency, ZarnDecimal(amount)});
    }

    // Each currency's sum and code, in the order they came.
    QList<std::pair<QString, double>> sums() const
    {
        QList<std::pair<QString, double>> out;
        for (const auto& [code, sum] : m_sums)
            out.append({code, sum.toDouble()});
        return out;
    }

    // The sums joined by " + "; without any, zero in the fallback currency (the process-wide one
    // when it is null).
    QString text(const QString& fallbackCurrency = QString()) const
    {
        if (m_sums.isEmpty())
            return ZarnFormat::money(0.0, fallbackCurrency);
        QStringList parts;
        for (const auto& [code, sum] : m_sums)
            parts.append(ZarnFormat::money(sum.toDouble(), code));
        return parts.join(QStringLiteral(" + "));
    }

private:
    QList<std::pair<QString, ZarnDecimal>> m_sums;
};
