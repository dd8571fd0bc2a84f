#pragma once

#include "core/domain/company_profile.h"
#include "core/templates/print_layout.h"
#include "core/templates/template_store.h"
#include "core/ui/app_export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PdfViewerWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedLayout;
class QTimer;
class ScopeSwitch;

struct PrintLayoutPanelInputs {
    // The folder of the layouts; the data folder's "Vorlagen" when not given.
    std::optional<TemplateStore> store;
    // The shell's red snack bar, for saves, resets and builds that failed.
    std::function<void(const QString&)> failure;
};

// The editor of the print layout: the standard layout or the own firm's, its colours, font,
// header, footer and margins, per report kind the paper, signatures and texts, with a sample page
// of the chosen kind built by the report kit from the edited layout.
class ZARN_APP_EXPORT PrintLayoutPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewDelayMs = 450;
    static inline const QList<QRgb> colorPresets{0xFF102A43, 0xFF1F4E79, 0xFF2E9D59, 0xFF0F766E,
                                                 0xFFC93C3C, 0xFF7A3E9D, 0xFFA86A0C, 0xFF333333};

    explicit PrintLayoutPanel(PrintLayoutPanelInputs inputs, QWidget* parent = nullptr);

    const PrintLayout& layout() const { return m_layout; }
    const CompanyProfile& profile() const { return m_profile; }
    bool forCompany() const { return m_forCompany; }
    bool hasOwn() const { return m_hasOwn; }
    bool dirty() const { return m_dirty; }
    bool loading() const { return m_loading; }
    const QString& report() const { return m_report; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<QByteArray>& preview() const { return m_preview; }
    // Finished sample builds, and the ones started.
    int previewCount() const { return m_previewCount; }
    int buildsStarted() const { return m_buildsStarted; }
    bool previewPending() const;
    // The firm name of the profile, trimmed.
    QString company() const { return m_profile.name.trimmed(); }
    PdfViewerWidget* viewer() const { return m_viewer; }

    // Takes the edited layout: dirty, no message, a new preview after the pause.
    void change(const PrintLayout& layout);
    void chooseScope(bool forCompany);
    void chooseReport(const QString& key);
    void save();
    void reset();
    void openSample();

signals:
    // An open (start, scope, save, reset) has put its layout in place.
    void opened();
    // A save, reset or sample file has ended (also when it failed).
    void settled();
    // A sample build has ended (also when it failed).
    void previewBuilt();

private:
    QWidget* buildSettings();
    QWidget* buildPreview();
    QWidget* box(const QString& title, const QList<QWidget*>& rows);
    QWidget* switchRow(const QString& id, const QString& title, std::function<bool(const PrintLayout&)> value,
                       std::function<void(bool)> handler);
    QWidget* sliderRow(const QString& id, const QString& label, int steps, double low, double high, const QString& unit,
                       std::function<double(const PrintLayout&)> value, std::function<void(double)> handler);
    QWidget* colorRow(const QString& id, const QString& label, QLineEdit*& field,
                      std::function<QRgb(const PrintLayout&)> value, std::function<void(QRgb)> handler);
    void changeReport(const std::function<void(PrintReportSettings&)>& edit);
    void open();
    void syncFields();
    // A file operation of save or reset on a worker: then the layout read back with the message
    // `done`, or the failure in the snack bar after `failedLead`.
    void runOnFile(std::function<void()> job, const QString& done, const QString& failedLead);
    void schedulePreview();
    void buildSample();
    void refresh();

    PrintLayoutPanelInputs m_inputs;
    PrintLayoutStore m_layouts;
    CompanyProfile m_profile;
    PrintLayout m_layout;
    bool m_forCompany = false;
    bool m_hasOwn = false;
    bool m_dirty = false;
    bool m_loading = true;
    // Counts reads: only the newest one's answer is taken, so a scope read that ends late never
    // replaces a later read or the edits made after it.
    int m_openCount = 0;
    QString m_report = QStringLiteral("lv");
    std::optional<QString> m_message;
    std::optional<QByteArray> m_preview;
    int m_previewCount = 0;
    int m_buildsStarted = 0;
    QTimer* m_debounce = nullptr;

    ScopeSwitch* m_scope = nullptr;
    QLabel* m_ownLine = nullptr;
    QLineEdit* m_primaryHex = nullptr;
    QLineEdit* m_accentHex = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_reportList = nullptr;
    QComboBox* m_format = nullptr;
    QPlainTextEdit* m_intro = nullptr;
    QPlainTextEdit* m_closing = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_save = nullptr;
    QStackedLayout* m_previewStack = nullptr;
    PdfViewerWidget* m_viewer = nullptr;
    // What each row shows again after a change of the layout.
    QList<std::function<void()>> m_refreshers;
};
