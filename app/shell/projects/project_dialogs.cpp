/*
 * Builds the dialog that creates or edits a project, paints its cover preview and colour swatches,
 * and opens it for the shell's pages. The constructor fills the form from a blank or stored
 * record, and edits stay in the widgets and a few members (profile, colour, image path) until
 * submit. Submit checks the required fields and the project number, writes the record into the
 * workspace, and passes on to saveProfileThenClose. That saves the workspace first and the
 * standard profile second, and closes the dialog only after both. Because these steps run
 * asynchronously, they hold guarded pointers to the dialog and the context.
 */
#include "shell/projects/project_dialogs.h"

#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/workspace_records.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/training/training_project_seeder.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/workspace/workspace_models.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_context.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using UnifiedCore::ProjectStandardProfile;
using ZarnForm::choiceField;
using ZarnForm::formRow;
using ZarnForm::labelled;
using ZarnForm::lineField;

namespace {

// Used for both the fixed width and the resize in fitHeight, so the two cannot disagree.
constexpr int projectDialogWidth = 720;

// The country of the last project a user made, for a company without a country of its own.
std::optional<QString> lastProjectCountry(const QList<ProjectInfo>& projects)
{
    // The training project is passed over because its country was not chosen by a user. With the
    // list A, B, training, the backward walk returns B's country; with the training project alone
    // the result is nullopt.
    const QString training = TrainingProjectSeeder::projectId();
    for (auto it = projects.crbegin(); it != projects.crend(); ++it)
        if (it->id != training)
            return it->countryProfile;
    return std::nullopt;
}

// Takes the five stored values as they are instead of deriving them from the country, so a project
// whose stored standard differs from its country's default keeps it when edited. The order of the
// values must match the constructor of the profile.
ProjectStandardProfile profileOf(const ProjectInfo& project)
{
    return {project.countryProfile, project.classificationSystem, project.librarySystem, project.exchangeFormat,
            project.currency};
}

// Counterpart of profileOf: all five fields are written together, so a record never mixes the
// country of one profile with the currency or format of another.
void applyProfile(ProjectInfo& project, const ProjectStandardProfile& profile)
{
    project.countryProfile = profile.countryCode();
    project.classificationSystem = profile.classificationSystem();
    project.librarySystem = profile.librarySystem();
    project.exchangeFormat = profile.exchangeFormat();
    project.currency = profile.currency();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ProjectCoverPreview

ProjectCoverPreview::ProjectCoverPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(116, 78);
}

// Keeps only the path and the colour; the image is fetched in paintEvent, so a file that has
// disappeared by then shows the icon instead.
void ProjectCoverPreview::setCover(const QString& imagePath, const QColor& color)
{
    m_path = imagePath;
    m_color = color;
    update();
}

void ProjectCoverPreview::paint(QPainter& p, const QRectF& rect, const QPixmap& cover, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it sharp and inside
    // the widget. The 116 × 78 preview gives a box of 115 × 77.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    // The pale tint lies under everything, so it shows behind the icon and through transparent
    // parts of a cover.
    QColor fill = color;
    fill.setAlphaF(0.1);
    p.fillPath(shape, fill);
    if (!cover.isNull()) {
        p.setClipPath(shape);
        // Scales the cover until it fills the box and lets the clip path cut the excess. A 400 ×
        // 200 image in a 115 × 77 box takes the larger factor, 0.385, and becomes 154 × 77;
        // centred, it loses 19.5 on the left and on the right.
        const QSizeF size = QSizeF(cover.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, cover, QRectF(cover.rect()));
        // The outline is centred on the edge of the shape, so with the clip still active its outer
        // half would be cut off.
        p.setClipping(false);
    } else {
        const int icon = 34;
        // The pixmap is requested at the device's pixel ratio so that the icon stays sharp on
        // scaled screens, while the position is computed in logical pixels.
        p.drawPixmap(QPointF(box.center().x() - icon / 2.0, box.center().y() - icon / 2.0),
                     ZarnIcons::pixmap(QStringLiteral("apartment"), icon, color, p.device()->devicePixelRatioF()));
    }
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

void ProjectCoverPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap cover =
        !m_path.isEmpty() && QFileInfo(m_path).isFile() ? WorkspaceModels::coverImage(m_path) : QPixmap();
    paint(p, QRectF(rect()), cover, m_color);
}

// ---------------------------------------------------------------------------------------------
// ProjectColorSwatch

ProjectColorSwatch::ProjectColorSwatch(quint32 argb, QWidget* parent) : QAbstractButton(parent), m_argb(argb)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ProjectColorSwatch::paint(QPainter& p, const QRectF& rect, const QColor& color, bool chosen, const QColor& ring)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (chosen) {
        p.setPen(QPen(ring, 3));
        // A 3 px pen reaches 1.5 px to each side of its path, so this inset keeps the whole ring
        // inside the rectangle.
        p.drawEllipse(rect.adjusted(1.5, 1.5, -1.5, -1.5));
        const QRectF r = rect.adjusted(7, 7, -7, -7);
        QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        // The tick runs from the middle of the left side down to a low point at 40 % of the width
        // and up to the right. In a 28 × 28 swatch the inner square spans 7 to 21, which gives (7,
        // 14), (12.6, 18.9) and (21, 9.8).
        p.drawPolyline(QList<QPointF>{{r.left(), r.center().y()},
                                      {r.left() + r.width() * 0.4, r.bottom() - r.height() * 0.15},
                                      {r.right(), r.top() + r.height() * 0.2}});
    } else {
        p.drawEllipse(rect.adjusted(1, 1, -1, -1));
    }
    p.restore();
}

void ProjectColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), QColor::fromRgba(m_argb), isChecked(), zarn().text.toQColor());
}

// ---------------------------------------------------------------------------------------------
// ProjectDialog

const QStringList& ProjectDialog::projectTypes()
{
    static const QStringList types = {QStringLiteral("Neubau"), QStringLiteral("Umbau"), QStringLiteral("Sanierung"),
                                      QStringLiteral("Infrastruktur"), QStringLiteral("Sonstiges")};
    return types;
}

// Colours are 0xAARRGGBB and must stay distinct, since refreshCover marks the chosen swatch by
// comparing values. The position of a colour becomes part of its swatch's object name, so
// reordering the list changes those names.
const QList<quint32>& ProjectDialog::projectColors()
{
    static const QList<quint32> colors = {0xFF1677D2, 0xFF102A43, 0xFF2E9D59, 0xFFE5A323, 0xFFD94A4A, 0xFF7C4DFF,
                                          0xFF00897B, 0xFF5D6D7E, 0xFF8D6E63, 0xFFE91E63, 0xFF00ACC1, 0xFF546E7A};
    return colors;
}

// The code is what the combo box carries as item data and what the profile is built from; the
// label is only shown.
const QList<std::pair<QString, QString>>& ProjectDialog::countries()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("AT"), QStringLiteral("Österreich · ÖNORM")},
        {QStringLiteral("DE"), QStringLiteral("Deutschland · DIN / GAEB")},
        {QStringLiteral("CH"), QStringLiteral("Schweiz · BKP / NPK")},
        {QStringLiteral("LI"), QStringLiteral("Liechtenstein · BKP / NPK")},
    };
    return list;
}

// Joins the four parts without dropping empty ones: the parts A, empty, C and D still give three
// separators.
QString ProjectDialog::standardLine(const ProjectStandardProfile& profile)
{
    return QStringList{profile.classificationSystem(), profile.librarySystem(), profile.exchangeFormat(),
                       profile.currency()}
        .join(QStringLiteral(" · "));
}

