#pragma once

#include "core/theme/zarn_color.h"

#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVariantAnimation;

struct ZarnHeadOptions {
    std::optional<int> flex;
    bool right = false;
    std::optional<double> width;
};

struct ZarnNumberOptions {
    bool bold = false;
    std::optional<ZarnColor> color;
};

// The three cells every list page draws the same way.
class ZarnTable {
public:
    using HeadOptions = ZarnHeadOptions;
    using NumberOptions = ZarnNumberOptions;
    // Upper-cased heading label; the caller adds it to its row layout with `stretchOf` as stretch.
    static QLabel* head(const QString& label, const HeadOptions& options = {});
    // Stretch factor of a head cell: its flex, or 0 for a fixed or natural width.
    static int stretchOf(const HeadOptions& options) { return options.flex.value_or(0); }

    static QLabel* number(const QString& text, double width, const NumberOptions& options = {});

    // A 32 × 32 icon button; disabled without an action.
    static QToolButton* action(const QIcon& icon, std::function<void()> onPressed, const QString& tooltip);
};

// The bar width factor of body row `row`, column `column`.
double zarnSkeletonBarFactor(int row, int column);

// Draws the loading placeholder (painter code without widget state).
class ZarnSkeletonPainter {
public:
    static ZarnColor barColor(double pulse);
    static void paint(QPainter& p, const QRectF& rect, int rows, const std::vector<int>& flex, double pulse);
    static double height(int rows) { return 32.0 + 40.0 * rows; }
};

// The placeholder a list page shows while its rows load; pulses while it is shown.
class ZarnTableSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ZarnTableSkeleton(int rows = 8, std::vector<int> flex = {3, 4, 2, 1, 3}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    double pulse() const { return m_value; }
    bool pulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_rows;
    std::vector<int> m_flex;
    double m_value = 0.0;
    QVariantAnimation* m_pulse = nullptr;
};
