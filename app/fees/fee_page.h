#pragma once

#include "core/ui/app_export.h"
#include "fees/fee_page_state.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class ZarnSnackBar;

// The send question after a fee document was written: "Schließen" (no answer), "Ordner öffnen"
// (stays open), "PDF öffnen" (false) and "fee.mail" (true).
class ZARN_APP_EXPORT FeeSendDialog : public QDialog {
    Q_OBJECT
public:
    FeeSendDialog(const QString& title, const QString& path, const QString& email, QWidget* parent = nullptr);

    const std::optional<bool>& answer() const { return m_answer; }
    // Asks modally.
    static std::optional<bool> ask(const QString& title, const QString& path, const QString& email, QWidget* parent);

private:
    std::optional<bool> m_answer;
};

// What the page is made with: the project, the tab to show and where a changed tab is kept.
struct FeePageSetup {
    FeeProject project;
    QString tab = FeePageState::agreementsTab;
    std::function<void(const QString& tab)> tabChanged;
    // The own firm's country when the project names none, for the editor's VAT.
    QString companyCountry;
};

// Module 21, "Honorar": header, the four tabs and the agreement cards with their actions over one
// FeePageState; loads on creation.
class ZARN_APP_EXPORT FeePage : public QWidget, private FeePageHost {
    Q_OBJECT
public:
    explicit FeePage(FeePageSetup setup, QWidget* parent = nullptr);
    ~FeePage() override;

    FeePageState& state() { return m_state; }
    // Opens the editor for the agreement (none: a new one).
    void edit(const std::optional<FeeAgreement>& agreement = {});
    // The texts of the red and the plain snack shown last (tests and the probe).
    QString lastSnack() const { return m_lastSnack; }
    // The time entry dialog for the agreement; stores what it gives.
    void addTime(const FeeAgreement& agreement);
    // The card's "Rechnung": the time tab for a time agreement, else the invoice dialog.
    void billAgreement(const FeeAgreement& agreement);

private:
    bool shown() const override { return m_shown; }
    void snack(const QString& text, bool error) override;
    std::optional<bool> askSend(const QString& title, const QString& path, const QString& email) override;
    std::optional<QString> askText() override;
    void open(const QString& path) override;
    void changed() override { rebuild(); }

    void rebuild();
    QWidget* header();
    QWidget* tabRow();
    QWidget* body();
    QWidget* agreementView();
    QWidget* emptyCard();
    QWidget* card(const FeeAgreement& agreement);
    QWidget* placeholder(const QString& text);
    QWidget* invoiceView();
    QWidget* timeView();
    void invoiceMenu(const QString& invoiceId, const QPoint& at);

    FeePageSetup m_setup;
    FeePageState m_state;
    bool m_shown = true;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ZarnSnackBar* m_snack = nullptr;
    QString m_lastSnack;
};