// The member values set here are only starting points, which buildForm replaces from the project
// or the default country. Mode, project id and context must be set before buildForm runs, because
// it reads all three.
ProjectDialog::ProjectDialog(ShellContext& context, Mode mode, const QString& projectId, QWidget* parent)
    : QDialog(parent), m_context(context), m_mode(mode), m_projectId(projectId),
      m_profile(ProjectStandardProfile::forCountry(QStringLiteral("AT"))), m_color(ProjectInfo::defaultColor)
{
    const bool create = mode == Mode::create;
    setObjectName(create ? QStringLiteral("project.createDialog") : QStringLiteral("project.editDialog"));
    setWindowTitle(create ? QStringLiteral("Neues Projekt anlegen") : QStringLiteral("Projekt bearbeiten"));
    const QString titleIcon = create ? QStringLiteral("business") : QStringLiteral("edit");
    setWindowIcon(ZarnIcons::icon(titleIcon, 22, zarn().accent.toQColor()));
    // The dialog deletes itself once closed, so nobody has to own the pointer made by the show
    // functions. Callbacks that can arrive later must check a QPointer first.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    m_head = ZarnForm::dialogHead(ZarnIcons::pixmap(titleIcon, 24, zarn().accent.toQColor(), devicePixelRatioF()),
                                  windowTitle(), this);
    column->addLayout(m_head);

    m_scroll = ZarnForm::scrollingForm(buildForm(), this);
    column->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    m_buttons = buttons;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("project.cancel"));
    cancel->setProperty("zarnKind", QStringLiteral("text"));
    // Push buttons in a QDialog are auto-default, so without this a focused cancel button would
    // take the Return key away from the submit button.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_submit = new QPushButton(create ? QStringLiteral("Projekt anlegen") : QStringLiteral("Speichern"), this);
    m_submit->setObjectName(create ? QStringLiteral("project.create") : QStringLiteral("project.save"));
    m_submit->setProperty("zarnKind", QStringLiteral("filled"));
    m_submit->setIcon(ZarnIcons::icon(create ? QStringLiteral("check") : QStringLiteral("save"), 18,
                                      ZarnThemeContext::instance().theme().components.filledButtonText.toQColor()));
    // Return in a field presses it.
    m_submit->setDefault(true);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ProjectDialog::submit);

    setFixedWidth(projectDialogWidth);
    // Has to come last: fitHeight reads the head, the scroll area and the button row, which all
    // exist only now.
    fitHeight();
}

void ProjectDialog::fitHeight()
{
    // As tall as the form, as far as the window allows; beyond that the form scrolls.
    const QMargins margins = layout()->contentsMargins();
    // Everything around the form: the outer margins, the head, the button row and the two gaps
    // between the three parts of the column.
    const int chrome = margins.top() + margins.bottom() + 2 * layout()->spacing() + m_head->sizeHint().height() +
                       m_buttons->sizeHint().height();
    const int wanted = m_scroll->widget()->sizeHint().height() + chrome + 8;
    // Leaves 40 px of the parent window free, or assumes 900 without a parent. In a window 800
    // high, a form that wants 1000 gets 760 and scrolls; the lower bound of 320 wins even when the
    // window is smaller than that.
    const int available = parentWidget() ? parentWidget()->window()->height() - 40 : 900;
    resize(projectDialogWidth, std::max(320, std::min(wanted, available)));
}

