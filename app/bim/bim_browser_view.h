#pragma once

#include "bim/bim_page_state.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_table_view.h"

#include <QListView>
#include <QWidget>
#include <array>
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
    // The summary's storeys by GUID; the first of a GUID given twice, as the summary's lookup.
    QHash<QString, const IfcStoreyInfo*> m_storeys;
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

// One line of the storey pane at its position.
struct BimStoreyLine {
    int id = 0;
    BimStoreyRow row;
    bool operator==(const BimStoreyLine&) const = default;
};

using BimStoreyModel = ZarnListModel<BimStoreyLine>;

// The storey pane's rows, painted, so a model with thousands of storeys costs only the rows in
// view. Regions "bim.storey.all", "bim.storey.<guid>", "bim.storey." (without storey) and their
// link mark "….link".
class ZARN_APP_EXPORT BimStoreyList : public QListView {
    Q_OBJECT
public:
    explicit BimStoreyList(QWidget* parent = nullptr);

    // Unchanged rows keep their place and paint.
    void setRows(const std::vector<BimStoreyRow>& rows);
    void setSelected(const std::optional<QString>& guid);
    const BimStoreyModel& rows() const { return *m_model; }
    bool isSelected(const BimStoreyRow& row) const { return row.guid == m_selected; }
    int hoveredRow() const { return m_hoverRow; }

    // The region in viewport coordinates; none for a key no row has.
    std::optional<QRect> hitRect(const QString& key) const;
    // As a click on the row, scrolled into view first; false when there is none.
    bool press(const QString& key);
    // "Mit Projektstruktur verknüpft" over a link mark, else empty.
    QString toolTipAt(const QPoint& point) const;

    static QString keyOf(const BimStoreyRow& row);
    // The tile in the row's rectangle and the link mark in the tile.
    static QRect tileRect(const QRect& row);
    static QRect linkRect(const QRect& row, const BimStoreyRow& line);

signals:
    void storeyClicked(const std::optional<QString>& guid);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The row and whether the key names its link mark.
    std::optional<std::pair<int, bool>> parse(const QString& key) const;
    void setHover(int row);

    BimStoreyModel* m_model = nullptr;
    std::optional<QString> m_selected;
    int m_hoverRow = -1;
};

// The rooms of the property pane: number, name and area per line, painted, as high as all
// its lines; only the lines in view are drawn.
class ZARN_APP_EXPORT BimRoomList : public QWidget {
    Q_OBJECT
public:
    explicit BimRoomList(QWidget* parent = nullptr);

    // `spaces` point into `summary`, which is kept while they are shown.
    void setRooms(BimSummaryCache::Summary summary, std::vector<const IfcSpaceInfo*> spaces);
    int count() const { return int(m_spaces.size()); }
    // The cells of a line: number, name, area ("" without one).
    std::array<QString, 3> cells(int line) const;

    static constexpr int lineHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BimSummaryCache::Summary m_summary;
    std::vector<const IfcSpaceInfo*> m_spaces;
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
    BimStoreyList* storeys() const { return m_storeyList; }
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
    BimStoreyList* m_storeyList = nullptr;
    quint64 m_storeyRevision = 0;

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
