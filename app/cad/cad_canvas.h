#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

class CadViewerState;

// The drawing's area: the scene's line work fitted into the widget, on white or, with the dark
// background, on 0xFF1E2227. The picture is drawn once per size, scene change and background.
class CadCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 darkBackground = 0xFF1E2227;

    CadCanvas(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);

    // Draws the picture anew at the next paint.
    void invalidate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    std::shared_ptr<CadViewerState> m_state;
    QImage m_picture;
    bool m_stale = true;
};
