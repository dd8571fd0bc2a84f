#pragma once

#include "core/print/print_order_draft.h"
#include "core/ui/app_export.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog of a new print or plot order: the plans and documents to print on the left, one set
// of settings for all of them and the handover on the right. Accepted only with a ticked entry;
// what it gathered is draft(). Deletes itself when it closes.
class ZARN_APP_EXPORT PrintOrderDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintOrderDialog(PrintOrderCandidates candidates, QWidget* parent = nullptr);

    // The ticks and the controls' values as they stand.
    PrintOrderDraft draft() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QString counterText() const;

private:
    QWidget* buildHeader();
    QWidget* buildCandidates();
    QWidget* buildSettings();
    QWidget* buildFooter();
    QWidget* candidateRow(const QString& key, const QString& name, const QString& title, const QString& subtitle,
                          const QString& icon, QWidget* parent);
    void ticked(const QString& key, bool on);

    PrintOrderDraft m_draft;
    QLabel* m_counter = nullptr;
    QPushButton* m_confirm = nullptr;
    QComboBox* m_copies = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_scale = nullptr;
    QComboBox* m_delivery = nullptr;
    QCheckBox* m_fold = nullptr;
    QCheckBox* m_cut = nullptr;
    QCheckBox* m_markups = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_provider = nullptr;
    QLineEdit* m_contact = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};
