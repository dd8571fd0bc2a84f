#pragma once

#include "core/plan/plan_enums.h"
#include "planviewer/controls/style_picker_widget.h"

#include <QString>
#include <QWidget>
#include <functional>

#include "core/ui/zarn_blocks.h"

class QLabel;
class QObject;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The controls the inspector's cards share: headings, the palette, the "Linie"/"Füllung" choice,
// sliders and the three style popups. Each reports a choice and changes nothing itself.
namespace PropertiesStyle {

// A small heading in capitals above a group of controls.
QLabel* heading(const QString& text, QWidget* parent);

// The 60 palette colours as round swatches 22 across, `spacing` apart, in as many rows as the
// width needs; the swatch equal to `edited` carries a ring in `mark`. Named
// "pv.inspector.swatch.<1…60>".
QWidget* palette(qint64 edited, int spacing, const QColor& mark, std::function<void(qint64)> picked, QWidget* parent);

// "FARBE · 60" with the palette and, for a record with a fill (shape markups, areas), the chips
// "Linie" and "Füllung" above it and "FLÄCHENMUSTER" with its popup below. The palette edits the
// fill colour while the record has one and editsFill (the page's "Füllung" choice) is set.
struct ColorSection {
    bool withFill = false;
    bool editsFill = false;
    // A chip tapped: "Füllung" (true) or "Linie".
    std::function<void(bool fill)> chooseFill;
    qint64 lineColor = 0;
    qint64 fillColor = 0;
    AreaFillPattern pattern = AreaFillPattern::transparent;
    int spacing = 6;
    QColor mark;
    // A tapped swatch's colour for the fill (true) or the line.
    std::function<void(bool fill, qint64 color)> pickColor;
    std::function<void(AreaFillPattern)> pickPattern;
};
void addColorSection(QVBoxLayout& column, const ColorSection& section, QWidget* parent);

// A button that runs the action as long as lifetime (the viewer) is there.
QPushButton* actionButton(const QString& text, const QString& name, const QString& kind, QObject& lifetime,
                          std::function<void()> action, QWidget* parent);

// An opacity as the markup card writes it: the value times 100, rounded, then "%".
QString percentTight(double value);
// A line width with one decimal and " px", a point as the decimal sign.
QString pixels(double value);

} // namespace PropertiesStyle

// Swatches or tiles in rows as wide as the column; as low as one row at the least, so that the
// column's height follows the rows its width gives.
class PropertiesWrapRow : public ZarnWrapRow {
public:
    using ZarnWrapRow::ZarnWrapRow;
    QSize minimumSizeHint() const override;
};

// A labelled slider over a range cut into equal steps, with the value text at its right. It sits on
// the stored value clamped into the range, while the text shows the stored value itself; a move
// reports the step's value and shows it.
class PropertiesSlider : public QWidget {
    Q_OBJECT
public:
    using Text = std::function<QString(double)>;

    PropertiesSlider(const QString& label, double minimum, double maximum, int divisions, double stored, Text text,
                     std::function<void(double)> changed, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QSlider* slider() const { return m_slider; }
    QString valueText() const;
    // The value of a step, and the step nearest to a value (clamped into the range).
    double valueAt(int step) const;
    int stepFor(double value) const;

private:
    void showValue(double value);

    QString m_label;
    double m_minimum;
    double m_maximum;
    int m_divisions;
    Text m_text;
    std::function<void(double)> m_changed;
    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
};

// A drop-down button over a style value: its preview, its label cut with an ellipsis and an arrow
// at the right end; the menu opens below the button.
class PropertiesValuePopup : public PlanStylePicker {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 38;

protected:
    PropertiesValuePopup(const QString& name, const QString& toolTip, QWidget* preview, const QString& label,
                         QWidget* parent);
};

class PropertiesLineStylePopup : public PropertiesValuePopup {
    Q_OBJECT
public:
    static constexpr int entryHeight = 36;

    PropertiesLineStylePopup(MeasurementLineStyle current, std::function<void(MeasurementLineStyle)> chosen,
                             QWidget* parent = nullptr);
    MeasurementLineStyle value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    MeasurementLineStyle m_value;
    std::function<void(MeasurementLineStyle)> m_chosen;
};

class PropertiesPatternPopup : public PropertiesValuePopup {
    Q_OBJECT
public:
    static constexpr int entryHeight = 46;

    PropertiesPatternPopup(AreaFillPattern current, std::function<void(AreaFillPattern)> chosen,
                           QWidget* parent = nullptr);
    AreaFillPattern value() const { return m_value; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    AreaFillPattern m_value;
    std::function<void(AreaFillPattern)> m_chosen;
};

// "Start" previews the symbols at the start of the sample line, any other label at its end.
class PropertiesEndpointPopup : public PlanStylePicker {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 36;
    static constexpr int entryHeight = 36;

    PropertiesEndpointPopup(const QString& label, EndpointSymbol current, std::function<void(EndpointSymbol)> chosen,
                            QWidget* parent = nullptr);
    EndpointSymbol value() const { return m_value; }
    bool atStart() const { return m_atStart; }

protected:
    void fillMenu(QMenu& menu) override;

private:
    EndpointSymbol m_value;
    bool m_atStart;
    std::function<void(EndpointSymbol)> m_chosen;
};
