#pragma once

#include "bim/bim_page_state.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QWidget>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// One listed element: its position in the summary.
struct BimElementRow {
    int id = 0;
    bool operator==(const BimElementRow&) const = default;
};

enum class BimElementRole { selected };

// The filtered elements of a summary; the cells are read from the summary when painted.
class ZARN_APP_EXPORT BimElementModel : public ZarnListModel<BimElementRow, BimElementRole> {
public:
    explicit BimElementModel(QObject* parent = nullptr);

    // The list anew when the summary or the positions differ; otherwise only the selection mark.
    void show(const BimSummaryCache::Summary& summary, const std::vector<int>& positions, const QString& selectedGuid);
    const IfcElementInfo* element(int row) const;

protected:
    QVariant roleValue(const BimElementRow& row, BimElementRole role) const override;

private:
    static std::vector<Column> columnsOf(const BimElementModel* model);
    const IfcElementInfo& elementOf(const BimElementRow& row) const { return m_summary->elements.at(row.id); }

    BimSummaryCache::Summary m_summary;
    QString m_selectedGuid;
};

// The element list: rows 34 high keyed "bim.row.<i>", stripes on odd rows and the selected
// element on the soft accent colour.
class ZARN_APP_EXPORT BimElementTable : public ZarnTableView {
    Q_OBJECT
public:
    explicit BimElementTable(QWidget* parent = nullptr);

    BimElementModel& elements() { return *m_model; }
    // The row's rectangle in viewport coordinates; none for a key no row has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the row, scrolled into view first; false when there is none.
    bool press(const QString& key);

    static constexpr int rowHeight = 34;

signals:
    void elementClicked(int row);

private:
    std::optional<int> rowOf(const QString& key) const;

    BimElementModel* m_model;
};

// The model browser of the selected model: the storeys on the left, the elements with search and
// type chips in the middle, the properties of the chosen element on the right.
class ZARN_APP_EXPORT BimBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BimBrowserView(std::shared_ptr<BimPageState> state, QWidget* parent = nullptr);

    // The panes after a change of the state; parts whose content is unchanged stay as they are.
    void rebuild();
    void applyTheme();
    BimElementTable* table() const { return m_table; }
    // Narrower side panes, so the three fit beside the model list on a small screen.
    void setNarrow(bool narrow);

    static constexpr int storeyWidth = 210;
    static constexpr int propertyWidth = 290;
    static constexpr int narrowStoreyWidth = 150;
    static constexpr int narrowPropertyWidth = 210;
    static constexpr int chipHeight = 40;
    static constexpr int storedChips = 20;

private:
    QWidget* buildStoreyPane();
    QWidget* buildElementPane();
    QWidget* buildPropertyPane();
    void rebuildStoreys();
    void rebuildChips();
    void rebuildProperties();
    void rebuildStoredChips();

    std::shared_ptr<BimPageState> m_state;
    QWidget* m_storeyPane = nullptr;
    QLabel* m_storeyHeading = nullptr;
    QVBoxLayout* m_storeyRows = nullptr;
    QString m_storeyKey;

    QStackedWidget* m_elementPane = nullptr;
    QWidget* m_waiting = nullptr;
    QStackedWidget* m_waitingMessage = nullptr;
    QLabel* m_readingIcon = nullptr;
    QLabel* m_readingText = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_storedChipBox = nullptr;
    QString m_storedChipKey;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QString m_chipKey;
    QWidget* m_head = nullptr;
    QList<QLabel*> m_headLabels;
    QLabel* m_count = nullptr;
    QStackedWidget* m_listStack = nullptr;
    BimElementTable* m_table = nullptr;
    QLabel* m_noElements = nullptr;

    QScrollArea* m_propertyPane = nullptr;
    QVBoxLayout* m_propertyColumn = nullptr;
    QString m_propertyKey;
};
