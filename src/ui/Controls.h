#pragma once
// The console's own controls on top of Qt widgets: picture buttons, balloon tips, the toolbar with
// its pressed mark, the music list view, the script grid with its header row, the integer edit
// box with its spinner, and the drop-down list.
#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

class QAction;
class QWheelEvent;

// A button that shows only its picture, given as PNG bytes and replaced whole.
class PictureButton : public QToolButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);
    void setPicture(const QByteArray& png);
    QByteArray picture() const { return picture_; }

private:
    QByteArray picture_;
};

// Balloon tips: attaching a tip to a control replaces the one it had.
class BalloonTip : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void attachTip(QWidget* control, const QString& text, int style);
    QString tipOf(QWidget* control) const;
};

// The toolbar: button entries and separators, each counted as an entry, and a pressed mark that
// the click handler moves.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);
    void addEntry(const QIcon& icon, const QString& text);
    void addSeparatorEntry();
    int entryCount() const { return int(entries_.size()); }
    void setPressed(int index, bool pressed);
    bool isPressed(int index) const;
    QString entryText(int index) const;
    bool isSeparator(int index) const;
    QAction* entryAction(int index) const { return entries_.value(index); }
    // Clicks the entry as the operator would.
    void clickEntry(int index);

protected:
    // The entries show no hover hint.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void entryClicked(int index);

private:
    QList<QAction*> entries_;
};

// The music list view: report rows of text cells.
class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    int selectedRow() const;      // -1 when none
    void setSelectedRow(int row); // selects that row (and makes it current)
    int rowCount() const { return topLevelItemCount(); }
    void appendRow();
    // Appends rows whose cells already hold these texts, from column 0 on: the view takes them
    // in one insertion instead of hearing of each row and each cell.
    void appendRows(const QList<QStringList>& rows);
    void deleteRow(int row);
    // Deletes every row at once. Rows taken one by one with a row selected would move the
    // selection, scroll to it and lay out the remaining rows at each step.
    void deleteAllRows();
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);

signals:
    void rowDoubleClicked();
};

// The script grid. Row 0 is the header row (Qt's header); data rows count from 1. The cursor
// never rests on the header.
class Grid : public QTableWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);
    int cursorRow() const;        // -1 when no data row holds the cursor
    int gridRowCount() const;     // rows with the header row 0
    void appendRow();
    bool deleteRow(int row);
    void setCellText(int row, int column, const QString& text);
    QString cellText(int row, int column) const;
    // Aligns the cells of rows firstRow..lastRow, columns firstColumn..lastColumn: alignment 0
    // left, 1 centre, 2 right.
    void alignRange(int firstRow, int firstColumn, int lastRow, int lastColumn, int alignment);
    // Moves the cursor to a data row (row >= 1), as a click there would.
    void setCursorRow(int row);

signals:
    void gridDoubleClicked();
};

// An edit box for integer text with an up-down spinner over 0..100. A number the operator types
// outside that range is kept as typed.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);

protected:
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
};

// A drop-down list the operator picks an item from and cannot type into. A wheel turns it only
// while it has the keyboard focus: a notch over a closed list that the pointer merely crosses
// changes nothing (and so chooses nothing), and the wheel goes on to the controls beneath.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
