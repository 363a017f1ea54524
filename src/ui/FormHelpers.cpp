/*
 * Builds the console's form controls: each maker creates a widget under its parent, names and
 * places it through place, then gives it the look or state that kind of control starts with. Value
 * labels and links are built on label, so they share its naming and placing. Pictures come from
 * pictureBytes as PNG bytes, whether shown on a picture button or turned into an icon.
 */
#include "ui/FormHelpers.h"

#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

namespace form {

QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top,
              int width, int height)
{
    return place(new QLabel(text, parent), name, left, top, width, height);
}

QLabel* valueLabel(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    // The size is fixed at 40 x 24, so every shown value takes the same box whatever its text.
    QLabel* value = label(parent, name, text, left, top, 40, 24);
    value->setAlignment(Qt::AlignCenter);
    value->setFrameStyle(QFrame::Box | QFrame::Plain);
    value->setLineWidth(1);
    redText(value);
    return value;
}

QLabel* link(QWidget* parent, const QString& name, const QString& text, const QString& address,
             int left, int top, int width, int height)
{
    // The address and the text are both HTML-escaped before going into the anchor, so a quote in
    // the address or a '<' in the text cannot end the tag early.
    QLabel* shown = label(parent, name,
                          QStringLiteral("<a href=\"%1\" style=\"text-decoration: underline;\">%2</a>")
                              .arg(address.toHtmlEscaped(), text.toHtmlEscaped()),
                          left, top, width, height);
    shown->setTextFormat(Qt::RichText);
    shown->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this set, Qt opens the address itself on a click instead of only emitting
    // linkActivated.
    shown->setOpenExternalLinks(true);
    shown->setCursor(Qt::PointingHandCursor);
    return shown;
}

QComboBox* dropDown(QWidget* parent, const QString& name, int left, int top, int width, int height)
{
    QComboBox* box = place(new DropDownList(parent), name, left, top, width, height);
    // Index -1 means no item is chosen; the list starts with no items.
    box->setCurrentIndex(-1);
    return box;
}

PictureButton* pictureButton(QWidget* parent, const QString& name, const QString& picture, int left,
                             int top, int side)
{
    PictureButton* shown = place(new PictureButton(parent), name, left, top, side, side);
    shown->setPicture(pictureBytes(picture));
    return shown;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, int left, int top,
                    int width, int height)
{
    return place(new QPushButton(text, parent), name, left, top, width, height);
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text, int left, int top,
                    int width, int height)
{
    QCheckBox* box = place(new QCheckBox(text, parent), name, left, top, width, height);
    box->setChecked(false);
    return box;
}

QGroupBox* groupBox(QWidget* parent, const QString& name, const QString& title, int left, int top,
                    int width, int height)
{
    return place(new QGroupBox(title, parent), name, left, top, width, height);
}

QSlider* slider(QWidget* parent, const QString& name, int left, int top, int maximum, int position,
                int pageStep)
{
    QSlider* bar = place(new QSlider(Qt::Horizontal, parent), name, left, top, 280, 32);
    bar->setRange(0, maximum);
    bar->setValue(position);
    bar->setPageStep(pageStep);
    bar->setSingleStep(1);
    return bar;
}

QIcon iconOf(const QString& picture)
{
    QPixmap pixmap;
    // A missing picture gives empty bytes, so the load fails and the icon is null rather than an
    // error.
    pixmap.loadFromData(pictureBytes(picture), "PNG");
    return QIcon(pixmap);
}

void redText(QWidget* control)
{
    // Through the palette: a style sheet would put the whole control under a style of its own.
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    control->setPalette(palette);
}

QString twoDigits(qint64 value)
{
    QString text = QString::number(value);
    // Only a one-character text gets the leading zero: 7 gives "07", while 12 and 123 stay as they
    // are, and -5 stays "-5".
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

} // namespace form
