#pragma once

#include "core/standards/classification_view.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QAction;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;

// One trade of the catalogue list, as its row shows it.
struct ClassificationTradeRow {
    QString id;
    QString code;
    QString group;
    QString name;
    QString unit;
    QString measurement;
    QString standard; // the country's national systems

    bool operator==(const ClassificationTradeRow&) const = default;
};

class ZARN_APP_EXPORT ClassificationTradeModel : public ZarnListModel<ClassificationTradeRow> {
    Q_OBJECT
public:
    // The column of the national systems, shown only on a wide list.
    static constexpr int standardColumn = 5;

    explicit ClassificationTradeModel(QObject* parent = nullptr);
};

// The trades in the table's look. The selected trade's row is highlighted; a click (or moving
// there with the keyboard) picks a trade. Each row is the hit region "classification.trade.<id>".
class ZARN_APP_EXPORT ClassificationTradeTable : public ZarnTableView {
    Q_OBJECT
public:
    // From this row width the national systems have a column.
    static constexpr int standardMinWidth = 760;

    explicit ClassificationTradeTable(QWidget* parent = nullptr);

    ClassificationTradeModel* tradeModel() const { return m_model; }
    // The rows, with the selected trade's row highlighted (none when it is not listed).
    void showRows(std::vector<ClassificationTradeRow> rows, const std::optional<QString>& selectedId);

    // The row's rectangle in viewport coordinates; none for a key no listed row has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the row (scrolled into view first); false when there is none.
    bool press(const QString& key);

signals:
    void tradePicked(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void placeEmptyText();

    ClassificationTradeModel* m_model;
    QLabel* m_empty;
    bool m_syncing = false;
};

// The neutral trade catalogue by country and structure: the trade list with search and
// main-group filter, and the detail card of the chosen trade with its measurement rule, services
// and the classification systems it is referenced in. Read-only: nothing is loaded or stored.
class ZARN_APP_EXPORT ClassificationPage : public QWidget {
    Q_OBJECT
public:
    // From these widths the header shows the subtitle and the structure choice, the body puts
    // the detail card beside the list, and the catalogue card puts the group filter beside the
    // search.
    static constexpr int headerWideMin = 820;
    static constexpr int bodyWideMin = 1120;
    static constexpr int filterWideMin = 560;
    static constexpr int detailWidth = 330;
    static constexpr int detailHeight = 250;

    explicit ClassificationPage(QWidget* parent = nullptr);

    const ClassificationView& view() const { return m_view; }
    ClassificationTradeTable* table() const { return m_table; }

    // What a choice in the header or the catalogue card does (also for tests and the probe).
    void setCountry(ProjectCountry country);
    void setSystem(ClassificationSystem system);
    void setQuery(const QString& query);
    void setGroup(const QString& group);
    void selectTrade(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildCatalogCard();
    void rebuild();
    void rebuildDetail();
    QWidget* detailContent(const ClassificationDetail& detail);
    QWidget* detailEmpty();
    void fitHeader();
    void fitBody();
    void fitFilters();
    void restyle();

    ClassificationView m_view;
    // What the detail card shows, so a rebuild that changes nothing there keeps its scroll.
    std::optional<std::pair<QString, ProjectCountry>> m_detailShown;
    bool m_detailBuilt = false;

    QFrame* m_header = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_systemLabel = nullptr;
    QComboBox* m_system = nullptr;
    QLabel* m_countryLabel = nullptr;
    QComboBox* m_country = nullptr;

    QWidget* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr;
    QFrame* m_catalog = nullptr;
    QBoxLayout* m_filterLayout = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QComboBox* m_group = nullptr;
    ClassificationTradeTable* m_table = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_verifiedIcon = nullptr;
    QLabel* m_verified = nullptr;

    QFrame* m_detail = nullptr;
    QWidget* m_detailContent = nullptr;
};
