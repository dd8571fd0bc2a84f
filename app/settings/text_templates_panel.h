#pragma once

#include "core/templates/template_store.h"
#include "core/ui/app_export.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTextDocument;
class QVBoxLayout;
class RichTemplate;
class RichTemplateEditor;
class ScopeSwitch;
class TextTemplateEntry;

struct TextTemplatesPanelInputs {
    // The folder of the templates; the data folder's "Vorlagen" when not given.
    std::optional<TemplateStore> store;
    // The shell's red snack bar, for saves, resets and previews that failed.
    std::function<void(const QString&)> failure;
};

// The texts tab of the templates page: one of the built-in templates, for all firms or for the
// own firm only, edited as a formatted document with its base font and size, saved, reset and
// previewed as a PDF filled with sample values.
class ZARN_APP_EXPORT TextTemplatesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 270;
    static inline const QList<double> sizeChoices{8, 9, 9.5, 10, 10.5, 11, 12};
    static constexpr int previewWidth = 760;
    static constexpr int previewHeight = 900;

    explicit TextTemplatesPanel(TextTemplatesPanelInputs inputs, QWidget* parent = nullptr);
    ~TextTemplatesPanel() override;

    // The own firm's name, trimmed.
    const QString& company() const { return m_company; }
    bool companyMode() const { return m_companyMode; }
    const DocumentTemplate& current() const { return *m_current; }
    QTextDocument* document() const { return m_document.get(); }
    RichTemplateEditor* editor() const { return m_editor; }
    const QString& baseFont() const { return m_baseFont; }
    double baseSize() const { return m_baseSize; }
    bool changed() const { return m_changed; }
    bool hasCompanyVersion() const { return m_hasCompanyVersion; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& message() const { return m_message; }
    // The editor's content with the base font and size, as a save writes it.
    RichTemplate content() const;
    // The last preview's dialog while it is open, and its bytes.
    QDialog* previewDialog() const;
    const QByteArray& previewBytes() const { return m_previewBytes; }

    // What the controls do: a list entry, a segment of the mode switch, the two selectors.
    void choose(const QString& id);
    void chooseMode(bool companyMode);
    void chooseFont(const QString& family);
    void chooseSize(double size);
    void save();
    void reset();
    void preview();
    // Answers true at once while nothing changed, else after the question "Änderungen verwerfen?".
    void confirmDiscard(std::function<void(bool)> answer);

    // The selectors' texts: "9,5" for 9.5.
    static QString sizeText(double size);

signals:
    // An open has put its template into the editor.
    void opened();
    // A save or reset has ended, with its template opened again, or failed.
    void settled();
    // A preview has been shown, or failed.
    void previewed();

private:
    QWidget* buildList();
    QWidget* buildEditorColumn();
    void loadCompanyAndOpen();
    void open(const DocumentTemplate& entry, bool keepMessage);
    // A file operation of save or reset on a worker: then the template opened again with the
    // message `done`, or the failure in the snack bar after `failedLead`.
    void runOnFile(std::function<void()> job, const QString& done, const QString& failedLead);
    void fail(const QString& failedLead, std::exception_ptr error);
    void showPreview(const QByteArray& bytes, const QString& title);
    void markChanged();
    void refresh();

    TextTemplatesPanelInputs m_inputs;
    TemplateStore m_store;
    QString m_company;
    bool m_companyMode = false;
    const DocumentTemplate* m_current = nullptr;
    std::unique_ptr<QTextDocument> m_document;
    QString m_baseFont = QStringLiteral("Inter");
    double m_baseSize = 10;
    bool m_changed = false;
    bool m_hasCompanyVersion = false;
    bool m_loaded = false;
    std::optional<QString> m_message;
    // Only the open started last puts its template in place.
    int m_opens = 0;
    QByteArray m_previewBytes;

    QList<TextTemplateEntry*> m_entries;
    QLabel* m_title = nullptr;
    ScopeSwitch* m_mode = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_companyLine = nullptr;
    QStackedLayout* m_editorStack = nullptr;
    QVBoxLayout* m_editorHolder = nullptr;
    QPointer<RichTemplateEditor> m_editor;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QDialog> m_previewDialog;
};
