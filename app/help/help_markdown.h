#pragma once

#include "core/ui/app_export.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// The face of code spans: Consolas on Windows, DejaVu Sans Mono elsewhere.
ZARN_APP_EXPORT QString helpCodeFamily();

// An article body as a column of blocks. Links are not followed here: every clicked target goes
// to `onLink` as written.
class ZARN_APP_EXPORT HelpMarkdown : public QWidget {
    Q_OBJECT
public:
    HelpMarkdown(const QString& markdown, std::function<void(const QString&)> onLink, QWidget* parent = nullptr);

    void setMarkdown(const QString& markdown);
    // Text that the mouse can select and copy (the links stay links); off by default.
    void setSelectable(bool selectable);
    const QString& markdown() const { return m_markdown; }
    // The link targets of the last build, in document order.
    const QStringList& links() const { return m_links; }

    // The rich text of one block's inline spans at `px`.
    static QString spansHtml(const QString& text, double px);

private:
    void build();
    QLabel* textLabel(const QString& text, double px, int weight = 400);

    QString m_markdown;
    std::function<void(const QString&)> m_onLink;
    QStringList m_links;
    QVBoxLayout* m_column = nullptr;
    bool m_selectable = false;
};

// A picture of the manual, scaled to the article's width; a click opens the zoom view.
class ZARN_APP_EXPORT HelpImage : public QWidget {
    Q_OBJECT
public:
    HelpImage(const QString& path, const QString& caption, QWidget* parent = nullptr);

    bool loaded() const { return !m_pixmap.isNull(); }
    const QString& path() const { return m_path; }
    // Null when the picture could not be loaded (or its path is not allowed).
    static QPixmap load(const QString& path);
    // The zoom view over `over`'s window.
    QDialog* openZoom();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int pictureHeight(int width) const;

    QString m_path;
    QString m_caption;
    QPixmap m_pixmap;
    QLabel* m_missing = nullptr;
    QLabel* m_captionLabel = nullptr;
};

// The picture full size over the window: wheel zooms up to four times, dragging pans.
class ZARN_APP_EXPORT HelpImageZoom : public QDialog {
    Q_OBJECT
public:
    HelpImageZoom(const QString& path, const QString& caption, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QPointF pan() const { return m_pan; }
    void panBy(QPointF delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF pictureRect() const;
    void clampPan();

    QString m_path;
    QString m_caption;
    QPixmap m_pixmap;
    double m_zoom = 1.0;
    QPointF m_pan;
    std::optional<QPoint> m_dragFrom;
    QWidget* m_close = nullptr;
    QLabel* m_missing = nullptr;
};