QWidget* ProjectDialog::buildForm()
{
    const bool create = m_mode == Mode::create;
    ProjectInfo start;
    if (create) {
        start.projectManager = m_context->userName();
        // The company profile names no country yet, so the last project's country stands in.
        start.countryProfile = ProjectStandardProfile::defaultCountryCode(
            QString(), lastProjectCountry(m_context->workspace().projects()));
        // Must be set before the standard line is filled further down, since that text is made
        // from m_profile.
        m_profile = ProjectStandardProfile::forCountry(start.countryProfile);
    } else {
        // The project must exist here, as the pointer is not tested; showEditProjectDialog looks
        // it up before it constructs the dialog.
        start = *project();
        m_profile = profileOf(start);
        m_imagePath = start.imagePath;
        m_color = quint32(start.colorValue);
    }

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);

    if (create) {
        auto* heading = new QLabel(QStringLiteral("PROJEKTSTAMMDATEN"), form);
        heading->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; letter-spacing: 1px;")
                                   .arg(css(zarn().textMuted)));
        column->addWidget(heading);
    }

    m_number = lineField(QStringLiteral("project.number"), start.number,
                         create ? QStringLiteral("z. B. P-2026-003") : QString(), form);
    m_name = lineField(QStringLiteral("project.name"), start.name,
                       create ? QStringLiteral("Projektbezeichnung") : QString(), form);
    column->addLayout(formRow({{labelled(QStringLiteral("Projektnummer *"), m_number, form), 1},
                               {labelled(QStringLiteral("Projektname *"), m_name, form), 2}}));

    m_location = lineField(QStringLiteral("project.location"), start.location, {}, form);
    m_client = lineField(QStringLiteral("project.client"), start.client, {}, form);
    column->addLayout(formRow({{labelled(QStringLiteral("Ort / Adresse"), m_location, form), 1},
                               {labelled(QStringLiteral("Bauherr / Auftraggeber"), m_client, form), 1}}));

    // Stored values outside the lists: the phase and status fall back, the type shows no choice
    // and stays as it is unless one is picked.
    const int phase = projectPhases().indexOf(start.phase);
    const int status = projectStatuses().indexOf(start.status);
    m_type = choiceField(QStringLiteral("project.type"), projectTypes(), int(projectTypes().indexOf(start.type)), form);
    m_phase = choiceField(QStringLiteral("project.phase"), projectPhases(),
                          phase < 0 ? int(projectPhases().indexOf(QStringLiteral("Planung"))) : int(phase), form);
    m_status = choiceField(QStringLiteral("project.status"), projectStatuses(), status < 0 ? 0 : int(status), form);
    column->addLayout(formRow({{labelled(QStringLiteral("Projektart"), m_type, form), 1},
                               {labelled(QStringLiteral("Projektphase"), m_phase, form), 1},
                               {labelled(QStringLiteral("Status"), m_status, form), 1}}));

    m_country = new QComboBox(form);
    m_country->setObjectName(QStringLiteral("project.country"));
    // Stays -1 when the stored country is not in the list. The box then shows no choice and the
    // stored profile is kept until a country is picked.
    int countryIndex = -1;
    for (const auto& [code, label] : countries()) {
        if (code == start.countryProfile)
            countryIndex = int(m_country->count());
        m_country->addItem(label, code);
    }
    // Needed even for -1, because adding the first item to an empty combo box selects it.
    m_country->setCurrentIndex(countryIndex);
    m_standard = lineField(QStringLiteral("project.standard"), standardLine(m_profile), {}, form);
    m_standard->setReadOnly(true);
    m_standard->setFocusPolicy(Qt::NoFocus);
    column->addLayout(formRow({{labelled(QStringLiteral("Land / Normprofil"), m_country, form), 1},
                               {labelled(QStringLiteral("Projektstandard"), m_standard, form), 2}}));
    // Connected only after the box is filled. Otherwise adding the items and setting the index
    // would run chooseCountry, which replaces the project's stored profile with the country's
    // default and writes to m_standard, a field that must already exist.
    connect(m_country, &QComboBox::currentIndexChanged, this, &ProjectDialog::chooseCountry);

    const QString dateHint = create ? QStringLiteral("TT.MM.JJJJ") : QString();
    m_manager = lineField(QStringLiteral("project.manager"), start.projectManager, {}, form);
    m_start = lineField(QStringLiteral("project.start"), start.startDate, dateHint, form);
    m_end = lineField(QStringLiteral("project.end"), start.endDate, dateHint, form);
    column->addLayout(formRow(
        {{labelled(QStringLiteral("Projektleiter"), m_manager, form), 1},
         {labelled(QStringLiteral("Projektbeginn"), m_start, form), 1},
         {labelled(create ? QStringLiteral("Geplante Fertigstellung") : QStringLiteral("Fertigstellung"), m_end, form),
          1}}));

    m_description = new QPlainTextEdit(start.description, form);
    m_description->setObjectName(QStringLiteral("project.description"));
    // Tab moves on to the next field, as in the single-line fields, instead of inserting a tab
    // character.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 18);
    column->addWidget(labelled(QStringLiteral("Beschreibung"), m_description, form));

    // Creating offers no cover or colour, so the preview, the image buttons and the swatches exist
    // only in edit mode. Whatever calls refreshCover must therefore come from this row.
    if (!create)
        column->addWidget(buildCoverRow());

    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("project.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;")
                               .arg(css(zarn().danger), create ? QStringLiteral("600") : QStringLiteral("400")));
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch();
    return form;
}

