#pragma once

#include "core/ui/app_export.h"

#include <QDialog>

class QLabel;

// The progress dialog of a long action: a busy ring and the current step. The user cannot
// close it; the action closes it when it ends.
class ZARN_APP_EXPORT ZarnProgressDialog : public QDialog {
public:
    // `name` keys the dialog; its status label is keyed `name` + ".status".
    ZarnProgressDialog(QWidget* parent, const QString& name);

    // Shows `text` at once: the steps run on this thread and would otherwise keep it from painting.
    void setStatus(const QString& text);
    QString status() const;
    void reject() override {}

private:
    QLabel* m_status = nullptr;
};
