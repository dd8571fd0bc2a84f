#pragma once

#include "bim/ifc_3d_4d_links.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QWidget>
#include <functional>

class Ifc3dPageState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QVBoxLayout;

// The tab "Termine" of the 3D page's side panel: the key day with its week steps and slider, the
// states' legend with the switch that colours the model, and the tasks with their elements.
class ZARN_APP_EXPORT Ifc3d4dTab : public QWidget {
    Q_OBJECT
public:
    Ifc3d4dTab(Ifc3dPageState& state, Ifc3d4dLinks::Say say, QWidget* parent = nullptr);

    const QList<Ifc3d4dRow>& rows() const { return m_rows; }

private:
    void refresh();
    void buildHead();
    void buildRows();

    Ifc3dPageState& m_state;
    Ifc3d4dLinks& m_links;
    Ifc3d4dLinks::Say m_say;
    QWidget* m_hintBox = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_head = nullptr;
    QLabel* m_day = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_range = nullptr;
    QCheckBox* m_paint = nullptr;
    QList<QLabel*> m_legend;
    QLabel* m_countLine = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<Ifc3d4dRow> m_rows;
    bool m_rowsBuilt = false;
};
