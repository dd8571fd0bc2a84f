#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>

// A character box in PDF points with y upwards (top > bottom for a proper box). The zero box
// stands for a unit without a glyph of its own: blanks and line ends between words.
struct PdfCharBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const PdfCharBox&) const = default;
};

// A page's text: boxes[i] belongs to the UTF-16 code unit text[i]; both units of a surrogate
// pair carry the glyph's box.
struct PdfPageText {
    QString text;
    QList<PdfCharBox> boxes;
};

// Ends a render early: when cancelled is set (from any thread) or once the time limit has passed.
struct PdfRenderStop {
    const std::atomic<bool>* cancelled = nullptr;
    // None when zero.
    std::chrono::milliseconds timeLimit{0};
};

enum class PdfRenderOutcome { drawn, failed, cancelled, timedOut };

// The image is null unless the outcome is drawn.
struct PdfRendered {
    QImage image;
    PdfRenderOutcome outcome = PdfRenderOutcome::failed;
};

// The one adapter over the PDF library, for the viewer and the plan readers alike.
// One object wraps one library document: it may move between threads but must not be used
// from two at once (calls are serialised by a lock all the same). Use reopen() to get a
// document of its own for another thread or the other use.
class PdfEngine {
public:
    // viewer: annotations drawn, smoothed text and paths. reader: annotations hidden, no
    // smoothing of text and paths (the plan readers look at hard pixel edges).
    enum class Use { viewer, reader };

    ~PdfEngine();
    PdfEngine(const PdfEngine&) = delete;
    PdfEngine& operator=(const PdfEngine&) = delete;

    // Throws ZarnError for a missing, damaged or password-protected file.
    static std::unique_ptr<PdfEngine> open(const QString& path, Use use);
    // A document held in memory (a preview built a moment ago); `name` stands in for the path in
    // messages. Throws ZarnError as open() does.
    static std::unique_ptr<PdfEngine> openBytes(const QByteArray& bytes, const QString& name, Use use);
    // A document of its own over the same file or bytes.
    std::unique_ptr<PdfEngine> reopen(Use use) const;

    // The file's path, or the name given to openBytes.
    const QString& path() const { return m_path; }
    // The bytes of a document opened by openBytes; empty for a file.
    const QByteArray& bytes() const { return m_bytes; }
    Use use() const { return m_use; }
    int pageCount() const { return int(m_pageSizes.size()); }
    // In PDF points, as displayed (page rotation applied); an empty size for a page out of range.
    QSizeF pageSize(int page) const;
    const QList<QSizeF>& pageSizes() const { return m_pageSizes; }

    // The whole page in exactly width × height pixels composited on background, as ARGB32
    // (bytes blue, green, red, alpha on this platform); a null image when it cannot be drawn or
    // would exceed 2 GiB.
    QImage render(int page, int width, int height, QRgb background = 0xFFFFFFFF) const;
    // The part region of the page as it appears when the whole page is drawn in width × height
    // pixels (for tiles of pages too large to draw whole); stop ends it early without an image.
    PdfRendered renderRegion(int page, int width, int height, const QRect& region, const PdfRenderStop& stop = {},
                             QRgb background = 0xFFFFFFFF) const;
    // Empty for a page out of range or without a text layer.
    PdfPageText pageText(int page) const;
    // The matches of text on the page in points, y downwards from the page's top-left corner.
    QList<QRectF> search(int page, const QString& text, bool matchCase = false) const;

    // Renders a tiny built-in page once per process, so that the library's lazily built
    // global state (fonts) exists before documents render in parallel. An engine's first render
    // calls it; open() only reads the page's text.
    static void warmUp();

    // The message for a file the library cannot read.
    static QString damagedMessage(const QString& path);

private:
    struct State;
    PdfEngine(QString path, Use use, std::unique_ptr<State> state);
    static std::unique_ptr<PdfEngine> checked(QString path, Use use, std::unique_ptr<State> state);

    QString m_path;
    // Empty for a document read from its file.
    QByteArray m_bytes;
    Use m_use;
    QList<QSizeF> m_pageSizes;
    std::unique_ptr<State> m_state;
};
