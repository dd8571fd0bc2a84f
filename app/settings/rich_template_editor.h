#pragma once

#include "core/templates/rich_template_codec.h"
#include "core/ui/app_export.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QTextDocument;
class QTextEdit;
class QToolButton;

// Document positions from start to end; none while the editing view has not been used.
using RichTemplateSelection = std::optional<std::pair<int, int>>;

// The editing control of one rich template: a word processor's tool bar, chips that insert the
// template's placeholders and the text on a white sheet at print scale, light whatever the
// program's theme. The document is the owner's (RichTemplateCodec::document); the editor only
// edits it and calls `changed` after every change.
class ZARN_APP_EXPORT RichTemplateEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double sheetWidth = 791.35;
    static constexpr int sheetMinHeight = 420;
    static inline const QStringList fontChoices{
        QStringLiteral("Inter"),    QStringLiteral("Arial"),           QStringLiteral("Calibri"),
        QStringLiteral("Segoe UI"), QStringLiteral("Verdana"),         QStringLiteral("Tahoma"),
        QStringLiteral("Georgia"),  QStringLiteral("Times New Roman"), QStringLiteral("Courier New")};
    static inline const QList<int> sizeChoices{8, 9, 10, 11, 12, 14, 16, 18, 20, 24};

    RichTemplateEditor(QTextDocument* document, const QString& font, double size, const QColor& headingColor,
                       QStringList placeholders, std::function<void()> changed, QWidget* parent = nullptr);
    ~RichTemplateEditor() override;

    // The placeholder "{name}" in place of the selection, cut back to the text before the final
    // line break, or at the end of the text without one; returns the caret after it.
    static int insertPlaceholder(QTextDocument& document, RichTemplateSelection selection, const QString& name);

    QTextDocument* document() const { return m_document; }
    QTextEdit* editView() const { return m_edit; }
    // Another document of the owner; the old one is left as it is.
    void setDocument(QTextDocument* document);
    // A new base font or size shows the text anew at once.
    void setBase(const QString& font, double size);

    RichTemplateSelection selection() const;
    void select(int start, int end);

    // The tool bar's actions on the selection.
    void toggleInline(const std::string& key);
    void chooseFont(const std::optional<QString>& font);
    void chooseSize(const std::optional<int>& size);
    void chooseColor(const QColor& color);
    void clearFormatting();
    void align(const QString& alignment);
    void chooseHeading(int level);
    void toggleList(const QString& kind);
    void indent(int by);
    // What a chip press does: the placeholder, then the change callback once.
    void pressPlaceholder(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolBar();
    QWidget* buildChips();
    QWidget* buildSheet();
    QToolButton* toolButton(const QString& name, const QString& icon, const QString& tip);
    void attach(QTextDocument* document);
    void styleView();
    void fitSheet();
    void showState();
    QTextCursor cursorForAction() const;
    void finishAction(QTextCursor cursor);

    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_subscription;
    QMetaObject::Connection m_sizeSubscription;
    QString m_font;
    double m_size;
    QColor m_headingColor;
    QStringList m_placeholders;
    std::function<void()> m_changed;
    bool m_used = false;
    bool m_quiet = false;
    QTextEdit* m_edit = nullptr;
    QWidget* m_sheet = nullptr;
    QToolButton* m_fontButton = nullptr;
    QToolButton* m_sizeButton = nullptr;
};
