#pragma once

#include "core/fees/fee_billing.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"

#include <QDialog>
#include <QListView>
#include <QWidget>

class FeePageState;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QVBoxLayout;

// The fee dialogs' frame: name, title, fixed width and the heading; the column to fill.
QVBoxLayout* feeDialogColumn(QDialog* dialog, const QString& name, const QString& title, int width);

class FeeTimeModel : public ZarnListModel<FeeTimeRow> {
public:
    explicit FeeTimeModel(QObject* parent = nullptr);
};

// The painted entries of the time tab: icon, title, subtitle and, for open entries, the delete
// button named "fee.time.delete.<row>".
class ZARN_APP_EXPORT FeeTimeList : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;

    explicit FeeTimeList(QWidget* parent = nullptr);

    FeeTimeModel* listModel() const { return m_model; }
    void setRows(std::vector<FeeTimeRow> rows);
    static QRect deleteRect(const QRect& row);
    // Presses the delete button of the row as a click would; false when it has none.
    bool pressDelete(int row);

signals:
    void deletePressed(const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FeeTimeModel* m_model;
};

// The tab "Stunden & km" over the page state: the agreement drop-down "fee.time.agreement",
// "fee.time.add", "fee.time.bill", the summary line "fee.time.summary" and the entries.
class ZARN_APP_EXPORT FeeTimeView : public QWidget {
    Q_OBJECT
public:
    FeeTimeView(FeePageState& state, QWidget* parent = nullptr);

signals:
    // "Stunden / km erfassen" for the agreement.
    void addRequested(const FeeAgreement& agreement);
};

// "Stunden und Kilometer erfassen": date, person, phase, hours, rate, km and activity.
class ZARN_APP_EXPORT FeeTimeDialog : public QDialog {
    Q_OBJECT
public:
    FeeTimeDialog(const FeeAgreement& agreement, const QString& person, const QDate& today, QWidget* parent = nullptr);

    FeeTimeInput input() const;
    // The entry to store after "Speichern", none after "Abbrechen" or with nothing to store.
    std::optional<FeeTimeEntry> entry() const;

private:
    double m_hourlyRate = 0;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_person = nullptr;
    QComboBox* m_phase = nullptr;
    QLineEdit* m_hours = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_km = nullptr;
    QLineEdit* m_note = nullptr;
};
