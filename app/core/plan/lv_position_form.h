#pragma once

#include "core/plan/lv_position.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The working values of the LV position dialogs and how a choice changes them. Nothing changes
// a position before the dialog is confirmed.
struct LvPositionForm {
    enum class Mode { create, edit };

    Mode mode = Mode::create;
    QString number;
    QString title;
    QString unit = QStringLiteral("m²");
    std::optional<QString> tradeId;
    std::optional<QString> serviceDefinitionId;
    std::optional<QString> measurementRuleId = QStringLiteral("mr_area_m2");
    // Shown in the create dialog's information box.
    QString projectStandardSummary;

    static LvPositionForm forNew(const QString& projectStandardSummary);
    // An older position without a trade id is matched by its trade's name.
    static LvPositionForm forEdit(const LvPosition& position);

    // Id and label of each entry a drop-down offers.
    using Choice = std::pair<QString, QString>;
    // Every catalogue trade as its code and name.
    static QList<Choice> tradeChoices();
    // The services of the chosen trade.
    QList<Choice> serviceChoices() const;
    // The five catalogue rules as their name and unit.
    static QList<Choice> ruleChoices();

    void chooseTrade(const std::optional<QString>& id);
    void chooseService(const std::optional<QString>& id);
    // A rule outside the catalogue changes nothing.
    void chooseRule(const QString& id);

    // The position "Anlegen" makes; none while the trimmed title is empty.
    std::optional<LvPosition> newPosition(const QString& id) const;
    // "Speichern": the edited fields in place.
    void applyTo(LvPosition& position) const;

    bool operator==(const LvPositionForm&) const = default;

private:
    // The edit dialog drops a service that the chosen trade does not offer.
    void dropForeignService();
};
