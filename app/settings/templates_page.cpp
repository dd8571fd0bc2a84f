/*
 * Lays out the templates page: a header with the folder button, an explanation, and two tab
 * buttons above a stack with the two panels. Both panels get the page's store and the same failure
 * callback. A tab press goes to showTab, which sets m_tab, and on to refreshTabs, which styles the
 * buttons and switches the stack. Button and panel are linked by index alone, so both have to be
 * added in the same order.
 */
#include "settings/templates_page.h"

#include "core/diagnostics/error_log.h"
#include "core/reports/report_files.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "settings/print_layout_panel.h"
#include "settings/text_templates_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int tabsMinHeight = 320;

// Takes the height it is given: its children's heights for a width would make the page grow.
class TabsHolder : public QWidget {
public:
    // QWidget would pass on the answer of its layout, which is true as soon as one panel says so.
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

// The fallback store is created even when inputs.store is set, because the argument of value_or is
// evaluated first.
TemplatesPage::TemplatesPage(TemplatesPageInputs inputs, QWidget* parent)
    : QWidget(parent), m_store(inputs.store.value_or(TemplateStore::inDataFolder()))
{
    setObjectName(QStringLiteral("templates.page"));
    const ZarnThemeTokens& t = zarn();
    // Not awaited: the texts tab waits for its own call.
    ZarnTask::run(
        this, [store = m_store] { store.ensureDefaults(); }, [] {},
        [](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Vorlagen nicht angelegt: ") + ErrorLog::describe(error));
        });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 21, 24, 24);
    column->setSpacing(12);
    QPushButton* folder = ZarnForm::button(QStringLiteral("templates.folder"), QStringLiteral("Vorlagenordner öffnen"),
                                           QStringLiteral("outlined"), QStringLiteral("folder"), nullptr);
    connect(folder, &QPushButton::clicked, this, [this] { ReportFiles::open(m_store.root()); });
    column->addWidget(new ZarnPageHeader(QStringLiteral("Vorlagen"), QString(),
                                         ZarnIcons::icon(QStringLiteral("description"), 20, t.accent.toQColor()),
                                         {folder}));
    auto* explanation = new QLabel(QStringLiteral(
        "Alles liegt als Dateien im Ordner „Vorlagen“ des ZARNOVA-Datenordners: Druckbild.json und die Texte (.json "
        "mit Formatierung, daneben .txt als reiner Text). „Standard“ gilt für alle, ein Ordner mit dem Firmennamen "
        "ersetzt ihn für diese Firma. Die Dateien lassen sich auch mit einem Texteditor bearbeiten."));
    explanation->setObjectName(QStringLiteral("templates.explanation"));
    explanation->setWordWrap(true);
    explanation->setFont(zarnFont(12, 400));
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(explanation);

    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    const QList<std::pair<QString, QString>> tabs{
        {QStringLiteral("templates.tab.layout"), QStringLiteral("Druckbild (Aussehen)")},
        {QStringLiteral("templates.tab.texts"), QStringLiteral("Texte (Dokument)")}};
    // i is the button's place in m_tabButtons and the panel's place in m_tabs, and has to match
    // layoutTab (0) and textsTab (1). The lambda takes it by value, since the loop variable is
    // gone when a press comes.
    for (int i = 0; i < tabs.size(); ++i) {
        auto* button = new QPushButton(tabs[i].second);
        button->setObjectName(tabs[i].first);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, i] { showTab(i); });
        m_tabButtons.append(button);
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    column->addLayout(tabRow);

    // The tabs take the height the page has: their long parts (the settings, the sheet) scroll
    // inside them, so the page itself never grows past its room and the action rows stay in view.
    auto* holder = new TabsHolder;
    // Ignored drops the panels' size hints, so the holder takes what the stretch gives it; the
    // minimum height is its floor.
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    holder->setMinimumHeight(tabsMinHeight);
    m_tabs = new QStackedLayout(holder);
    PrintLayoutPanelInputs layoutInputs;
    layoutInputs.store = m_store;
    layoutInputs.failure = inputs.failure;
    m_layoutPanel = new PrintLayoutPanel(std::move(layoutInputs));
    m_tabs->addWidget(m_layoutPanel);
    TextTemplatesPanelInputs textInputs;
    textInputs.store = m_store;
    // Moved only now that the layout panel has its copy; the other way round that panel could be
    // left without a callback.
    textInputs.failure = std::move(inputs.failure);
    m_textsPanel = new TextTemplatesPanel(std::move(textInputs));
    m_tabs->addWidget(m_textsPanel);
    column->addWidget(holder, 1);
    // Last, because it needs the buttons and the filled stack.
    refreshTabs();
}

void TemplatesPage::showTab(int tab)
{
    // With two buttons only 0 and 1 pass; any other value leaves the shown tab as it is.
    if (tab < 0 || tab >= m_tabButtons.size())
        return;
    m_tab = tab;
    refreshTabs();
}

void TemplatesPage::refreshTabs()
{
    const ZarnThemeTokens& t = zarn();
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool current = i == m_tab;
        // The other tab keeps a transparent border of the same 2px, so the row does not jump in
        // height when the choice moves.
        m_tabButtons[i]->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-bottom: 2px solid %1; padding: 8px 14px; color: %2; "
                           "font-weight: %3; background: transparent; }")
                .arg(current ? css(t.accent) : QStringLiteral("transparent"), css(current ? t.text : t.textMuted),
                     current ? QStringLiteral("700") : QStringLiteral("500")));
    }
    m_tabs->setCurrentIndex(m_tab);
}
