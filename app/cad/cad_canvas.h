#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

class CadViewerState;
class CadTiledPainter;
enum class CadTool;

// The drawing's area: the scene through the state's view, painted from tiles that workers paint
// (the drawing painter's layers), the markups and the tool's overlay live on top. Mouse, wheel
// and keys go to the state's rules; a press and release within the drag distance is a click.
class CadCanvas : public QWidget {
    Q_OBJECT
public:
    // The measure card's distance from the canvas's left and bottom edges.
    static constexpr int cardInset = 12;

    CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);
    ~CadCanvas() override;

    // Paints the state anew.
    void invalidate();
    // The card over the canvas, kept at its lower left corner.
    void setMeasureCard(QWidget* card);
    // The card's texts changed: it is placed anew.
    void cardChanged();
    static Qt::CursorShape cursorFor(CadTool tool);

    double scale() const;
    QPointF offset() const;
    const CadTiledPainter& tiles() const { return *m_tiles; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void changed(unsigned flags);
    void placeCard();

    std::shared_ptr<CadViewerState> m_state;
    std::unique_ptr<CadTiledPainter> m_tiles;
    QPointer<QWidget> m_card;
    // The left button's press, until its release.
    bool m_pressed = false;
    bool m_dragging = false;
    // The release that ends a double click is no click of its own.
    bool m_afterDouble = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
};
