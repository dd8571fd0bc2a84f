#pragma once

#include "core/cloud/cloud_service.h"
#include "core/ui/app_export.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The sync line of the account card: icon, what the cloud status says and "Jetzt abgleichen".
// It follows the service's status on its own; the button is off while any run goes on.
class ZARN_APP_EXPORT CloudSyncRow : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncRow(CloudService& cloud, QWidget* parent = nullptr);

    // The line's text for a status.
    static QString text(const CloudStatus& status);

signals:
    // "Jetzt abgleichen" was pressed.
    void syncRequested();

private:
    void follow();

    CloudService& m_cloud;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};