// The box starts without a parent and is taken over by the form when buildForm adds it to the
// layout. The closing refreshCover gives the image button its text, shows or hides the remove
// button and marks the stored colour.
QWidget* ProjectDialog::buildCoverRow()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Projektbild & Farbe"), box);
    heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().text)));
    column->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_preview = new ProjectCoverPreview(box);
    m_preview->setObjectName(QStringLiteral("project.image.preview"));
    row->addWidget(m_preview, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(6);
    for (int i = 0; i < projectColors().size(); ++i) {
        auto* swatch = new ProjectColorSwatch(projectColors().at(i), box);
        swatch->setObjectName(QStringLiteral("project.color.") + QString::number(i));
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] { chooseColor(swatch->argb()); });
        m_swatches.append(swatch);
        swatches->addWidget(swatch);
    }
    swatches->addStretch();
    side->addLayout(swatches);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_image = new QPushButton(box);
    m_image->setObjectName(QStringLiteral("project.image"));
    m_image->setProperty("zarnKind", QStringLiteral("outlined"));
    m_image->setIcon(ZarnIcons::icon(QStringLiteral("image"), 18, zarn().accent.toQColor()));
    m_image->setAutoDefault(false);
    buttons->addWidget(m_image);
    m_removeImage = new QPushButton(QStringLiteral("Bild entfernen"), box);
    m_removeImage->setObjectName(QStringLiteral("project.image.remove"));
    m_removeImage->setProperty("zarnKind", QStringLiteral("text"));
    m_removeImage->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, zarn().accent.toQColor()));
    m_removeImage->setAutoDefault(false);
    buttons->addWidget(m_removeImage);
    buttons->addStretch();
    side->addLayout(buttons);
    side->addStretch();
    row->addLayout(side, 1);
    column->addLayout(row);

    connect(m_image, &QPushButton::clicked, this, &ProjectDialog::pickImage);
    // Only forgets the path; the project keeps its image until saveProject finds the path empty
    // and clears it in the record.
    connect(m_removeImage, &QPushButton::clicked, this, [this] {
        m_imagePath.clear();
        refreshCover();
    });
    refreshCover();
    return box;
}

void ProjectDialog::chooseCountry(int index)
{
    // An index of -1 means no selection, and the profile chosen last stays in place.
    if (index < 0)
        return;
    m_profile = ProjectStandardProfile::forCountry(m_country->itemData(index).toString());
    m_standard->setText(standardLine(m_profile));
}

void ProjectDialog::chooseColor(quint32 argb)
{
    m_color = argb;
    refreshCover();
}

void ProjectDialog::pickImage()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Projektbild auswählen");
    request.allowedExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("webp")};
    request.parent = this;
    // The dialog may be deleted while the user is choosing a file, so the guard is tested before
    // any member is touched.
    const QPointer<ProjectDialog> guard(this);
    const std::optional<QString> picked = FileDialogService::instance()->pickFile(request);
    if (!guard || !picked || picked->isEmpty())
        return;
    // The picked path is only remembered and previewed here. The file is copied in saveProject, so
    // cancelling the dialog leaves no copy behind.
    m_imagePath = *picked;
    refreshCover();
}

void ProjectDialog::refreshCover()
{
    const bool hasImage = !m_imagePath.isEmpty();
    m_image->setText(hasImage ? QStringLiteral("Bild ändern") : QStringLiteral("Bild auswählen"));
    m_removeImage->setVisible(hasImage);
    m_preview->setCover(m_imagePath, QColor::fromRgba(m_color));
    // Sets every swatch again, because a click on a checkable button has already toggled it:
    // clicking the chosen colour would otherwise uncheck it. A stored colour outside the palette
    // marks none and is kept until one is picked.
    for (ProjectColorSwatch* swatch : m_swatches)
        swatch->setChecked(swatch->argb() == m_color);
}

