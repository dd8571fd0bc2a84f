#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_decimal.h"

#include <QList>
#include <QString>
#include <optional>

// How a fee agreement is calculated, stored by name.
enum class FeeMethod { costSia, costPercent, time, lump };

struct FeeMethodLabel {
    static QString name(FeeMethod method);
    static QString label(FeeMethod method);
    // The segment of the agreement editor ("Zeitaufwand + km").
    static QString editorLabel(FeeMethod method);
    // "FeeMethod.costSia".
    static QString text(FeeMethod method);
    // The method of exactly that name; anything else is time.
    static FeeMethod parse(const QString& value);
};

// Money of the fee module is kept to cents: halves away from zero on the decimal value, so
// 0.5 h × 2.01 = 1.005 gives 1.01.
ZarnDecimal feeCents(const ZarnDecimal& amount);
double feeCents(double amount);
// Hours are kept to tenths the same way.
double feeTenths(double hours);

// The fields a phase copy may change; the others keep their values.
struct FeePhaseChanges {
    std::optional<double> share;
    std::optional<bool> selected;
    std::optional<double> hours;
    std::optional<double> amount;
};

// One service phase of an agreement with its share of the whole fee and its computed amount.
struct FeePhase {
    QString code;
    QString name;
    double share = 0;
    bool selected = true;
    double hours = 0;
    double amount = 0;

    // Code and name never change.
    FeePhase copyWith(const FeePhaseChanges& changes) const;

    // A number where a number belongs, or the read fails with a ZarnError.
    static FeePhase fromJson(const ordered_json& json);
    ordered_json toJson() const;
    static QList<FeePhase> listFromJson(const ordered_json& json);
    static ordered_json listToJson(const QList<FeePhase>& phases);
};

// The fields a parameter copy may change: all but p, which only the stored JSON sets.
struct FeeParameterChanges {
    std::optional<double> costBase;
    std::optional<double> z1;
    std::optional<double> z2;
    std::optional<double> n;
    std::optional<double> r;
    std::optional<double> i;
    std::optional<double> s;
    std::optional<double> u;
    std::optional<double> hourlyRate;
    std::optional<double> percent;
    std::optional<double> lumpSum;
    std::optional<double> expensesPercent;
    std::optional<double> kmRate;
    std::optional<double> discountPercent;
};

// The calculation inputs of an agreement.
struct FeeParameters {
    double costBase = 0;
    double z1 = 0.062;
    double z2 = 10.58;
    std::optional<double> p;
    double n = 1;
    double r = 1;
    double i = 1;
    double s = 1;
    double u = 1;
    double hourlyRate = 0;
    double percent = 0;
    double lumpSum = 0;
    double expensesPercent = 0;
    double kmRate = 0;
    double discountPercent = 0;

    // p stays as it is.
    FeeParameters copyWith(const FeeParameterChanges& changes) const;

    // Missing or null keys take the defaults above; a value of another kind fails the read.
    static FeeParameters fromJson(const ordered_json& json);
    // All fifteen keys in the order above, "p" null when none.
    ordered_json toJson() const;
};
