#pragma once

#include "core/dashboard/dashboard_rules.h"
#include "core/ui/zarn_tap_box.h"
#include "core/weather/weather_presentation.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLayout;

// The building blocks of the Today page and the weather details page.
namespace DashboardParts {

// A tint's colour now: the fixed ones, else the current theme's role.
QColor color(DashboardTint tint);
QColor rgb(QRgb value);
QColor withAlpha(QColor color, double alpha);

QLabel* label(const QString& text, double px, int weight, const QColor& ink, bool wrap = false);

// A frame painted with a fill, an optional border and a corner radius; optionally tappable.
using Box = ZarnTapBox;

// The card frame of the page: the title in upper case, the action text at the right (a label
// only), then the content. Card surface, border, radius 10, inner margin 16.
Box* card(const QString& title, QWidget* content, const QString& actionText = {},
          std::optional<QColor> border = std::nullopt);
// A symbol on a square tinted with its colour.
QWidget* symbolTile(const QString& symbol, const QColor& color, int side, int iconSize, double alpha, double radius);
QLabel* icon(const QString& symbol, int px, const QColor& color);
// A hint as a tinted box with its symbol, title and advice.
QWidget* hintBox(const WeatherHint& hint);
// A centred icon over a muted text.
QWidget* emptyState(const QString& symbol, const QString& text, const QColor& iconColor);

// Children placed in rows: `perRow` equally wide ones per line at least `wideFrom` pixels wide,
// else `narrowPerRow`; a fixed item height when `itemHeight` is above 0.
class Grid : public QWidget {
public:
    Grid(QList<QWidget*> items, int wideFrom, int perRow, int narrowPerRow, int spacing, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_items;
    int m_wideFrom, m_perRow, m_narrowPerRow, m_spacing;
};

} // namespace DashboardParts
