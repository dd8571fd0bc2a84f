#pragma once

#include "core/schedule/rough_plan_form.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class ScheduleDateButton;

// "Grobplan aus Gewerken": the explanation, "Baubeginn", the takt, the building chips, the
// preview of the trades by phase and the summary line, rebuilt after every change. Accepted for
// "Grobplan anlegen"; form() then holds the values to create the plan from.
class ZARN_APP_EXPORT RoughPlanDialog : public QDialog {
    Q_OBJECT
public:
    explicit RoughPlanDialog(RoughPlanForm form, QWidget* parent = nullptr);

    const RoughPlanForm& form() const { return m_form; }
    // As the user picks, types and taps (the probe and tests).
    void pickStart(const QDate& day);
    void setTakt(const QString& text);
    void toggleBuilding(const QString& building);
    QString previewText() const;
    QString summaryText() const;
    QString unplacedText() const;

private:
    void refresh();

    RoughPlanForm m_form;
    ScheduleDateButton* m_start = nullptr;
    QLineEdit* m_takt = nullptr;
    QList<QToolButton*> m_chips;
    QLabel* m_preview = nullptr;
    QLabel* m_unplaced = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_create = nullptr;
};
