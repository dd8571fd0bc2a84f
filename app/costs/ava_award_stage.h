#pragma once

#include "core/data/zarn_row.h"

#include <QWidget>
#include <optional>

class AvaPageState;
class QVBoxLayout;

// Stage 6's body for one tender: the box of its award ("VG-… · <Bieter> · <Summe>", the reason
// when there is one, "vergeben") and the panel of its offers, the cheapest first, each with
// "Vergabe erteilen" or, for the awarded one, the disabled "Vergeben". Offers and award are read
// in one database job; a reload builds a new stage.
class AvaAwardStage : public QWidget {
    Q_OBJECT
public:
    AvaAwardStage(AvaPageState& state, const QString& tenderId, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const ZarnRows& offers() const { return m_offers; }
    const std::optional<ZarnRow>& award() const { return m_award; }

private:
    struct Loaded {
        ZarnRows offers;
        std::optional<ZarnRow> award;
    };
    void rebuild();
    QWidget* awardBox(const ZarnRow& award);
    QWidget* offerPanel();

    AvaPageState& m_state;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ZarnRows m_offers;
    std::optional<ZarnRow> m_award;
    bool m_loading = true;
};

// Stage 7's body for the whole project: "Verträge & Aufträge" with the badge of the contracts'
// count and sum, the line on separate cost states, the awards still without a contract with
// "Auftrag erstellen", and the panel of the project's contracts. Contracts, tenders and their
// awards are read in one database job; a reload builds a new stage.
class AvaContractsStage : public QWidget {
    Q_OBJECT
public:
    explicit AvaContractsStage(AvaPageState& state, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const ZarnRows& contracts() const { return m_contracts; }
    // The awards of the project's tenders in tender order, each with "tender_title".
    const ZarnRows& awards() const { return m_awards; }

private:
    struct Loaded {
        ZarnRows contracts;
        ZarnRows awards;
    };
    void rebuild();
    QWidget* openAward(const ZarnRow& award);
    QWidget* contractPanel();

    AvaPageState& m_state;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ZarnRows m_contracts;
    ZarnRows m_awards;
    bool m_loading = true;
};
