#pragma once

#include "core/ui/app_export.h"

#include <QWidget>

class QPushButton;

// The two segments of what a setting applies to: "Standard" for all firms and the own firm's
// name, or "Meine Firma" and not to be chosen while the firm has no name. A press only reports
// the choice; the owner shows the state it takes with setState.
class ZARN_APP_EXPORT ScopeSwitch : public QWidget {
    Q_OBJECT
public:
    // Named `key`, its segments `key`.standard and `key`.company.
    explicit ScopeSwitch(const QString& key, QWidget* parent = nullptr);

    void setState(bool forCompany, const QString& firm);
    QPushButton* standardSegment() const { return m_standard; }
    QPushButton* companySegment() const { return m_company; }

signals:
    void chosen(bool forCompany);

private:
    QPushButton* m_standard = nullptr;
    QPushButton* m_company = nullptr;
};
