#pragma once

#include "core/data/zarn_row.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QListView>
#include <optional>

class QLineEdit;

// One entry of the invoice list as painted.
struct FeeInvoiceLine {
    QString id;
    QString number;
    QString status;
    QString chip;
    QColor chipColor;
    QString title;
    QString subtitle;
    QString gross;
    QString pdfPath;

    bool operator==(const FeeInvoiceLine&) const = default;

    // The entry of an invoice row (fee_invoices with client_name) on the day.
    static FeeInvoiceLine of(const ZarnRow& invoice, const QDate& today);
};

class FeeInvoiceModel : public ZarnListModel<FeeInvoiceLine> {
public:
    explicit FeeInvoiceModel(QObject* parent = nullptr);
};

// The painted invoice list: per entry the chip, title, subtitle, gross, a PDF button and a menu
// button, whose parts are named "fee.invoice.<no>", ".pdf" and ".menu".
class ZARN_APP_EXPORT FeeInvoiceList : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    explicit FeeInvoiceList(QWidget* parent = nullptr);

    FeeInvoiceModel* listModel() const { return m_model; }
    void setLines(std::vector<FeeInvoiceLine> lines);
    static QRect pdfRect(const QRect& row);
    static QRect menuRect(const QRect& row);
    // Presses the named part as a click would; false when there is none.
    bool press(const QString& key);

signals:
    void pdfPressed(const QString& id);
    void menuPressed(const QString& id, const QPoint& at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FeeInvoiceModel* m_model;
};

// "Rechnung stornieren" with the field "Grund": the trimmed text after "OK", none otherwise.
class ZARN_APP_EXPORT FeeReasonDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeeReasonDialog(QWidget* parent = nullptr);
    std::optional<QString> reason() const;
    static std::optional<QString> ask(QWidget* parent);

private:
    QLineEdit* m_field = nullptr;
};
