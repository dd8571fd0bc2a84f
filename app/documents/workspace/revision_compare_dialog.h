#pragma once

#include "core/documents/document_compare.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QPointer>

class DocumentPreviews;
class QButtonGroup;
class QComboBox;
class QToolButton;
class QVBoxLayout;

// The revision compare over the whole window: the earlier revision's preview beside the newest's,
// or the newest at half opacity over it. Each preview is built afresh whenever the choice or the
// mode changes; nothing stays after closing.
class ZARN_APP_EXPORT RevisionCompareDialog : public QDialog {
    Q_OBJECT
public:
    RevisionCompareDialog(DocumentRevisionCompare compare, DocumentPreviews* previews, QWidget* parent);

    // Opens the dialog when the document has two revisions at least; else nothing.
    static RevisionCompareDialog* showFor(const ManagedDocument& document, DocumentPreviews* previews, QWidget* parent);

    const DocumentRevisionCompare& compare() const { return m_compare; }
    void chooseEarlier(int index);
    void setMode(DocumentRevisionCompare::Mode mode);
    // How many previews were built so far.
    int previewsBuilt() const { return m_built; }
    // The previews shown now, by their keys.
    QList<QWidget*> previews() const;
    ordered_json describe() const;
    // What a preview shows ("pdf", "image", "missing", "loading" …): its own kind or that of the
    // view it shows now.
    static QString kindOf(const QWidget* preview);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    QWidget* preview(const DocumentRevision& revision, const QString& key, QWidget* parent);
    void coverWindow();

    DocumentRevisionCompare m_compare;
    QPointer<DocumentPreviews> m_previews;
    QComboBox* m_choice = nullptr;
    QButtonGroup* m_modes = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_bodyLayout = nullptr;
    int m_built = 0;
};
