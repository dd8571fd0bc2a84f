#pragma once

#include "core/documents/preview_workspace_tools.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class PdfViewerWidget;
class PreviewWorkspaceState;

// What a tap with a placing tool asks the workspace for: the text of a text or note.
using MarkupTextRequest = std::function<void(const QString& type, const QPointF& point, int page)>;

// A preview that is not shown as PDF, with the markups of all its pages over the whole area and,
// while a tool other than "hand" is active, the input layer above them.
class ImageMarkupView : public QWidget {
    Q_OBJECT
public:
    ImageMarkupView(PreviewWorkspaceState& state, QWidget* preview, QWidget* parent = nullptr);
    QWidget* preview() const { return m_preview; }
    QWidget* inputLayer() const { return m_input; }
    // After a tool change: the input layer and its cursor.
    void refresh();
    void repaintMarkups();
    // A tap at a position in the area with the active tool.
    void tap(const QPointF& position);
    MarkupTextRequest onPlaceText;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PreviewWorkspaceState& m_state;
    QWidget* m_preview = nullptr;
    QWidget* m_painter = nullptr;
    QWidget* m_input = nullptr;
};

// The PDF viewer of a revision with a painter layer on every page that has markups or the draft,
// drags of the drawing tools over the whole viewer and taps of the other tools.
class PdfMarkupViewer : public QObject {
    Q_OBJECT
public:
    // The viewer is made here and opens the file on the revision's controller.
    PdfMarkupViewer(PreviewWorkspaceState& state, PdfViewerController* controller, const QString& path,
                    QWidget* parent);
    PdfViewerWidget* viewer() const { return m_viewer; }
    void refresh();
    void repaintMarkups();
    // The page and its fractions under a screen position; none off the pages or before the
    // document is laid out.
    std::optional<PdfMarkupPoint> pdfPointFromGlobal(const QPointF& global) const;
    // The screen position of a page fraction (probe, tests); none while the page is not laid out.
    std::optional<QPointF> globalOf(const PdfMarkupPoint& at) const;
    MarkupTextRequest onPlaceText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tap(const PdfMarkupPoint& at);
    const QList<DocumentMarkup>& markupsOf(int page);

    PreviewWorkspaceState& m_state;
    QPointer<PdfViewerController> m_controller;
    PdfViewerWidget* m_viewer = nullptr;
    std::optional<QPointF> m_pressAt;
    bool m_drawing = false;
    // The visible markups by page, until the next refresh.
    QHash<int, QList<DocumentMarkup>> m_pages;
    bool m_pagesValid = false;
};
