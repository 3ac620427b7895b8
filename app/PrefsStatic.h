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

    QString m_strFontName;
    int m_nFontSize = 12;
    int m_nFontWeight = 400;
    QColor m_crText;
    QColor m_crGradient;
    QString m_strRightText;

    // The background as rendered for a w x h banner (bands and right text).
    QImage MakeBackground(int w, int h);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    std::optional<QFont> m_fontText;
    std::optional<QFont> m_fontRight;
};
