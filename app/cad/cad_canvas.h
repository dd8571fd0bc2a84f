#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>

class CadViewerState;
class CadTiledPainter;

// The drawing's area: the scene fitted into the widget, painted from tiles that workers paint
// (the drawing painter's layers), the markups and the tool's overlay live on top.
class CadCanvas : public QWidget {
    Q_OBJECT
public:
    CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);
    ~CadCanvas() override;

    // Shows the state anew at the next paint.
    void invalidate();

    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    const CadTiledPainter& tiles() const { return *m_tiles; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    std::shared_ptr<CadViewerState> m_state;
    std::unique_ptr<CadTiledPainter> m_tiles;
    double m_scale = 1;
    QPointF m_offset;
    bool m_stale = true;
};
