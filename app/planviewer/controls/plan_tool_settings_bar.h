#pragma once

#include "core/plan/plan_tool_settings.h"

#include "planviewer/document/plan_viewer_model.h"

#include <QWidget>
#include <functional>
#include <optional>

class PlanColorPicker;
class PlanCountSymbolPicker;
class PlanEndpointSymbolPicker;
class PlanFillPatternPicker;
class PlanLineStylePicker;
class PlanOpacityPicker;
struct PlanViewerPageState;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// A labelled compact dropdown over numbers: the label, two blanks, and the options in order with
// the current value; a value that is none of the options is one more entry in its place.
class PlanToolSettingDropdown : public QWidget {
public:
    using LabelOf = QString (*)(double);
    PlanToolSettingDropdown(double value, QList<PlanToolSettings::NumberOption> options, const QString& label,
                            LabelOf labelOfOther, std::function<void(double)> onChanged, QWidget* parent = nullptr);
    void setValue(double value);
    QComboBox* comboBox() const { return m_combo; }

private:
    QList<PlanToolSettings::NumberOption> m_options;
    LabelOf m_labelOf;
    std::function<void(double)> m_onChanged;
    QComboBox* m_combo = nullptr;
    std::optional<double> m_shown;
};

// The row between the toolbar and the workspace: what is about to be drawn and the style it takes,
// two actions on a selected markup and "Als Werkzeug speichern"; empty while nothing is about to be
// drawn and no markup is selected. It holds no state: it shows the page state's and writes a pick
// straight into it (no undo entry, no save).
class PlanToolSettingsBar : public QWidget {
public:
    // What its buttons and pickers ask of the markups and the session; the page wires them.
    struct Actions {
        std::function<void()> assignScreenshotToLv;
        std::function<void()> deleteMedia;
        std::function<void()> saveAsTool;
        // One change of the current drawing style.
        std::function<void(const std::function<void(PlanViewerPageState&)>&)> changeStyle;
    };

    PlanToolSettingsBar(const PlanViewerModel& model, Actions actions, QWidget* parent = nullptr);

    // Shows the page state's present state: whether the row has content, the shown controls and their
    // values.
    void refresh();
    // The controls are shown (else the row stands empty).
    bool contentShown() const { return !m_scroll->isHidden(); }
    // The symbol of a markup kind, as the kind chip and the tool chest show it.
    static QString markupKindIcon(PlanMarkupKind kind);

private:
    void applyTheme();
    void change(const std::function<void(PlanViewerPageState&)>& change);

    PlanViewerModel m_viewer;
    Actions m_actions;
    QWidget* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QToolButton* m_kind = nullptr;
    PlanColorPicker* m_color = nullptr;
    PlanLineStylePicker* m_lineStyle = nullptr;
    PlanColorPicker* m_fillColor = nullptr;
    PlanFillPatternPicker* m_fillPattern = nullptr;
    PlanOpacityPicker* m_opacity = nullptr;
    PlanOpacityPicker* m_fillOpacity = nullptr;
    PlanToolSettingDropdown* m_strokeWidth = nullptr;
    PlanToolSettingDropdown* m_imageScale = nullptr;
    PlanToolSettingDropdown* m_fontSize = nullptr;
    PlanEndpointSymbolPicker* m_startSymbol = nullptr;
    PlanEndpointSymbolPicker* m_endSymbol = nullptr;
    PlanCountSymbolPicker* m_countSymbol = nullptr;
    QPushButton* m_assignLv = nullptr;
    QPushButton* m_delete = nullptr;
    QToolButton* m_snap = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_saveAsTool = nullptr;
    QString m_kindIcon;
};
