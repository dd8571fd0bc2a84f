/*
 * Edits the company's sender data and logo and shows them on a live letterhead preview. The page
 * starts on a waiting view and loads the profile asynchronously; fill() then sets the fields and
 * switches to the editor. From there each edit goes through markChanged() to refresh(), which
 * derives buttons, logo box and preview from the state flags and m_logoPath. Picking or removing a
 * logo changes the path held in memory; only save() writes the profile.
 */
#include "settings/company_profile_page.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString productLogoAsset = QStringLiteral(":/assets/branding/ZARNOVA_Logo_Report.png");
const QString headingText = QStringLiteral("VORSCHAU BERICHTSSEITE");
constexpr int headingGap = 8;
// Room for the page's shadow.
constexpr int shadowRoom = 4;

// A null image stands for no logo: an empty path, a missing file, a folder and undecodable data
// all end that way, and both callers test isNull().
QImage readLogo(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the image's metadata; without it a photo marked as rotated
    // would appear on its side.
    reader.setAutoTransform(true);
    return reader.read();
}

const QImage& productLogo()
{
    static const QImage logo(productLogoAsset);
    return logo;
}

QFont headingFont()
{
    QFont font = zarnFont(10.5, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

QLabel* sectionTitle(const QString& title)
{
    auto* label = new QLabel(title.toUpper());
    label->setFont(headingFont());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    label->setContentsMargins(0, 10, 0, 4);
    return label;
}

QLabel* hint(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(zarnFont(10.5, 400));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

} // namespace

// ---- preview

LetterheadPreview::LetterheadPreview(QWidget* parent) : QWidget(parent), m_heading(nullptr)
{
    setObjectName(QStringLiteral("company.preview"));
    setMaximumWidth(maxWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this flag the layout would not ask heightForWidth(), and the fixed vertical policy
    // would hold the height of sizeHint(), which fits only maxWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_input.productLogo = productLogo();
    m_input.family = ZarnThemeContext::instance().theme().family;
}

// Runs on every refresh, hence on every keystroke, so a loaded logo is read again only when the
// path changes. A path whose image came out null is tried again on each call.
void LetterheadPreview::setProfile(const CompanyProfile& profile)
{
    if (profile.logoPath != m_logoPath || (m_input.logo.isNull() && !profile.logoPath.isEmpty())) {
        m_logoPath = profile.logoPath;
        m_input.logo = readLogo(profile.logoPath);
    }
    m_input.profile = profile;
    update();
}

// Must agree with pageRect(), which measures the same heading font. A width of 408 gives a page
// 400 wide; as the page starts right after the gap, the 8 extra pixels of height all lie below it.
int LetterheadPreview::heightForWidth(int width) const
{
    const int heading = QFontMetrics(headingFont()).height();
    const int pageWidth = width - 2 * shadowRoom;
    return heading + headingGap + int(pageWidth / LetterheadPreviewPainter::aspect) + 2 * shadowRoom;
}

QSize LetterheadPreview::sizeHint() const
{
    return {maxWidth, heightForWidth(maxWidth)};
}

QRectF LetterheadPreview::pageRect() const
{
    const int heading = QFontMetrics(headingFont()).height();
    const double pageWidth = width() - 2 * shadowRoom;
    return {double(shadowRoom), double(heading + headingGap), pageWidth, pageWidth / LetterheadPreviewPainter::aspect};
}

void LetterheadPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(headingFont());
    p.setPen(zarn().textMuted.toQColor());
    p.drawText(QRect(0, 0, width(), QFontMetrics(headingFont()).height()), Qt::AlignLeft | Qt::AlignVCenter,
               headingText);
    LetterheadPreviewPainter::paint(p, pageRect(), m_input);
}

// ---- page

CompanyProfilePage::CompanyProfilePage(CompanyProfilePageInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("company.page"));
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* circle = new QProgressBar;
    circle->setObjectName(QStringLiteral("company.loading"));
    circle->setRange(0, 0);
    circle->setTextVisible(false);
    circle->setFixedSize(160, 4);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(circle, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_stack->addWidget(waiting);
    // Has to come before refresh(), which uses the buttons, logo box and preview created here. The
    // order of adding fixes the stack index: 0 is the waiting view, 1 the editor that fill()
    // selects.
    m_stack->addWidget(buildEditor());
    m_stack->setCurrentIndex(0);
    refresh();
    load();
}

QWidget* CompanyProfilePage::buildEditor()
{
    auto* editor = new QWidget;
    auto* outer = new QVBoxLayout(editor);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The thin bar of a running save or logo copy.
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("company.busy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(3);
    // The hidden bar keeps its 3 pixels, so the form below does not jump when refresh() shows or
    // hides it.
    QSizePolicy keep = m_busy->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(keep);
    outer->addWidget(m_busy);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 21, 24, 24);
    column->setSpacing(18);
    m_save = ZarnForm::button(QStringLiteral("company.save"), QStringLiteral("Speichern"), QStringLiteral("filled"),
                              QStringLiteral("save"), nullptr);
    connect(m_save, &QPushButton::clicked, this, &CompanyProfilePage::save);
    column->addWidget(new ZarnPageHeader(
        QStringLiteral("Meine Firma"),
        QStringLiteral("Absender für Mängelbericht, Abnahme, Bautagesbericht und alle weiteren PDFs"),
        ZarnIcons::icon(QStringLiteral("business"), 20, zarn().accent.toQColor()), {m_save}));

    // Starts stacked; arrange() later turns this same layout, and its stretch calls rely on the
    // form being item 0 and the preview item 1.
    m_body = new QBoxLayout(QBoxLayout::TopToBottom);
    m_body->setSpacing(18);
    m_form = buildForm();
    m_preview = new LetterheadPreview;
    m_body->addWidget(m_form);
    m_body->addWidget(m_preview, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addLayout(m_body);
    column->addStretch(1);
    outer->addLayout(column, 1);
    return editor;
}

QLineEdit* CompanyProfilePage::field(const QString& label, const QString& hintText, const QString& key)
{
    QLineEdit* edit =
        ZarnForm::lineField(key.isEmpty() ? QString() : QStringLiteral("company.") + key, QString(), hintText, nullptr);
    m_columns.append(ZarnForm::labelled(label, edit, nullptr));
    return edit;
}

QWidget* CompanyProfilePage::buildForm()
{
    const ZarnThemeTokens& t = zarn();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("company.form"));
    // The dot belongs to the object name and is escaped, since a style sheet would otherwise end
    // the id there. Selecting by id also keeps the border off the labels inside, which are QFrames
    // too.
    card->setStyleSheet(QStringLiteral("QFrame#company\\.form { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(css(t.surface), css(t.border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 8, 18, 18);
    layout->setSpacing(0);
    auto row = [&](const QList<QLineEdit*>& edits) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        // Takes the newest columns, so row() must directly follow the field() calls it lays out.
        // After the name row there is one column; street and zipCity make three, so first is 1 and
        // the loop adds columns 1 and 2.
        const qsizetype first = m_columns.size() - edits.size();
        for (qsizetype i = first; i < m_columns.size(); ++i)
            line->addWidget(m_columns[i], 1, Qt::AlignTop);
        layout->addLayout(line);
        layout->addSpacing(12);
    };

    layout->addWidget(sectionTitle(QStringLiteral("Firma")));
    QLineEdit* name =
        field(QStringLiteral("Firmenname"), QStringLiteral("z. B. Rheintal Hochbau AG"), QStringLiteral("name"));
    row({name});
    QLineEdit* street = field(QStringLiteral("Strasse / Nr."), QString(), QStringLiteral("street"));
    QLineEdit* zipCity = field(QStringLiteral("PLZ / Ort"), QStringLiteral("9490 Vaduz"), QStringLiteral("zipCity"));
    row({street, zipCity});
    QLineEdit* country = field(QStringLiteral("Land"), QStringLiteral("Liechtenstein"), QString());
    QLineEdit* vatId = field(QStringLiteral("UID / USt-IdNr. (optional)"), QString(), QString());
    row({country, vatId});
    QLineEdit* phone = field(QStringLiteral("Telefon"), QString(), QStringLiteral("phone"));
    QLineEdit* email = field(QStringLiteral("E-Mail"), QString(), QStringLiteral("email"));
    QLineEdit* website = field(QStringLiteral("Website"), QString(), QString());
    row({phone, email, website});

    layout->addWidget(sectionTitle(QStringLiteral("Bankverbindung (für Rechnungen und QR-Rechnung)")));
    QLineEdit* iban =
        field(QStringLiteral("IBAN"), QStringLiteral("LI.. / CH.. – für die QR-Rechnung"), QStringLiteral("iban"));
    QLineEdit* bankName = field(QStringLiteral("Bank"), QString(), QStringLiteral("bankName"));
    row({iban, bankName});

    layout->addWidget(sectionTitle(QStringLiteral("Logo")));
    layout->addWidget(buildLogoRow());
    layout->addSpacing(6);
    layout->addWidget(
        hint(QStringLiteral("PNG oder JPG, am besten quer und mit hellem oder transparentem Hintergrund.")));
    layout->addSpacing(12);

    layout->addWidget(sectionTitle(QStringLiteral("Absender")));
    QLineEdit* userName =
        field(QStringLiteral("Name"), QStringLiteral("Vor- und Nachname"), QStringLiteral("userName"));
    QLineEdit* userRole =
        field(QStringLiteral("Funktion"), QStringLiteral("z. B. Bauleitung"), QStringLiteral("userRole"));
    row({userName, userRole});
    layout->addWidget(hint(QStringLiteral("Der Name steht unter Unterschriften, als Verfasser von Berichten, "
                                          "Kommentaren und Markups und im App-Kopf.")));
    // profile() and fill() address the fields by position in this list, so a new field needs the
    // same place in all three. The order differs from the screen: vatId has index 7 although it
    // sits beside country.
    m_fields = {name, street, zipCity, country, phone, email, website, vatId, userName, userRole, iban, bankName};
    return card;
}

QWidget* CompanyProfilePage::buildLogoRow()
{
    m_logoBox = new QLabel;
    m_logoBox->setObjectName(QStringLiteral("company.logoBox"));
    m_logoBox->setFixedSize(180, 64);
    m_logoBox->setAlignment(Qt::AlignCenter);
    m_logoBox->setFont(zarnFont(11.5, 400));
    m_logoBox->setStyleSheet(
        QStringLiteral("QLabel { background: #FFFFFF; border: 1px solid %1; border-radius: 6px; color: %2; }")
            .arg(css(zarn().border), css(zarn().textMuted)));
    m_pickLogo = ZarnForm::button(QStringLiteral("company.logo"), QStringLiteral("Logo wählen …"),
                                  QStringLiteral("outlined"), QStringLiteral("image"), nullptr);
    connect(m_pickLogo, &QPushButton::clicked, this, &CompanyProfilePage::pickLogo);
    m_removeLogo = ZarnForm::button(QStringLiteral("company.logoRemove"), QStringLiteral("Entfernen"),
                                    QStringLiteral("text"), QString(), nullptr);
    connect(m_removeLogo, &QPushButton::clicked, this, &CompanyProfilePage::removeLogo);
    return new ZarnWrapRow({m_logoBox, m_pickLogo, m_removeLogo}, 12, false);
}

// Collects the current input, saved or not, with surrounding blanks trimmed. The logo path comes
// from m_logoPath, as no field holds it.
CompanyProfile CompanyProfilePage::profile() const
{
    auto text = [&](int i) { return m_fields[i]->text().trimmed(); };
    CompanyProfile profile;
    profile.name = text(0);
    profile.street = text(1);
    profile.zipCity = text(2);
    profile.country = text(3);
    profile.phone = text(4);
    profile.email = text(5);
    profile.website = text(6);
    profile.vatId = text(7);
    profile.userName = text(8);
    profile.userRole = text(9);
    profile.iban = text(10);
    profile.bankName = text(11);
    profile.logoPath = m_logoPath;
    return profile;
}

// A failed load is logged and then treated as an empty profile, so the page still leaves the
// waiting view and can be filled in by hand.
void CompanyProfilePage::load()
{
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository().load(); },
        [this](const CompanyProfile& profile) { fill(profile); },
        [this](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Firmenprofil nicht geladen: ") + ErrorLog::describe(error));
            fill({});
        });
}

// Ends the loading state. A further call would connect each field again, and one edit would then
// run markChanged() several times.
void CompanyProfilePage::fill(const CompanyProfile& profile)
{
    const QList<QString> values{profile.name,     profile.street,   profile.zipCity, profile.country,
                                profile.phone,    profile.email,    profile.website, profile.vatId,
                                profile.userName, profile.userRole, profile.iban,    profile.bankName};
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(values[i]);
    m_logoPath = profile.logoPath;
    m_loading = false;
    m_stack->setCurrentIndex(1);
    // Only now: filling the fields is no change.
    for (QLineEdit* edit : m_fields)
        connect(edit, &QLineEdit::textChanged, this, &CompanyProfilePage::markChanged);
    refresh();
    emit loaded();
}

void CompanyProfilePage::markChanged()
{
    m_changed = true;
    refresh();
}

void CompanyProfilePage::refresh()
{
    const bool busy = m_saving || m_picking;
    m_save->setEnabled(m_changed && !m_saving && !m_loading);
    // Locked during a save, so the text cannot drift from the copy being stored, and clearing
    // m_changed afterwards loses no typed edit. A logo copy leaves the fields open.
    for (QLineEdit* edit : m_fields)
        edit->setEnabled(!m_saving);
    m_pickLogo->setEnabled(!busy);
    m_removeLogo->setEnabled(!busy);
    m_removeLogo->setVisible(!m_logoPath.isEmpty());
    m_busy->setVisible(busy);
    const QString shown = m_logoBox->property("logoPath").toString();
    // The label remembers the path it last drew, so keystrokes do not scale the logo again. On the
    // first run with no logo both paths are empty and equal; the unset logoShown then forces the
    // draw that puts up the placeholder text.
    if (shown != m_logoPath || m_logoBox->property("logoShown").isNull()) {
        m_logoBox->setProperty("logoPath", m_logoPath);
        const QImage logo = readLogo(m_logoPath);
        m_logoBox->setProperty("logoShown", !logo.isNull());
        if (logo.isNull()) {
            m_logoBox->setPixmap({});
            m_logoBox->setText(QStringLiteral("Kein Logo"));
        } else {
            // Leaves 6 pixels free on each side, 168 by 52 in all. At a ratio of 1.5 the target is
            // 252 by 78 device pixels; a 1000 by 500 logo becomes 156 by 78 and, once the ratio is
            // set on the pixmap, takes up 104 by 52.
            const QSize room = m_logoBox->size() - QSize(12, 12);
            const qreal ratio = devicePixelRatioF();
            QPixmap pixmap =
                QPixmap::fromImage(logo.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(ratio);
            // Text first: a QLabel holds one kind of content, so setText() after setPixmap() would
            // drop the picture.
            m_logoBox->setText(QString());
            m_logoBox->setPixmap(pixmap);
        }
    }
    m_preview->setProfile(profile());
}

// Hands the picked file to the repository and takes over the path it returns, not the picked one.
// Cancelling the dialog changes nothing and emits no settled().
void CompanyProfilePage::pickLogo()
{
    if (m_saving || m_picking)
        return;
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    request.parent = this;
    const std::optional<QString> picked = FileDialogService::instance()->pickFile(request);
    if (!picked || picked->isEmpty())
        return;
    m_picking = true;
    refresh();
    // Through the repository's worker, so a save pressed meanwhile waits for the copy.
    ZarnAsync::run(
        this, [path = *picked] { return CompanyProfileRepository().storeLogo(path); },
        [this](const QString& stored) {
            // Cleared before markChanged(), whose refresh() would otherwise leave the logo buttons
            // disabled and the bar showing.
            m_picking = false;
            m_logoPath = stored;
            markChanged();
            emit settled();
        },
        [this](std::exception_ptr error) {
            // The former logo path and m_changed stay as they are, so a failed copy adds nothing
            // to save.
            m_picking = false;
            const QString message = ErrorLog::describe(error);
            ErrorLog::info(QStringLiteral("Firmenlogo nicht übernommen: ") + message);
            if (m_inputs.failure)
                m_inputs.failure(message);
            refresh();
            emit settled();
        });
}

// Forgets only the path; the image file is not touched here, and the stored profile keeps its logo
// until save().
void CompanyProfilePage::removeLogo()
{
    if (m_saving || m_logoPath.isEmpty())
        return;
    m_logoPath.clear();
    markChanged();
}

void CompanyProfilePage::save()
{
    if (m_saving || m_loading)
        return;
    m_saving = true;
    refresh();
    // One copy serves both the repository and onSaved, so the callback gets the values that were
    // handed over for saving.
    const CompanyProfile profile = this->profile();
    auto failed = [this](const QString& message) {
        if (m_inputs.failure)
            m_inputs.failure(QStringLiteral("Speichern nicht möglich: ") + message);
    };
    ZarnAsync::run(
        this, [profile] { CompanyProfileRepository().save(profile); },
        [this, profile, failed] {
            // A std::exception from onSaved is reported like a failed save and skips clearing
            // m_changed, so the button is enabled again for another try.
            try {
                if (m_inputs.onSaved)
                    m_inputs.onSaved(profile);
                m_changed = false;
                if (m_inputs.notice)
                    m_inputs.notice(QStringLiteral("Firmendaten gespeichert – sie gelten ab jetzt für alle Berichte."),
                                    4000);
            } catch (const std::exception& error) {
                failed(QString::fromUtf8(error.what()));
            }
            m_saving = false;
            refresh();
            emit settled();
        },
        [this, failed](std::exception_ptr error) {
            failed(ErrorLog::describe(error));
            m_saving = false;
            refresh();
            emit settled();
        });
}

void CompanyProfilePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Puts the preview beside the form from wideMin on, that width included, and below it otherwise.
// It runs on every resize, so it returns early when flag and layout direction already match.
void CompanyProfilePage::arrange()
{
    const bool wide = width() >= wideMin;
    if (wide == m_wide && m_body->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_wide = wide;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the width is shared 3 to 2, with the preview capped by its maximum width.
    // Stacked, the factors act on the height, and 0 favours neither widget.
    m_body->setStretch(0, wide ? 3 : 0);
    m_body->setStretch(1, wide ? 2 : 0);
    if (wide) {
        // The form takes three fifths; the preview at most its width of the rest.
        m_preview->setMaximumWidth(LetterheadPreview::maxWidth);
    }
    m_body->setAlignment(m_preview, Qt::AlignTop | Qt::AlignLeft);
}
