#pragma once

#include "core/domain/project_standard_profile.h"
#include "core/ui/app_export.h"
#include "shell/shell_context.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPainter;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
struct ProjectInfo;

// The cover preview of the edit dialog: the image cut to fill the box, else a building symbol,
// on a rounded box in the project colour.
class ZARN_APP_EXPORT ProjectCoverPreview : public QWidget {
    Q_OBJECT
public:
    explicit ProjectCoverPreview(QWidget* parent = nullptr);
    void setCover(const QString& imagePath, const QColor& color);
    static void paint(QPainter& p, const QRectF& rect, const QPixmap& cover, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QColor m_color;
};

// One colour to choose: a small circle, ringed and ticked while chosen.
class ZARN_APP_EXPORT ProjectColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ProjectColorSwatch(quint32 argb, QWidget* parent = nullptr);
    quint32 argb() const { return m_argb; }
    QSize sizeHint() const override { return {26, 26}; }
    static void paint(QPainter& p, const QRectF& rect, const QColor& color, bool chosen, const QColor& ring);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_argb;
};

// "Neues Projekt anlegen" and "Projekt bearbeiten": a project's master data, its country and
// with that its standards profile; the edit dialog also keeps the cover and the colour. Nothing
// is stored before the checks of the main button pass; the dialog closes once the workspace and
// the profile are saved.
class ZARN_APP_EXPORT ProjectDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { create, edit };

    // `projectId` names the project to edit; it must be in the workspace.
    ProjectDialog(ShellContext& context, Mode mode, const QString& projectId, QWidget* parent);

    // The types, colours and countries offered, in the order shown.
    static const QStringList& projectTypes();
    static const QList<quint32>& projectColors();
    // (code, label) of the four countries.
    static const QList<std::pair<QString, QString>>& countries();
    // Classification, library, exchange format and currency joined by " · ".
    static QString standardLine(const UnifiedCore::ProjectStandardProfile& profile);

private:
    QWidget* buildForm();
    QWidget* buildCoverRow();
    void fitHeight();
    void chooseCountry(int index);
    void chooseColor(quint32 argb);
    void pickImage();
    void refreshCover();
    void setError(const QString& text);
    void setBusy(bool busy);
    void submit();
    // The form's fields into the record; an edit keeps a type the list does not offer.
    void readFields(ProjectInfo& record, bool editing) const;
    void createProject();
    void saveProject();
    // Saves the profile after the workspace; the dialog closes on success and shows the error
    // line on failure.
    void saveProfileThenClose(const QString& projectId, const QString& snack,
                              const std::function<void()>& afterWorkspace = {});
    const ProjectInfo* project() const;

    ShellGuard m_context;
    Mode m_mode;
    QString m_projectId;
    UnifiedCore::ProjectStandardProfile m_profile;
    QString m_imagePath;
    quint32 m_color;

    QLayout* m_head = nullptr;
    QLayout* m_buttons = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_client = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_phase = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_country = nullptr;
    QLineEdit* m_standard = nullptr;
    QLineEdit* m_manager = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QPlainTextEdit* m_description = nullptr;
    ProjectCoverPreview* m_preview = nullptr;
    QList<ProjectColorSwatch*> m_swatches;
    QPushButton* m_image = nullptr;
    QPushButton* m_removeImage = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
};
