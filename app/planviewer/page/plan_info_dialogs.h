#pragma once

#include "core/plan/plan_metadata.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Planinformationen": title, plan number, revision and status of one plan record.
class PlanMetadataDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlanMetadataDialog(const PlanMetadataInput& current, QWidget* parent = nullptr);

    // The fields as they stand; the status is none while nothing is picked.
    PlanMetadataInput input() const;

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* numberField() const { return m_number; }
    QLineEdit* revisionField() const { return m_revision; }
    QComboBox* statusChoice() const { return m_status; }
    QPushButton* saveButton() const { return m_save; }

private:
    QLineEdit* m_title = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_revision = nullptr;
    QComboBox* m_status = nullptr;
    QPushButton* m_save = nullptr;
};

// "Vergleich / Split View": which open plan the second pane shows, or closing it.
class SplitViewDialog : public QDialog {
    Q_OBJECT
public:
    SplitViewDialog(const QStringList& planNames, int startIndex, bool shown, QWidget* parent = nullptr);

    // After it closed: the chosen index, -1 for "Split View schließen", none when cancelled.
    std::optional<int> choice() const { return m_choice; }

    QComboBox* planChoice() const { return m_plans; }
    QPushButton* openButton() const { return m_open; }
    // Null while the second pane is off.
    QPushButton* closeSplitButton() const { return m_closeSplit; }

private:
    QComboBox* m_plans = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_closeSplit = nullptr;
    std::optional<int> m_choice;
};

// The two dialogs run modally over the context; each gives nothing when cancelled or closed.
class PlanInfoDialogs {
public:
    static std::optional<PlanMetadataInput> editPlanMetadata(QWidget* context, const PlanMetadataInput& current);
    static std::optional<int> chooseSplitView(QWidget* context, const QStringList& planNames, int startIndex,
                                              bool shown);
};