// An empty text hides the label. The height is fitted again each time because the label adds to
// the form's height only while it is visible.
void ProjectDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    fitHeight();
}

// Blocks only a second submit, by click or by Return. Cancel stays usable, so the dialog can be
// closed while a save is still running.
void ProjectDialog::setBusy(bool busy)
{
    m_submit->setEnabled(!busy);
}

// Looks the project up afresh on each call, so a project removed while the dialog is open gives
// null, as does a context that is gone.
const ProjectInfo* ProjectDialog::project() const
{
    return m_context ? m_context->workspace().findProject(m_projectId) : nullptr;
}

// Runs the checks before anything is written. A ZarnError from the number check or from either
// save path ends in the catch block, which shows its message and enables the button again, since
// the save may already have disabled it.
void ProjectDialog::submit()
{
    if (!m_context)
        return;
    const QString number = m_number->text().trimmed();
    const QString name = m_name->text().trimmed();
    if (number.isEmpty() || name.isEmpty()) {
        setError(QStringLiteral("Projektnummer und Projektname sind Pflichtfelder."));
        return;
    }
    try {
        // The new project has no id yet, so every project counts.
        m_context->workspace().checkProjectNumber(number, m_mode == Mode::create ? QString() : m_projectId);
        if (m_mode == Mode::create)
            createProject();
        else
            saveProject();
    } catch (const ZarnError& error) {
        setError(error.message());
        setBusy(false);
    }
}

void ProjectDialog::readFields(ProjectInfo& record, bool editing) const
{
    // Trimmed in the same way as in submit, so the number stored is exactly the one that was
    // checked.
    record.number = m_number->text().trimmed();
    record.name = m_name->text().trimmed();
    record.location = m_location->text().trimmed();
    record.client = m_client->text().trimmed();
    // An edit keeps a type the list does not offer.
    if (!editing || m_type->currentIndex() >= 0)
        record.type = m_type->currentText();
    // Phase and status are taken from the boxes without the exception made for the type, so a
    // stored value outside the lists is replaced by the fallback shown in the form.
    record.phase = m_phase->currentText();
    record.status = m_status->currentText();
    record.projectManager = m_manager->text().trimmed();
    record.startDate = m_start->text().trimmed();
    record.endDate = m_end->text().trimmed();
    record.description = m_description->toPlainText().trimmed();
}

void ProjectDialog::createProject()
{
    ShellContext& context = *m_context;
    ProjectInfo record;
    record.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    readFields(record, false);
    record.colorValue = ProjectInfo::defaultColor;
    applyProfile(record, m_profile);

    m_projectId = record.id;
    setError({});
    setBusy(true);
    // The lambda captures locals by reference, so it relies on redraw running it before returning.
    // The project is added first, because making it active and announcing the switch refer to a
    // project the workspace must already hold.
    context.redraw([&] {
        context.workspace().addProject(record);
        context.workspace().setActiveProject(record.id);
        ShellProjects::projectSwitched(context);
        // The projects page, where the new project's card stands marked as the active one: the
        // overview of module 0 has no project start to show yet.
        context.goToModule(1);
    });
    saveProfileThenClose(record.id, QStringLiteral("Projekt ") + record.number + QStringLiteral(" · ") + record.name +
                                        QStringLiteral(" wurde angelegt – der Projektstart führt durch die nächsten "
                                                       "Schritte."));
}

