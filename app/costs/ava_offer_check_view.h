#pragma once

#include "core/ava/offer_check_summary.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>
#include <optional>

class AvaPageState;
class CostControllingRepository;
class QButtonGroup;
class QVBoxLayout;
class ZarnTableView;

// The findings of one offer under the kind filter: position number, short text, kind label and
// message; a cell's text is made only when the view paints it.
class AvaOfferFindingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;

    explicit AvaOfferFindingsModel(QList<OfferFinding> findings, QObject* parent = nullptr);

    const QList<OfferFinding>& findings() const { return m_findings; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<OfferFinding> m_findings;
};

// One painted row of the summary table, keyed "offercheck.row.<id>": rank (or the warning icon
// of an incomplete offer), bidder, the totals, the difference, discount, net and the counts; the
// selected row on the accent tint with a 3-wide accent bar.
class AvaOfferCheckRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 36;

    explicit AvaOfferCheckRow(OfferCheckSummary::Row row, QWidget* parent = nullptr);

    const OfferCheckSummary::Row& row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    OfferCheckSummary::Row m_row;
};

// Stage 4's body for one tender: the explanatory line, then the skeleton while loading, the
// text for a tender without offers, or the summary table and the findings panel of the selected
// offer with its kind chips. Offers and items are read and checked in one database job; a
// reload or another tender makes a new view.
class AvaOfferCheckView : public QWidget {
    Q_OBJECT
public:
    AvaOfferCheckView(AvaPageState& state, const QString& tenderId, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const ZarnRows& offers() const { return m_offers; }
    const QHash<QString, OfferCheckResult>& results() const { return m_results; }
    const QList<OfferCheckSummary::Row>& summary() const { return m_summary; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    const std::optional<OfferFindingKind>& kindFilter() const { return m_kindFilter; }
    // Null while loading, without offers and while no finding is left.
    AvaOfferFindingsModel* findingsModel() const { return m_model; }
    ZarnTableView* findingsTable() const { return m_table; }

    void select(const QString& offerId);
    void setKindFilter(std::optional<OfferFindingKind> kind);

    // The columns of the summary table: heading, width (0: flexible), right-aligned.
    struct Column {
        QString heading;
        int width;
        bool right;
    };
    static const QList<Column>& columns();

    // What the view's database job gives: the tender's offers and the check of each.
    struct Loaded {
        ZarnRows offers;
        QHash<QString, OfferCheckResult> results;
    };
    // The job itself: the offers, every offer's items and OfferCheck::run over them.
    static Loaded loadAndCheck(CostControllingRepository& costs, const QString& tenderId);

private:
    void load(const QString& tenderId);
    void build();
    QWidget* summaryTable();
    QWidget* findingsPanel();

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ZarnRows m_offers;
    QHash<QString, OfferCheckResult> m_results;
    QList<OfferCheckSummary::Row> m_summary;
    std::optional<QString> m_selectedId;
    std::optional<OfferFindingKind> m_kindFilter;
    bool m_loading = true;
    AvaOfferFindingsModel* m_model = nullptr;
    ZarnTableView* m_table = nullptr;
};
