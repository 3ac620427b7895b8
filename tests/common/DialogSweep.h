#pragma once
// One sweep over a shown dialog for what a screen reader and a reader of the screen
// get: every label that names a field is tied to it (so the field's accessible label
// is that text), and no caption or list item is cut off at the default font.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QWidget>
#include <functional>

namespace dialogsweep {

// A control that takes a value from the operator (a composite one counts through the
// field its focus goes to).
inline bool IsField(const QWidget* w)
{
    if (!w)
        return false;
    if (w->focusProxy() && w->focusProxy() != w)
        return IsField(w->focusProxy());
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w);
}

inline QString Name(const QWidget* w)
{
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        s += QLatin1Char(' ') + w->objectName();
    if (auto* l = qobject_cast<const QLabel*>(w))
        s += QStringLiteral(" \"") + l->text() + QLatin1Char('"');
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        s += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    return s;
}

// The caption as drawn: mnemonic marks gone, one entry per line.
inline QStringList Lines(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.split(QLatin1Char('\n'));
}

inline int Widest(const QFontMetrics& fm, const QStringList& lines)
{
    int most = 0;
    for (const QString& l : lines)
        most = std::max(most, fm.horizontalAdvance(l));
    return most;
}

// A label that names something: it holds a letter (not a separator such as ".").
inline bool Names(const QLabel* l)
{
    for (const QChar c : l->text())
        if (c.isLetter())
            return true;
    return false;
}

// The field a label names: the nearest visible sibling to its right on its row when
// that is a field, else the sibling made right after it when that is a field not above
// it (a label over its field). nullptr when it names none.
inline QWidget* NamedField(QLabel* label)
{
    QWidget* parent = label->parentWidget();
    if (!parent)
        return nullptr;
    const QRect lr = label->geometry();
    QWidget* right = nullptr;
    QWidget* next = nullptr;
    bool after = false;
    for (QObject* o : parent->children()) {
        if (o == label) {
            after = true;
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(parent))
            continue;
        if (after && !next)
            next = w;
        const QRect g = w->geometry();
        if (g.top() <= lr.center().y() && lr.center().y() <= g.bottom() && g.left() > lr.center().x() &&
            (!right || g.left() < right->geometry().left()))
            right = w;
    }
    if (right)
        return IsField(right) ? right : nullptr;
    return IsField(next) && next->geometry().top() >= lr.top() ? next : nullptr;
}

// Whether the field's accessible relations name the label as its label.
inline bool LabelledBy(QWidget* field, QLabel* label)
{
    QAccessibleInterface* f = QAccessible::queryAccessibleInterface(field);
    QAccessibleInterface* l = QAccessible::queryAccessibleInterface(label);
    if (!f || !l)
        return false;
    for (const auto& rel : f->relations(QAccessible::Label))
        if (rel.first == l)
            return true;
    return false;
}

// Checks of widgets the sweep does not know (custom-drawn captions): append a fault.
using ExtraCheck = std::function<void(QWidget* w, QStringList& faults)>;

// Faults of the visible widgets of dlg, which must be shown; empty when none.
inline QStringList Faults(QWidget* dlg, const ExtraCheck& extra = {})
{
    QStringList faults;
    const QList<QWidget*> all = dlg->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(dlg) || w->window() != dlg->window())
            continue;
        if (extra)
            extra(w, faults);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QWidget* field = Names(label) ? NamedField(label) : nullptr;
            if (field && label->buddy() != field)
                faults << Name(label) + QStringLiteral(" names ") + Name(field) + QStringLiteral(" but is not its buddy");
            if (label->buddy() && !LabelledBy(label->buddy(), label))
                faults << Name(label->buddy()) + QStringLiteral(" is not labelled by ") + Name(label);
            continue;
        }
        const QFontMetrics fm(w->font());
        QStyle* style = w->style();
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            opt.features = b->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
            if (b->isDefault())
                opt.features |= QStyleOptionButton::DefaultButton;
            const QRect r = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            const int need = Widest(fm, Lines(b->text())) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
            if (need > r.width())
                faults << Name(b) + QStringLiteral(" shows %1 of %2 pixels of its caption").arg(r.width()).arg(need);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* b = static_cast<QAbstractButton*>(w);
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
            const QRect r = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                                  &opt, b);
            const int need = Widest(fm, Lines(b->text()));
            if (need > r.width())
                faults << Name(b) + QStringLiteral(" shows %1 of %2 pixels of its caption").arg(r.width()).arg(need);
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(cb);
            opt.editable = cb->isEditable();
            opt.frame = cb->hasFrame();
            const QRect r = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
            // The item is drawn one pixel in from each side of the field.
            const int room = r.width() - 2;
            for (int i = 0; i < cb->count(); ++i) {
                const int need = fm.horizontalAdvance(cb->itemText(i)) +
                                 (cb->itemIcon(i).isNull() ? 0 : cb->iconSize().width() + 4);
                if (need > room) {
                    faults << Name(cb) + QStringLiteral(" shows %1 of %2 pixels of \"%3\"").arg(room).arg(need).arg(cb->itemText(i));
                    break;
                }
            }
        }
    }
    return faults;
}

// Shows dlg and fails the test with every fault the sweep finds; what names the dialog.
inline void ExpectClean(QWidget* dlg, const char* what, const ExtraCheck& extra = {})
{
    dlg->show();
    const QStringList faults = Faults(dlg, extra);
    EXPECT_TRUE(faults.isEmpty()) << what << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace dialogsweep
