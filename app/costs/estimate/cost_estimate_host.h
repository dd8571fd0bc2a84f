#pragma once

#include "core/estimate/cost_catalog.h"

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
    virtual void chooseFile(const QString& title, const QStringList& extensions,
                            std::function<void(std::optional<QString>)> chosen) = 0;
};
