#pragma once

#include "core/plan/plan_enums.h"
#include "planviewer/controls/sample_painters.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPixmap>
#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSlider;

// Shows one sample painter; a new painter repaints only when it draws differently.
class PlanSampleView : public QWidget {
public:
    PlanSampleView(std::unique_ptr<PlanSamplePainter> painter, const QSize& size, QWidget* parent = nullptr);
    void setPainter(std::unique_ptr<PlanSamplePainter> painter);
    const PlanSamplePainter& painter() const { return *m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<PlanSamplePainter> m_painter;
};

// A round colour swatch; marked ones have a thicker border, in the text colour unless given one.
class PlanColorSwatch : public QAbstractButton {
public:
    PlanColorSwatch(qint64 colorValue, int diameter, bool marked, QWidget* parent = nullptr);
    void setColorValue(qint64 colorValue);
    void setMarkColor(const QColor& color);
    qint64 colorValue() const { return m_colorValue; }
    bool marked() const { return m_marked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_colorValue;
    int m_diameter;
    bool m_marked;
    QColor m_markColor;
};

// A compact control of the settings bar: its label (none when empty) and the present value; a
// click opens its menu below it. A pick is reported and the control shows whatever value it is
// given next.
class PlanStylePicker : public QFrame {
public:
    QMenu* menu() const { return m_menu; }
    // Fills the menu from the present value and opens it under the control.
    void openMenu();
    QString label() const;

protected:
    PlanStylePicker(const QString& label, const QString& toolTip, QWidget* parent);
    void addValueWidget(QWidget* widget);
    virtual void fillMenu(QMenu& menu) = 0;
    // A choosable entry: check mark (or highlight), the leading sample and the label. The action
    // carries the label as its text and the value in its data.
    static QAction* addEntry(QMenu& menu, QWidget* leading, const QString& label, int value, bool current,
                             std::function<void()> chosen);

    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme();

    QLabel* m_label = nullptr;
    QHBoxLayout* m_row = nullptr;
    QMenu* m_menu = nullptr;
};

// "Farbe" and "Füllfarbe": the palette, 60 swatches ten a row.
class PlanColorPicker : public PlanStylePicker {
public:
    PlanColorPicker(const QString& label, qint64 value, std::function<void(qint64)> picked, QWidget* parent = nullptr);
    void setValue(qint64 value);
    qint64 value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    qint64 m_value;
    std::function<void(qint64)> m_picked;
    PlanColorSwatch* m_swatch = nullptr;
};

// "Linie": the 15 line styles.
class PlanLineStylePicker : public PlanStylePicker {
public:
    PlanLineStylePicker(MeasurementLineStyle value, std::function<void(MeasurementLineStyle)> picked,
                        QWidget* parent = nullptr);
    void setValue(MeasurementLineStyle value);
    MeasurementLineStyle value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    MeasurementLineStyle m_value;
    std::function<void(MeasurementLineStyle)> m_picked;
    PlanSampleView* m_sample = nullptr;
};

// "Füllung": the 30 fill patterns in the present fill colour.
class PlanFillPatternPicker : public PlanStylePicker {
public:
    PlanFillPatternPicker(AreaFillPattern value, qint64 fillColorValue, std::function<void(AreaFillPattern)> picked,
                          QWidget* parent = nullptr);
    void setValue(AreaFillPattern value, qint64 fillColorValue);
    AreaFillPattern value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    AreaFillPattern m_value;
    qint64 m_fillColorValue;
    std::function<void(AreaFillPattern)> m_picked;
    PlanSampleView* m_sample = nullptr;
};

// An opacity as a percentage; its popup reports every slider move and quick value at once and
// stays open until dismissed.
class PlanOpacityPicker : public PlanStylePicker {
public:
    PlanOpacityPicker(const QString& label, std::function<void(double)> picked, double value,
                      QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    QString shownText() const;

protected:
    void fillMenu(QMenu& menu) override;

private:
    void showInPopup(double value);
    void report(double value);

    double m_value;
    std::function<void(double)> m_picked;
    QLabel* m_text = nullptr;
    // The open popup's parts, valid while it is filled.
    QLabel* m_popupValue = nullptr;
    QSlider* m_slider = nullptr;
    QList<QAbstractButton*> m_quick;
};

// "Start" and "Ende": the 12 line end symbols, previewed at the start for "Start".
class PlanEndpointSymbolPicker : public PlanStylePicker {
public:
    PlanEndpointSymbolPicker(const QString& label, std::function<void(EndpointSymbol)> picked, EndpointSymbol current,
                             QWidget* parent = nullptr);
    void setValue(EndpointSymbol value);
    EndpointSymbol value() const { return m_value; }
    bool atStart() const { return m_atStart; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    EndpointSymbol m_value;
    bool m_atStart;
    std::function<void(EndpointSymbol)> m_picked;
    PlanSampleView* m_sample = nullptr;
};

// "Symbol": the 7 count symbols.
class PlanCountSymbolPicker : public PlanStylePicker {
public:
    PlanCountSymbolPicker(CountSymbol value, std::function<void(CountSymbol)> picked, QWidget* parent = nullptr);
    void setValue(CountSymbol value);
    CountSymbol value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    void showValue();

    CountSymbol m_value;
    std::function<void(CountSymbol)> m_picked;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

namespace PlanStylePreviews {

// A box of the width (92 by default) and height 18 with the line style's sample.
QWidget* lineStylePreview(MeasurementLineStyle style, int width = 92, QWidget* parent = nullptr);
// The count symbol's icon in the colour, px square.
QPixmap countSymbolIcon(CountSymbol symbol, const QColor& color, int px);

} // namespace PlanStylePreviews
