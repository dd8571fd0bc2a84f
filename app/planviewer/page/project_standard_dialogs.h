#pragma once

#include "core/standards/construction_standards.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// "Projektstandard": the country, with the chips of its built-in preferred systems following the
// choice before anything is applied.
class ProjectStandardDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectStandardDialog(ProjectCountry current, QWidget* parent = nullptr);

    ProjectCountry country() const;
    // The chips' labels as shown.
    QStringList chipLabels() const;

    QComboBox* countryChoice() const { return m_country; }
    QPushButton* applyButton() const { return m_apply; }

private:
    void showChips();

    QComboBox* m_country = nullptr;
    QWidget* m_chips = nullptr;
    QPushButton* m_apply = nullptr;
};

// "Projektbezeichnung": closes on "Übernehmen" or Enter only with a name that is not blank.
class ProjectNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectNameDialog(const QString& current, QWidget* parent = nullptr);

    QString name() const;

    QLineEdit* nameField() const { return m_name; }
    QPushButton* applyButton() const { return m_apply; }

private:
    void tryApply();

    QLineEdit* m_name = nullptr;
    QPushButton* m_apply = nullptr;
};

class ProjectStandardDialogs {
public:
    static std::optional<ProjectCountry> editProjectStandard(QWidget* context, ProjectCountry current);
    static std::optional<QString> editProjectName(QWidget* context, const QString& current);
};
