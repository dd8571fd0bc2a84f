#pragma once

#include "core/fees/fee_billing.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Rechnung zu <code>": on account or final, the progress field "fee.progress.<code>" of each
// selected phase, the preview and "fee.bill.ok".
class ZARN_APP_EXPORT FeeBillDialog : public QDialog {
    Q_OBJECT
public:
    // `agreementInvoices` newest first (the presets); `projectInvoices` the loaded ones (billed).
    FeeBillDialog(const FeeAgreement& agreement, const ZarnRows& agreementInvoices, const ZarnRows& projectInvoices,
                  QWidget* parent = nullptr);

    bool finalInvoice() const { return m_final; }
    void setFinal(bool finalInvoice);
    const FeeBillPreview& preview() const { return m_preview; }

private:
    void update();

    FeeAgreement m_agreement;
    ZarnRows m_projectInvoices;
    bool m_final = false;
    FeeBillPreview m_preview;
    QMap<QString, QLineEdit*> m_fields;
    QPushButton* m_akonto = nullptr;
    QPushButton* m_finalButton = nullptr;
    QLabel* m_earned = nullptr;
    QLabel* m_billed = nullptr;
    QLabel* m_net = nullptr;
    QPushButton* m_ok = nullptr;
};
