#pragma once

#include "core/data/zarn_row.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class AvaPageState;
class AvaOfferItemsModel;
class QLabel;
class QVBoxLayout;
class ZarnTableView;

// One painted entry of the offer list: the bidder in bold, "Nachlass … · <Status>" under it and
// the net total in heavy type on the right; the entry in focus on the soft accent field.
class AvaOfferEntry : public QAbstractButton {
    Q_OBJECT
public:
    explicit AvaOfferEntry(const ZarnRow& offer, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const ZarnRow& offer() const { return m_offer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZarnRow m_offer;
};

// The offers stage's body for one tender (stage 3): the offer list 360 wide, the cheapest first,
// and the detail of the offer in focus with its items on a table. Its header buttons
// "Angebot einlesen" and "Angebot" go into the page's header row. Built anew on every reload.
class AvaOffersStage : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 360;

    AvaOffersStage(AvaPageState& state, const ZarnRows& tenders, const QString& tenderId, QWidget* parent = nullptr);

    // "Angebot einlesen" and "Angebot" for the header row.
    QWidget* headerButtons();

    bool loading() const { return m_loading; }
    const ZarnRows& offers() const { return m_offers; }
    // The offer in focus: the selected one, else the cheapest; none when the selected is not listed.
    const ZarnRow* focused() const;
    const ZarnRows& items() const { return m_items; }

private:
    void showOffers(ZarnRows offers);
    QWidget* offerList();
    QWidget* offerDetail(const ZarnRow& offer);

    AvaPageState& m_state;
    ZarnRows m_tenders;
    QString m_tenderId;
    QVBoxLayout* m_row = nullptr;
    ZarnRows m_offers;
    ZarnRows m_items;
    bool m_loading = true;
    AvaOfferItemsModel* m_model = nullptr;
};
