#pragma once

#include "core/data/controlling/invoice_editor_state.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
struct ZarnDialogFrame;

// What the editor's follow-up buttons start (none: the button does nothing): the title line's
// with the editor still open, "Korrekturrechnung", "Gutschrift" and "Stornieren" once it is gone.
struct InvoiceDetailsActions {
    std::function<void()> history;
    std::function<void()> protocol;
    std::function<void()> openDocument;
    std::function<void()> addDocument;
    std::function<void()> correction;
    std::function<void()> creditNote;
    std::function<void()> cancel;
};

// The invoice whose review the editor opens: its id and the page's project.
struct InvoiceDetailsRequest {
    QString invoiceId;
    QString projectId;
    InvoiceDetailsActions actions;
};

// "Rechnung prüfen & abrechnen": the review of one incoming invoice over the window of its
// context, with the input column and the summary panel side by side, each scrolling. Every
// change of a figure redraws the summary and the deduction amounts; a closed review opens
// read-only. Saving keeps the dialog open until the store has answered.
class InvoiceDetailsEditor : public QDialog {
public:
    // Reads the invoice in one database job, then opens the editor; `closed(true)` once a review
    // was saved. Nothing opens, and `closed` is not called, when the invoice is missing or the
    // context is gone before the read ends; a failed read is shown in the context's window as
    // "Rechnung öffnen fehlgeschlagen: …" through `failed`.
    static void edit(QWidget* context, const InvoiceDetailsRequest& request, std::function<void(bool saved)> closed,
                     std::function<void(const QString& text)> failed = {});

    // The dialog's content size for a window of that size: width less 96 held to 760 … 1100,
    // height less 210 held to 380 … 720.
    static QSize contentSize(const QSize& window);

    const InvoiceEditorState& state() const { return m_state; }
    // Closing waits while a save is on its way: its answer decides.
    void reject() override;

private:
    InvoiceDetailsEditor(QWidget* parent, const InvoiceDetailsRequest& request, InvoiceEditorState state);

    // The title line's follow-up buttons, before the contract code.
    void addTitleActions(QHBoxLayout* head, QWidget* body);
    // A button that closes the editor without saving; `action` runs once the editor is gone.
    QPushButton* closingButton(const QString& name, const QString& text, std::function<void()> action);
    QWidget* buildInputColumn();
    QWidget* buildSummaryPanel();
    QWidget* buildDeductionCards();
    QWidget* numField(const QString& key, const QString& label, const QString& text, QLabel** suffix);
    QWidget* dateField(const QString& key, const QString& label, bool clearable);
    QComboBox* kindChoice(const QString& key, const QString& current);
    // Sets the control's value in the state; figures and summary follow.
    void change(const QString& key, const QString& text, bool rebuildCards = false);
    void pickDate(const QString& key);
    void refresh();
    void rebuildCards();
    void rebuildSummary();
    void save();

    InvoiceDetailsRequest m_request;
    InvoiceEditorState m_state;
    bool m_saved = false;
    bool m_saving = false;
    QLabel* m_error = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_discountSuffix = nullptr;
    QLabel* m_skontoSuffix = nullptr;
    QList<QPushButton*> m_dateButtons;
    QList<QToolButton*> m_dateClears;
    QVBoxLayout* m_inputColumn = nullptr;
    QWidget* m_cards = nullptr;
    QLabel* m_emptyHint = nullptr;
    QList<QLabel*> m_amounts;
    QVBoxLayout* m_summaryColumn = nullptr;
    QWidget* m_summaryLines = nullptr;
};
