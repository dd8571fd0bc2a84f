#pragma once

#include "core/help/support_sender.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// "Problem melden": the description, a contact, attachments and the error log switch; a support
// package for the mail, or, signed in to the cloud, the report sent straight to the support team.
// Three views in this order: sent, package, form.
class ZARN_APP_EXPORT ReportProblemDialog : public QDialog {
public:
    explicit ReportProblemDialog(const QString& page, QWidget* parent = nullptr);

    const QString& page() const { return m_page; }
    // Signed in to a configured cloud: the report can go straight to the support team.
    static bool direkt();
    // "0 KB" … "1000 KB" below 1,000,000 bytes, then "1,5 MB".
    static QString groesse(qint64 bytes);
    // Tall enough for the whole view, at most the screen's free area.
    void fit();

private:
    void buildForm();
    void buildPackageView();
    void buildSentView();
    void showView();
    void setView(QWidget* view, const QString& icon, const QColor& iconColor, const QString& title);
    void refresh();
    void renderAttachments();
    void showFailure(const std::optional<QString>& text);
    void prefill();
    void anhaengen();
    void create();
    void senden();
    void openFolder();
    void mail();
    QString descriptionText() const;
    QString contactText() const;

    QString m_page;
    bool m_direkt = false;
    bool m_mitProtokoll = true;
    bool m_busy = false;
    std::optional<QString> m_datei;
    std::optional<QString> m_fehler;
    QString m_supportEmail;
    QList<SupportAnhang> m_anhaenge;
    std::optional<QString> m_gesendet;
    int m_gesendetAnhaenge = 0;
    QString m_fortschritt;
    // What was typed, kept when the form gives way to another view.
    QString m_beschreibungText;
    QString m_kontaktText;

    QLabel* m_headIcon = nullptr;
    QLabel* m_headTitle = nullptr;
    QVBoxLayout* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
    QWidget* m_buttonRow = nullptr;
    QPlainTextEdit* m_beschreibung = nullptr;
    QLineEdit* m_kontakt = nullptr;
    QPushButton* m_attach = nullptr;
    QVBoxLayout* m_chips = nullptr;
    QLabel* m_hint = nullptr;
    QCheckBox* m_logs = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_paket = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_create = nullptr;
};

// Shows the dialog modally over the window of `over`; returns when it closes. Clicking beside
// the dialog closes it too.
ZARN_APP_EXPORT void showReportProblemDialog(QWidget* over, const QString& page);
