#pragma once
// Building a form: each control is made under its parent, named as in the form and put at its
// stored place (left, top, width, height within the parent).
#include <QIcon>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

class PictureButton;

namespace form {

// Names a control and puts it at its place.
template <typename W>
W* place(W* control, const QString& name, int left, int top, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top,
              int width, int height);
// A label that shows a setting's value: red, centred, with a thin border, 40 x 24.
QLabel* valueLabel(QWidget* parent, const QString& name, const QString& text, int left, int top);
// A label that reads as a link: a click opens the address in the default web browser.
QLabel* link(QWidget* parent, const QString& name, const QString& text, const QString& address,
             int left, int top, int width, int height);
// A drop-down list the operator picks from and cannot type into; empty, nothing chosen.
QComboBox* dropDown(QWidget* parent, const QString& name, int left, int top, int width, int height);
// A square button that shows only one of the console's pictures.
PictureButton* pictureButton(QWidget* parent, const QString& name, const QString& picture, int left,
                             int top, int side);
QPushButton* button(QWidget* parent, const QString& name, const QString& text, int left, int top,
                    int width, int height);
// A check box, not checked.
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text, int left, int top,
                    int width, int height);
QGroupBox* groupBox(QWidget* parent, const QString& name, const QString& title, int left, int top,
                    int width, int height);
// A horizontal slider 280 x 32 over 0..maximum, one step a key press.
QSlider* slider(QWidget* parent, const QString& name, int left, int top, int maximum, int position,
                int pageStep);

// One of the console's pictures as an icon.
QIcon iconOf(const QString& picture);

// Draws the control's text in red (the colour of the console's notes and shown values).
void redText(QWidget* control);

// The two-digit text of an hour, minute or second (a larger number keeps all its digits).
QString twoDigits(qint64 value);

} // namespace form
