#pragma once

#include "core/fees/fee_parameters.h"

#include <QList>
#include <QMap>
#include <QString>

// What one calculation gives: the phases with their hours and amounts and the offer's totals.
struct FeeResult {
    // Input phase k as phase k, with hours and amount as calculated.
    QList<FeePhase> phases;
    // To a tenth; 0 for the percentage and lump methods.
    double hours = 0;
    // To the cent; a lump without selected phases is the lump sum itself.
    double fee = 0;
    double discount = 0;
    double expenses = 0;
    // The basic factor of the SIA method, 0 for every other method.
    double p = 0;

    // fee − discount + expenses, to the cent: the net amount of the offer.
    double net() const;
};

// Phase code to cumulative progress in percent.
using FeeProgress = QMap<QString, double>;

// The fee of an agreement by its method. Pure and synchronous: no state, no failure.
struct FeeCalculator {
    static FeeResult calculate(FeeMethod method, const FeeParameters& parameters, const QList<FeePhase>& phases);

    // The VAT rate a new agreement proposes for the client's country, in percent.
    static double vatFor(const QString& country);

    // The seven phases of the SIA 102 table, all selected.
    static const QList<FeePhase>& siaPhases();
    // A list of its own of the seven phases with only 52 and 53 selected: the site-management preset.
    static QList<FeePhase> siaSiteManagement();

    // The net fee earned at that progress: each selected phase's amount × its progress (0 to 100),
    // less the discount, plus the expenses, rounded to cents once at the end.
    static ZarnDecimal earned(const QList<FeePhase>& phases, const FeeProgress& progress,
                              const FeeParameters& parameters);
};
