#pragma once

#include "core/data/zarn_row.h"
#include "core/estimate/cost_estimate_repository.h"

#include <QMap>

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The fields of the dialog "Neue Kostenermittlung".
struct CostEstimateDraft {
    QString title;
    QString stage = QStringLiteral("Kostenschätzung");
    CostSystem system = CostSystem::din276;
    QString bgf; // number text, may be empty
};

// One transfer of the current estimate into the project budget, as its dialog holds it.
struct CostBudgetTransfer {
    bool withRisk = true;
    bool replace = true;
    QList<BudgetMapItem> mapping;
    ZarnRows targets;
    bool approved = false;
    // Line code to the chosen zarn_id.
    QMap<QString, QString> choices;
    QString reason;

    std::optional<QString> positionOf(const BudgetMapItem& item) const;
    // Listed lines without a position.
    int unassigned() const;
    double sum() const;
    // At least one line listed, every line assigned and, with an approved budget, a reason given.
    bool canApply() const;
    // The amounts added up per position.
    QMap<QString, double> amounts() const;
};

// What the estimate panel asks of the screen around it: the new-estimate dialog, the delete
// question, snack messages and opened files. The panel's widgets answer with dialogs; a test or
// the probe answers by script, so every flow runs without a window.
class CostEstimateHost {
public:
    virtual ~CostEstimateHost() = default;

    virtual void snack(const QString& text) = 0;
    // The dialog with the defaults; the fields on "Anlegen", none on "Abbrechen".
    virtual void askNewEstimate(const CostEstimateDraft& defaults,
                                std::function<void(std::optional<CostEstimateDraft>)> answer) = 0;
    // "Kostenermittlung löschen?" with the text; true on "Löschen".
    virtual void confirmDelete(const QString& text, std::function<void(bool confirmed)> answer) = 0;
    virtual void openFile(const QString& path) = 0;
    // "Neue Zeile · <System>": the typed or tapped code, none on "Abbrechen".
    virtual void askLineCode(CostSystem system, const QString& prefill,
                             std::function<void(std::optional<QString>)> answer) = 0;
    // A file of one of the extensions (without dot) under the title; none when nothing is chosen.
    // "Als Budget ins Controlling" with the prepared transfer; `apply` on "Budget übernehmen".
    virtual void showBudgetTransfer(const CostBudgetTransfer& transfer,
                                    std::function<void(const CostBudgetTransfer&)> apply) = 0;
    virtual void chooseFile(const QString& title, const QStringList& extensions,
                            std::function<void(std::optional<QString>)> chosen) = 0;
};
