#pragma once

#include <QIcon>
#include <QLayout>
#include <QList>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <QLabel>

// An icon on a rounded accentSoft tile, the icon in the accent colour.
class ZarnIconTile : public QWidget {
    Q_OBJECT
public:
    ZarnIconTile(const QIcon& icon, int tile, int iconSize, double radius, QWidget* parent = nullptr);
    static void paint(QPainter& p, const QRectF& rect, const QIcon& icon, int iconSize, double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    int m_iconSize;
    double m_radius;
};

// A one-line label on a field with rounded ends in the given fill; font and text colour come
// with the label.
class ZarnPill : public QLabel {
    Q_OBJECT
public:
    ZarnPill(const QString& text, const QColor& fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// The head of a module page: icon tile, title (and subtitle), actions at the end.
class ZarnPageHeader : public QWidget {
    Q_OBJECT
public:
    ZarnPageHeader(const QString& title, const QString& subtitle, const QIcon& icon,
                   const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

private:
    void restyle();
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};

// What a page or list shows without content, or for a function that is not there yet.
class ZarnEmptyState : public QWidget {
    Q_OBJECT
public:
    ZarnEmptyState(const QIcon& icon, const QString& title, const QString& message, const QList<QWidget*>& actions = {},
                   const QStringList& points = {}, const std::optional<QString>& tag = std::nullopt,
                   QWidget* parent = nullptr);

private:
    void restyle();
    QLabel* m_tag = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QList<QLabel*> m_points;
    QList<QLabel*> m_checks;
};

// Items placed left to right at their size hints, wrapping onto further lines when narrow,
// `spacing` apart; each line aligned left, centred or right. Its height follows from its width,
// and its narrowest width is that of its widest item.
class ZarnFlowLayout : public QLayout {
public:
    ZarnFlowLayout(int spacing, Qt::Alignment lineAlignment, QWidget* parent = nullptr);
    ~ZarnFlowLayout() override;

    // Where items of these sizes go within the width, and the height they take. The item at
    // `growing` (none when negative) takes what its line leaves free.
    static int place(const QList<QSize>& sizes, int width, int spacing, Qt::Alignment lineAlignment,
                     QList<QRect>* rects, int growing = -1);
    // The item that widens to fill its line, as a field before a row of fixed controls.
    void setGrowingItem(int index) { m_growing = index; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> sizes() const;
    QList<QLayoutItem*> m_items;
    int m_spacing;
    Qt::Alignment m_lineAlignment;
    int m_growing = -1;
};

// A row of controls that wraps onto further lines when narrow, with `spacing` between them.
class ZarnWrapRow : public QWidget {
    Q_OBJECT
public:
    ZarnWrapRow(const QList<QWidget*>& items, int spacing, bool centered, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_items;
    int m_spacing;
    bool m_centered;
};

class QToolButton;

// A flat button showing only an icon: `tip` is its tooltip and accessible name, `name` its object
// name for tests and the probe.
QToolButton* zarnIconButton(const QIcon& icon, int iconSize, const QString& tip, const QString& name,
                            QWidget* parent = nullptr);
