#pragma once

#include "core/theme/zarn_appearance.h"
#include "core/ui/app_export.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;
class ZarnThemeController;

struct AppearanceSwatch {
    QString name;
    quint32 argb;
};

// One style card: the miniature window (two for system), the radio mark, title and description.
class ZARN_APP_EXPORT AppearanceStyleCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 210;
    static constexpr int miniatureHeight = 104;

    AppearanceStyleCard(ZarnThemeStyle style, QWidget* parent = nullptr);
    void setState(bool current, quint32 accent);
    ZarnThemeStyle style() const { return m_style; }
    bool current() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textHeight() const;
    ZarnThemeStyle m_style;
    bool m_current = false;
    quint32 m_accent = 0xFF1677D2;
};

// A round accent swatch; the current one has a ring in the text colour and a check mark.
class ZARN_APP_EXPORT AppearanceSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 34;

    AppearanceSwatchButton(const AppearanceSwatch& swatch, QWidget* parent = nullptr);
    void setRinged(bool ringed);
    bool ringed() const { return m_ringed; }
    quint32 argb() const { return m_swatch.argb; }
    QSize sizeHint() const override { return {diameter + 6, diameter + 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceSwatch m_swatch;
    bool m_ringed = false;
};

// The settings page "Darstellung": style, accent colour, font and text size of this PC. Every
// choice goes straight to the theme controller, which keeps, stores and applies it; the page
// reads the current appearance back from the controller after each change.
class ZARN_APP_EXPORT AppearancePage : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 defaultAccent = 0xFF1677D2;
    static constexpr int glassBuild = 22621;

    explicit AppearancePage(ZarnThemeController* controller, QWidget* parent = nullptr);

    static const QList<AppearanceSwatch>& swatches();
    static const QList<double>& sizeSteps();
    static QString cardTitle(ZarnThemeStyle style);
    static QString cardDescription(ZarnThemeStyle style);
    // "#" and the six upper-case hex digits of the colour's lower 24 bits.
    static QString hexOf(quint32 argb);
    // The opaque colour of "#RRGGBB" or "RRGGBB" (either case, trimmed); none for anything else.
    static std::optional<quint32> parseHex(const QString& text);
    // The hint of the section "Thema" for a Windows build number (0 off Windows).
    static QString themeHint(int windowsBuild);
    static bool sizeSelected(double current, double step);

    QLineEdit* hexField() const { return m_hex; }

private:
    void set(const ZarnAppearance& appearance);
    ZarnAppearance current() const;
    void submitHex();
    void reset();
    void refresh();
    QWidget* section(const QString& title, const QString& hint, QWidget* content);
    QWidget* buildStyles();
    QWidget* buildAccents();
    QWidget* buildFonts();
    QWidget* buildSizes();
    QWidget* buildPreview();

    QPointer<ZarnThemeController> m_controller;
    ZarnAppearance m_fallback;
    QLineEdit* m_hex = nullptr;
    QList<AppearanceStyleCard*> m_cards;
    QList<AppearanceSwatchButton*> m_swatches;
    QList<QPushButton*> m_fontChips;
    QList<QPushButton*> m_sizeChips;
};
