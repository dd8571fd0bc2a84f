#pragma once

#include "core/documents/office_preview.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <variant>
#include <vector>

class QVBoxLayout;

// What the Office previews show: the simple preview, a conversion that runs, one that failed, or
// the finished rendering.
enum class OfficePreviewMode { simplified, running, failed, finished };

// The frame both Office views share: the simple preview they fall back to, the loader call of
// the last retry and the body rebuilt for each state.
class OfficePreviewViewBase : public QWidget {
    Q_OBJECT
public:
    OfficePreviewMode mode() const;
    // True while the last loader call has not answered.
    bool loading() const { return m_loading; }
    // Leaves the simple preview and calls the loader again.
    void retry();
    // Switches to the simple preview; the last result is kept.
    void showSimplified();

signals:
    void modeChanged();

protected:
    OfficePreviewViewBase(QWidget* simplePreview, bool simplified, QWidget* parent);
    void showEvent(QShowEvent* event) override;

    // Starts the loader; the answer goes to accept(generation, …) or fail(generation, …).
    virtual void load(quint64 generation) = 0;
    virtual bool hasResult() const = 0;
    virtual void clearResult() = 0;
    virtual QWidget* finishedBody() = 0;
    virtual QWidget* runningBody() = 0;
    virtual QWidget* failedBody() = 0;
    virtual QWidget* simplifiedStrip() = 0;

    // True when the answer belongs to the last loader call; ends its loading.
    bool current(quint64 generation);
    void failed(quint64 generation, std::exception_ptr error);
    void rebuild();
    bool hasError() const { return static_cast<bool>(m_error); }
    void forgetError() { m_error = nullptr; }

    QPointer<QWidget> m_simple;

private:
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    bool m_simplified = false;
    bool m_started = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::exception_ptr m_error;
};

// The Word view: opens on the office suite's rendering of the document as PDF.
class OfficeOriginalPreview : public OfficePreviewViewBase {
    Q_OBJECT
public:
    using Loader = std::function<void(QObject* receiver, std::function<void(const QString& pdf)> onResult,
                                      std::function<void(std::exception_ptr)> onError)>;

    OfficeOriginalPreview(const QString& applicationName, Loader loader, QWidget* simplePreview,
                          QWidget* parent = nullptr);
    // The loader that converts the file through the Office preview cache.
    static Loader loaderFor(const QString& file, const QString& extension);
    // The PDF of the finished conversion; empty before.
    QString pdfPath() const { return m_pdf; }

protected:
    void load(quint64 generation) override;
    bool hasResult() const override { return !m_pdf.isEmpty() || hasError(); }
    void clearResult() override;
    QWidget* finishedBody() override;
    QWidget* runningBody() override;
    QWidget* failedBody() override;
    QWidget* simplifiedStrip() override;

private:
    QString m_application;
    Loader m_loader;
    QString m_pdf;
};

// The Excel view: opens on the simple table while the sheets are exported; its print view shows
// one PDF per sheet under a row of tabs.
class ExcelOfficeOriginalPreview : public OfficePreviewViewBase {
    Q_OBJECT
public:
    using Loader = std::function<void(QObject* receiver,
                                      std::function<void(const std::vector<OfficeSheetPreview>& sheets)> onResult,
                                      std::function<void(std::exception_ptr)> onError)>;

    ExcelOfficeOriginalPreview(Loader loader, QWidget* simplePreview, QWidget* parent = nullptr);
    static Loader loaderFor(const QString& file, const QString& extension);
    const std::vector<OfficeSheetPreview>& sheets() const { return m_sheets; }
    // Shows the sheet at the index in the print view.
    void selectSheet(int index);
    int selectedSheet() const { return m_selected; }

protected:
    void load(quint64 generation) override;
    bool hasResult() const override { return !m_sheets.empty() || hasError(); }
    void clearResult() override;
    QWidget* finishedBody() override;
    QWidget* runningBody() override;
    QWidget* failedBody() override;
    QWidget* simplifiedStrip() override;

private:
    Loader m_loader;
    std::vector<OfficeSheetPreview> m_sheets;
    int m_selected = 0;
};
