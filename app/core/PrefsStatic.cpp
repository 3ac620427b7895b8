#include "app/core/PrefsStatic.h"
#include "app/core/PrinterInfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace {
QColor SystemColour(QPalette::ColorRole role)
{
    return QApplication::palette().color(QPalette::Active, role);
}
} // namespace

QFont::Weight FontWeightFromCss(int weight)
{
    // Dialog fonts come in a regular and a bold face; the mapper takes the nearer.
    if (weight <= 0 || weight < 550)
        return QFont::Normal;
    return QFont::Bold;
}

QFont MakeCellHeightFont(const QString& face, int cellHeight, int weight)
{
    QFont f = QApplication::font();
    if (!face.isEmpty())
        f.setFamily(face);
    // Dialog faces of the other system are sans; keep that look where the face is missing.
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(FontWeightFromCss(weight));
    // Beyond this the font engine has no sizes; 64-bit so the scaling cannot overflow.
    constexpr std::int64_t kMaxCell = 0xFFFF;
    const std::int64_t cell = std::clamp<std::int64_t>(cellHeight, 1, kMaxCell);
    f.setPixelSize(int(cell));
    const std::int64_t got = QFontMetrics(f).height();
    if (got > 0 && got != cell)
        f.setPixelSize(int(std::clamp<std::int64_t>((cell * cell + got / 2) / got, 1, kMaxCell)));
    return f;
}

CPrefsStatic::CPrefsStatic(QWidget* parent)
    : QLabel(parent)
    , m_crText(SystemColour(QPalette::Button))
    , m_crGradient(SystemColour(QPalette::Button))
{
    // The whole area is painted here: no background fill by Qt beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPrefsStatic::UseToolLook()
{
    m_strFontName = QStringLiteral("MS Shell Dlg");
    m_nFontSize = 14;
    m_nFontWeight = 700;
    const QColor face = QApplication::palette().color(QPalette::Button);
    m_crText = face;
    m_crGradient = face;
    m_strRightText = g_strModelName;
}

QRgb CPrefsStatic::BandColour(QRgb base, qint64 e, qint64 w)
{
    if (w <= 0)
        return qRgb(0, 0, 0);
    // c - e*e*c / (w*w), truncated; 64-bit so wide banners cannot overflow.
    auto channel = [&](qint64 c) { return static_cast<int>(c - (e * e * c) / (w * w)); };
    return qRgb(channel(qRed(base)), channel(qGreen(base)), channel(qBlue(base)));
}

QFont CPrefsStatic::TextFont()
{
    if (m_strFontName.isEmpty())
        return parentWidget() ? parentWidget()->font() : font();
    if (!m_fontText)
        m_fontText = MakeCellHeightFont(m_strFontName, m_nFontSize, m_nFontWeight);
    return *m_fontText;
}

QFont CPrefsStatic::RightFont()
{
    if (!m_fontRight)
        m_fontRight = MakeCellHeightFont(m_strFontName, 14, 700);
    return *m_fontRight;
}

QImage CPrefsStatic::MakeBackground(int w, int h)
{
    if (w <= 0 || h <= 0)
        return QImage();
    // A new bitmap starts black; strips no band covers stay so.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);

    const int step = std::max(1, w / 128);
    const QRgb base = m_crGradient.rgb();
    auto band = [&](int x, qint64 e) { p.fillRect(x, 0, step, h, QColor(BandColour(base, e, w))); };

    if (m_crGradient.rgb() == SystemColour(QPalette::Button).rgb()) {
        // From the right edge leftwards; the strip left of the last band is black.
        int x = w;
        for (int k = 1;; ++k) {
            x = w - k * step;
            band(x, static_cast<qint64>(k) * step);
            if (x <= step)
                break;
        }
        if (x > 0)
            p.fillRect(0, 0, x, h, Qt::black);
    } else {
        for (int k = 0; static_cast<qint64>(k + 1) * step <= w; ++k)
            band(k * step, static_cast<qint64>(w) - static_cast<qint64>(k + 1) * step);
    }

    // The right-hand text, engraved: highlight one pixel down-right, shadow on top.
    p.setFont(RightFont());
    const QRect r(0, 0, w - 5, h);
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setPen(SystemColour(QPalette::Light));
    p.drawText(r.translated(1, 1), flags, m_strRightText);
    p.setPen(SystemColour(QPalette::Dark));
    p.drawText(r, flags, m_strRightText);
    return img;
}

void CPrefsStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage bg = MakeBackground(width(), height());
    if (!bg.isNull())
        p.drawImage(0, 0, bg);
    p.setFont(TextFont());
    p.setPen(m_crText);
    p.drawText(rect().adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void CPrefsStatic::mousePressEvent(QMouseEvent* e)
{
    // A window without a title bar is moved by its banner.
    QWidget* top = window();
    if (e->button() == Qt::LeftButton && top && (top->windowFlags() & Qt::FramelessWindowHint)) {
        if (QWindow* handle = top->windowHandle())
            handle->startSystemMove();
        e->accept();
        return;
    }
    e->ignore();
}
