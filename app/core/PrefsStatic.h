#pragma once
// The banner across the top of the main dialog and of every tool: window text at the
// left, a second text engraved right-aligned into a horizontal gradient. Frameless
// dialogs are dragged by it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <optional>

class CPrefsStatic : public QLabel {
    Q_OBJECT
public:
    explicit CPrefsStatic(QWidget* parent = nullptr);

    // Set these before the banner is first shown: the fonts are made once.
    QString m_strFontName;      // empty: the window text uses the parent's font
    int m_nFontSize = 12;       // cell height of the window text's font, pixels
    int m_nFontWeight = 400;    // 100..900
    QColor m_crText;            // default: the system button face colour
    QColor m_crGradient;        // default: the system button face colour
    QString m_strRightText;

    // The look every tool dialog gives its banner: bold 14-pixel "MS Shell Dlg" text on
    // the button face, the current model at the right. Call before it is first shown.
    void UseToolLook();

    // The background as rendered for a w x h banner (bands and right text); a null
    // image when w or h is not positive.
    QImage MakeBackground(int w, int h);
    // The colour of one band at distance e in a banner w pixels wide (0 when w <= 0).
    static QRgb BandColour(QRgb base, qint64 e, qint64 w);
    // The font the window text is drawn in (made on first use when a face is set).
    QFont TextFont();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QFont RightFont();

    std::optional<QFont> m_fontText;
    std::optional<QFont> m_fontRight;
};

// A font whose cell (ascent + descent) is about cellHeight pixels, as a positive
// height asks of the Windows font mapper. An empty face takes the system's font.
QFont MakeCellHeightFont(const QString& face, int cellHeight, int weight);
// Weight in the 100..900 scale as Qt takes it (0 or less: normal).
QFont::Weight FontWeightFromCss(int weight);
