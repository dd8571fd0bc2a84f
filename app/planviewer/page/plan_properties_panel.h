#pragma once

#include "core/plan/plan_measurement.h"
#include "planviewer/controls/plan_card_host.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class CoreLinksPanel;
class PlanViewerSession;
class QLabel;
class QScrollArea;
struct QuantityTool;

// The right panel's content: the head bar "INSPEKTOR" over a scrolling body with the card of the
// selection, or the empty state. A card is built again only when the selection or what it shows
// of its record differs, never while one of its sliders is held, and a slider's own write keeps
// the card it sits in.
class PlanPropertiesPanel : public QWidget, public PlanCardHost {
    Q_OBJECT
public:
    using AreaExtras = std::function<QWidget*(const AreaMeasurement& area, QWidget* parent)>;

    // The cards in the order that decides between several selections.
    enum class Card { none, projectObject, opening, room, markup, measurement, empty };

    static constexpr int headHeight = 38;

    explicit PlanPropertiesPanel(PlanViewerSession& session, AreaExtras areaExtras = {}, QWidget* parent = nullptr);

    // What the cards read and follow; each acts through its feature's controller, handed in.
    PlanViewerModel model() const override;
    // The "Linie"/"Füllung" choice of the colour sections, as long as the panel is there.
    std::function<void(bool fill)> fillChooser() override;
    // The project's acceptance section of a defect, task or RFI; nullptr without one.
    QWidget* acceptanceSection(const QString& objectId, QWidget* parent) const override;
    // The body for the current selection; nullptr while the panel is hidden.
    QWidget* content() const { return m_content; }
    Card card() const { return m_card; }
    // Follows the session; the host calls it when the panel is shown again.
    void follow();

    // For the cards. A write whose control shows the new value itself (a slider) keeps the card.
    void quietly(const std::function<void()>& edit) override;
    // The links card of an item, the same one across rebuilds of the inspector for that item, so
    // it loads again only for another item.
    CoreLinksPanel* linksPanel(const QString& itemId, bool isRoom, QWidget* parent) override;
    // The page's "AUSSPARUNG & VOLUMEN" block of an area; nullptr without one.
    QWidget* areaExtras(const AreaMeasurement& area, QWidget* parent) const override;
    QObject& lifetime() override { return *this; }

private:
    Card chooseCard();
    QString selectionKey(Card card);
    QString shownRecordId(Card card) const;
    bool sliderHeld() const;
    void restyle();
    QWidget* buildContent(Card card, QWidget* parent);
    QWidget* emptyState(QWidget* parent) const;
    QWidget* activeToolCard(const QuantityTool& tool, QWidget* parent) const;

    PlanViewerSession& m_session;
    AreaExtras m_areaExtras;
    QWidget* m_head = nullptr;
    QLabel* m_headIcon = nullptr;
    QLabel* m_headTitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QString m_contentKey;
    Card m_card = Card::none;
    QString m_shownId;
    bool m_quiet = false;
    bool m_stale = false;
    QPointer<CoreLinksPanel> m_links;
    bool m_linksTaken = false;
};
