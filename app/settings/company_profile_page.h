#pragma once

#include "core/domain/company_profile.h"
#include "core/ui/app_export.h"
#include "settings/letterhead_preview_painter.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;

struct CompanyProfilePageInputs {
    // Receives each saved profile (the shell keeps it as its own company).
    std::function<void(const CompanyProfile&)> onSaved;
    // The shell's snack bar, plain (with its time) and red.
    std::function<void(const QString&, int)> notice;
    std::function<void(const QString&)> failure;
};

// The letterhead preview beside the form: the heading and the miniature report page.
class ZARN_APP_EXPORT LetterheadPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 380;

    explicit LetterheadPreview(QWidget* parent = nullptr);
    void setProfile(const CompanyProfile& profile);
    const LetterheadPreviewInput& input() const { return m_input; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pageRect() const;
    LetterheadPreviewInput m_input;
    QString m_logoPath;
    QLabel* m_heading;
};

// The settings page "Meine Firma": the own firm's address, contacts, bank account, logo and
// signer, with the letterhead preview; nothing is stored before "Speichern".
class ZARN_APP_EXPORT CompanyProfilePage : public QWidget {
    Q_OBJECT
public:
    // From this width the preview stands beside the form.
    static constexpr int wideMin = 980;

    explicit CompanyProfilePage(CompanyProfilePageInputs inputs, QWidget* parent = nullptr);

    // The twelve fields in their order: name, street, zipCity, country, phone, email, website,
    // vatId, userName, userRole, iban, bankName.
    const QList<QLineEdit*>& fields() const { return m_fields; }
    QString logoPath() const { return m_logoPath; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool changed() const { return m_changed; }
    bool wide() const { return m_wide; }
    LetterheadPreview* preview() const { return m_preview; }
    // The profile the page would store: every field trimmed, the logo path as chosen.
    CompanyProfile profile() const;

    void pickLogo();
    void removeLogo();
    void save();

signals:
    // The load has filled the fields.
    void loaded();
    // A save or logo choice has ended (also when it failed).
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildEditor();
    QWidget* buildForm();
    QWidget* buildLogoRow();
    QLineEdit* field(const QString& label, const QString& hint, const QString& key);
    void load();
    void fill(const CompanyProfile& profile);
    void markChanged();
    void refresh();
    void arrange();

    CompanyProfilePageInputs m_inputs;
    QStackedLayout* m_stack = nullptr;
    QProgressBar* m_busy = nullptr;
    QBoxLayout* m_body = nullptr;
    QList<QLineEdit*> m_fields;
    QList<QWidget*> m_columns;
    QLabel* m_logoBox = nullptr;
    QPushButton* m_pickLogo = nullptr;
    QPushButton* m_removeLogo = nullptr;
    QPushButton* m_save = nullptr;
    LetterheadPreview* m_preview = nullptr;
    QWidget* m_form = nullptr;
    QString m_logoPath;
    bool m_loading = true;
    bool m_saving = false;
    bool m_changed = false;
    bool m_picking = false;
    bool m_wide = false;
};