void ProjectDialog::saveProject()
{
    ShellContext& context = *m_context;
    const ProjectInfo* found = project();
    if (!found) {
        reject();
        return;
    }
    // Works on a copy, so fields the form does not show keep their values and an early return
    // leaves the workspace unchanged.
    ProjectInfo record = *found;
    const QString oldImage = record.imagePath;
    // Three cases: a newly picked path is copied and the copy's path stored, an empty path clears
    // the image, and an unchanged path keeps the old one. The copy comes before the workspace
    // update, so a failed copy leaves the project as it was and the dialog open.
    QString image = oldImage;
    if (!m_imagePath.isEmpty() && m_imagePath != oldImage) {
        try {
            image = ZarnWorkspace::copyProjectImage(record.id, m_imagePath);
        } catch (const ZarnError& error) {
            setError(QStringLiteral("Projektbild nicht übernommen: ") + error.message());
            return;
        }
    } else if (m_imagePath.isEmpty()) {
        image.clear();
    }

    readFields(record, true);
    record.imagePath = image;
    record.colorValue = m_color;
    applyProfile(record, m_profile);

    setError({});
    setBusy(true);
    context.redraw([&] { context.workspace().updateProject(record); });
    // The old cover goes once the saved workspace no longer names it.
    const QString replaced = oldImage != image ? oldImage : QString();
    saveProfileThenClose(record.id, {}, [replaced, image] { ShellProjects::removeReplacedCover(replaced, image); });
}

void ProjectDialog::saveProfileThenClose(const QString& projectId, const QString& snack,
                                         const std::function<void()>& afterWorkspace)
{
    // The callbacks capture copies and guarded pointers instead of this, since the user may close
    // the dialog before they run. Copying the profile also fixes the value to be saved, even if
    // another country is chosen meanwhile.
    const ShellGuard state = m_context;
    const QPointer<ProjectDialog> dialog(this);
    const ProjectStandardProfile profile = m_profile;
    state->workspace().save([state, dialog, projectId, profile, snack, afterWorkspace] {
        // Runs before the context is checked, so the follow-up work on the cover does not depend
        // on the shell still being there.
        if (afterWorkspace)
            afterWorkspace();
        if (!state)
            return;
        // The first function does the database work and touches only its own copies; the dialog
        // and the context are used only in the two callbacks that follow.
        ZarnAsync::run(
            state->lifetime(),
            [projectId, profile] {
                UnifiedCoreRepository(ZarnDatabase::instance()).saveProjectProfile(projectId, profile);
            },
            [state, dialog, snack] {
                // A dialog cancelled during the save is deleted or hidden by now. The data is
                // stored all the same, but there is nothing left to accept and no message is
                // shown.
                if (!dialog || !dialog->isVisible())
                    return;
                dialog->accept();
                if (!snack.isEmpty() && state)
                    state->showSnack(snack);
            },
            [dialog](std::exception_ptr error) {
                const QString text =
                    QStringLiteral("Normprofil konnte nicht gespeichert werden: ") + ZarnFailure::message(error);
                // Logged before the dialog is checked, so the failure is recorded even when no
                // dialog is left to show it.
                ErrorLog::info(text);
                if (!dialog)
                    return;
                dialog->setError(text);
                dialog->setBusy(false);
            });
    });
}

// ---------------------------------------------------------------------------------------------
// ShellProjects

namespace {

// Over the main window, so the dialog outlives the page that asked for it.
QWidget* dialogParent(const ShellContext& context, QWidget* parent)
{
    // The window chosen here also limits the dialog's height, because fitHeight measures the
    // parent's window.
    if (parent)
        return parent->window();
    return context.dialogParent();
}

} // namespace

void ShellProjects::showCreateProjectDialog(ShellContext& context, QWidget* parent)
{
    auto* dialog = new ProjectDialog(context, ProjectDialog::Mode::create, {}, dialogParent(context, parent));
    // Returns at once, without waiting for the user; the result reaches the workspace through
    // submit.
    dialog->open();
}

void ShellProjects::showEditProjectDialog(ShellContext& context, const QString& projectId, QWidget* parent,
                                          std::function<void()> closed)
{
    // An unknown id opens nothing but still runs the callback, so a caller waiting for it is not
    // left hanging. The check also meets buildForm's need for an existing project.
    if (!context.workspace().findProject(projectId)) {
        if (closed)
            closed();
        return;
    }
    auto* dialog = new ProjectDialog(context, ProjectDialog::Mode::edit, projectId, dialogParent(context, parent));
    // The finished signal comes after saving as well as after cancelling, so the callback does not
    // tell which of the two happened.
    if (closed)
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)](int) { closed(); });
    dialog->open();
}
