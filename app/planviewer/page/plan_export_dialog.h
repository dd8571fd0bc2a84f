#pragma once

#include "core/plan/plan_export_options.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;

// "PDF mit Markups exportieren": the layers to burn into the pages and the resolution.
class PlanExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlanExportDialog(const PlanExportOptions& start, QWidget* parent = nullptr);

    // The choices as they stand; a resolution not picked counts as 200 dpi.
    PlanExportOptions options() const;

    QCheckBox* markupsBox() const { return m_markups; }
    QCheckBox* measurementsBox() const { return m_measurements; }
    QCheckBox* roomsBox() const { return m_rooms; }
    QCheckBox* projectObjectsBox() const { return m_projectObjects; }
    QComboBox* resolutionChoice() const { return m_resolution; }
    QPushButton* exportButton() const { return m_export; }

    static constexpr int fixedWidth = 380;

    // Runs modally over the context; none unless "Exportieren" closed it.
    static std::optional<PlanExportOptions> ask(QWidget* context, const PlanExportOptions& start);

private:
    QCheckBox* m_markups = nullptr;
    QCheckBox* m_measurements = nullptr;
    QCheckBox* m_rooms = nullptr;
    QCheckBox* m_projectObjects = nullptr;
    QComboBox* m_resolution = nullptr;
    QPushButton* m_export = nullptr;
};
