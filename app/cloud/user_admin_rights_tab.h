#pragma once

#include "core/ui/app_export.h"

#include <QWidget>

// The tab "Rechte": the company and project roles, who may do what and where the rights apply.
// Fixed text: it reads no state and looks the same for everyone, signed in or not.
class ZARN_APP_EXPORT UserAdminRightsTab : public QWidget {
    Q_OBJECT
public:
    explicit UserAdminRightsTab(QWidget* parent = nullptr);
};
