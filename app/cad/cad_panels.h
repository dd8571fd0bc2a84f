#pragma once

#include "core/cad/cad_viewer_state.h"
#include "core/ui/zarn_list_model.h"

#include <QListView>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

class CadMarkupRowModel : public ZarnListModel<CadMarkupRow> {
    Q_OBJECT
public:
    explicit CadMarkupRowModel(QObject* parent = nullptr);
};

class CadLayerRowModel : public ZarnListModel<CadLayerRow> {
    Q_OBJECT
public:
    explicit CadLayerRowModel(QObject* parent = nullptr);
};

// A painted list whose named row parts take the clicks: a press and release on the same key.
class CadKeyedListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    // Acts as a click on the named part; false when no row has it.
    virtual bool press(const QString& key) = 0;

protected:
    // The part's key under a viewport point, empty for none.
    virtual QString keyAt(const QPoint& pos) const = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_pressedKey;
};

// The markups as painted rows: "cad.markup.<row>" (the row, zooms to it) and
// "cad.markup.<row>.delete" (the bin).
class CadMarkupListView : public CadKeyedListView {
    Q_OBJECT
public:
    // Room for two title lines and the author line: one height for all rows keeps 2,000 fast.
    static constexpr int rowHeight = 64;
    static constexpr int iconSize = 18;

    explicit CadMarkupListView(QWidget* parent = nullptr);
    CadMarkupRowModel* listModel() const { return m_model; }
    void setRows(std::vector<CadMarkupRow> rows);

    std::optional<QRect> hitRect(const QString& key) const;
    bool press(const QString& key) override;
    static QRect deleteRect(const QRect& row);

signals:
    void rowPressed(int row);
    void deletePressed(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    QString keyAt(const QPoint& pos) const override;

private:
    CadMarkupRowModel* m_model = nullptr;
};

// The used layers as painted rows of 32 px, "cad.layer.<name>"; a click toggles the layer.
class CadLayerListView : public CadKeyedListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 32;

    explicit CadLayerListView(QWidget* parent = nullptr);
    CadLayerRowModel* listModel() const { return m_model; }
    void setRows(std::vector<CadLayerRow> rows, bool dark);

    std::optional<QRect> hitRect(const QString& key) const;
    bool press(const QString& key) override;
    bool dark() const { return m_dark; }

signals:
    void layerPressed(int index);

protected:
    QString keyAt(const QPoint& pos) const override;

private:
    CadLayerRowModel* m_model = nullptr;
    bool m_dark = false;
};

// The picker's names, one dense row each, "cad.layer.pick.<name>"; the current name selected.
class CadLayerPickView : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;

    CadLayerPickView(const QStringList& names, const QString& current, QWidget* parent = nullptr);
    const QStringList& names() const { return m_names; }
    const QString& current() const { return m_current; }

    std::optional<QRect> hitRect(const QString& key) const;
    bool press(const QString& key);

signals:
    void picked(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int rowOf(const QString& key) const;

    QStringList m_names;
    QString m_current;
    int m_pressedRow = -1;
};

// The markups panel (280 px): "MARKIERUNGEN (n)", the empty text or the rows, newest first.
class CadMarkupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 280;

    explicit CadMarkupPanel(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);
    CadMarkupListView* list() const { return m_list; }

private:
    void changed(unsigned flags);
    void refresh();

    std::shared_ptr<CadViewerState> m_state;
    QLabel* m_header = nullptr;
    QLabel* m_empty = nullptr;
    CadMarkupListView* m_list = nullptr;
};

// The layer panel (260 px): "LAYER (n)" of the used layers, "Alle" and "Keine" on the shown ones,
// the filter and the rows.
class CadLayerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 260;

    explicit CadLayerPanel(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);
    CadLayerListView* list() const { return m_list; }
    QLineEdit* filter() const { return m_filter; }

private:
    void changed(unsigned flags);
    void refresh();

    std::shared_ptr<CadViewerState> m_state;
    QLabel* m_header = nullptr;
    QLineEdit* m_filter = nullptr;
    CadLayerListView* m_list = nullptr;
};
