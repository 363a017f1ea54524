/*
 * Wraps Qt widgets so the handlers can address them in one numbering: the grid counts its header
 * as row 0 and its data rows from 1, so grid row r is table row r - 1, while the list view counts
 * its rows from 0. The tool bar keeps every entry, separators included, in an index list, so
 * entryClicked, setPressed and isPressed name an entry by its position; a click reports the index
 * but leaves the pressed mark to setPressed. The spin edit takes any typed integer, but its arrows
 * step only within 0 to 100.
 */
#include "ui/Controls.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QWheelEvent>

#include <climits>

PictureButton::PictureButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(false);
}

void PictureButton::setPicture(const QByteArray& png)
{
    picture_ = png;
    QPixmap pixmap;
    // The bytes are kept even when they do not decode as PNG; the icon is then empty and the icon
    // size stays as it was.
    pixmap.loadFromData(png, "PNG");
    setIcon(QIcon(pixmap));
    if (!pixmap.isNull())
        setIconSize(pixmap.size());
}

// The tip is the control's ordinary tool tip, so tipOf reads back what the last call set; a null
// control is passed over.
void BalloonTip::attachTip(QWidget* control, const QString& text, int)
{
    if (control)
        control->setToolTip(text);
}

QString BalloonTip::tipOf(QWidget* control) const
{
    return control ? control->toolTip() : QString();
}

ToolBar::ToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(32, 32));
}

void ToolBar::addEntry(const QIcon& icon, const QString& text)
{
    QAction* action = addAction(icon, text);
    action->setCheckable(true);
    action->setToolTip(QString());  // no hover hint
    // The index is the entry's position among all entries, separators counted: after two entries
    // and one separator, the next entry gets 3.
    const int index = int(entries_.size());
    entries_.append(action);
    if (QWidget* button = widgetForAction(action))
        button->installEventFilter(this);
    // The pressed mark is the handler's to set: undo the toggle the click itself made.
    connect(action, &QAction::triggered, this, [this, action, index](bool checked) {
        // triggered carries the state the click just made, so setting its opposite restores the
        // mark from before the click; an unpressed entry stays unpressed until the handler calls
        // setPressed(index, true).
        action->setChecked(!checked);
        emit entryClicked(index);
    });
}

bool ToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // Tool tip events on the entries' buttons are swallowed, so no hover hint shows.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolBar::eventFilter(watched, event);
}

void ToolBar::addSeparatorEntry()
{
    entries_.append(addSeparator());
}

void ToolBar::setPressed(int index, bool pressed)
{
    // value() gives null for an index out of range, and separators are not checkable, so both are
    // passed over.
    QAction* action = entries_.value(index);
    if (action && action->isCheckable())
        action->setChecked(pressed);
}

bool ToolBar::isPressed(int index) const
{
    QAction* action = entries_.value(index);
    return action && action->isCheckable() && action->isChecked();
}

QString ToolBar::entryText(int index) const
{
    QAction* action = entries_.value(index);
    return action ? action->text() : QString();
}

bool ToolBar::isSeparator(int index) const
{
    QAction* action = entries_.value(index);
    return action && action->isSeparator();
}

void ToolBar::clickEntry(int index)
{
    QAction* action = entries_.value(index);
    // trigger takes the same path as a real click: the toggle is undone and entryClicked is
    // emitted.
    if (action && !action->isSeparator())
        action->trigger();
}

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit rowDoubleClicked(); });
}

int ListView::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return -1;
    return indexOfTopLevelItem(selected.first());
}

void ListView::setSelectedRow(int row)
{
    // A row out of range, -1 included, leaves no row selected.
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        clearSelection();
        return;
    }
    // The selection is cleared after the row is made current, then set again, so only this row
    // stays selected.
    setCurrentItem(item);
    clearSelection();
    item->setSelected(true);
    scrollToItem(item);
}

void ListView::appendRow()
{
    addTopLevelItem(new QTreeWidgetItem());
}

void ListView::appendRows(const QList<QStringList>& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& cells : rows)
        items.append(new QTreeWidgetItem(cells));
    addTopLevelItems(items);
}

void ListView::deleteRow(int row)
{
    // takeTopLevelItem gives null for a row out of range, and deleting null does nothing.
    delete takeTopLevelItem(row);
}

void ListView::deleteAllRows()
{
    clear();
}

QString ListView::cellText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void ListView::setCellText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

Grid::Grid(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(3);
    setRowCount(0);
    for (int c = 0; c < 3; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem());
    verticalHeader()->setVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this] { emit gridDoubleClicked(); });
}

int Grid::cursorRow() const
{
    const int row = currentRow();
    // Table row 0 is grid row 1, so 0 is never returned; callers treat anything below 1 as no row.
    return row < 0 ? -1 : row + 1;
}

int Grid::gridRowCount() const
{
    // The header counts, so an empty grid reports 1.
    return rowCount() + 1;
}

void Grid::appendRow()
{
    const int row = rowCount();
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, new QTableWidgetItem());
}

bool Grid::deleteRow(int row)
{
    // Only rows 1 to rowCount() can go; the header row 0 cannot be removed.
    if (row < 1 || row > rowCount())
        return false;
    removeRow(row - 1);
    return true;
}

void Grid::setCellText(int row, int column, const QString& text)
{
    if (column < 0 || column >= columnCount())
        return;
    if (row == 0) {
        QTableWidgetItem* head = horizontalHeaderItem(column);
        if (!head) {
            head = new QTableWidgetItem();
            setHorizontalHeaderItem(column, head);
        }
        head->setText(text);
        return;
    }
    QTableWidgetItem* cell = item(row - 1, column);
    if (!cell) {
        // Writing never adds rows: a row past the end is ignored, while an existing row lacking an
        // item gets one.
        if (row - 1 >= rowCount())
            return;
        cell = new QTableWidgetItem();
        setItem(row - 1, column, cell);
    }
    cell->setText(text);
}

QString Grid::cellText(int row, int column) const
{
    if (row == 0) {
        const QTableWidgetItem* head = horizontalHeaderItem(column);
        return head ? head->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, column);
    return cell ? cell->text() : QString();
}

void Grid::alignRange(int firstRow, int firstColumn, int lastRow, int lastColumn, int alignment)
{
    // 1 centres, 2 aligns right and any other value aligns left; text is always centred
    // vertically.
    const Qt::Alignment align = Qt::AlignVCenter
        | (alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft);
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (r == 0) {
                if (QTableWidgetItem* head = horizontalHeaderItem(c))
                    head->setTextAlignment(align);
            } else if (QTableWidgetItem* cell = item(r - 1, c)) {
                cell->setTextAlignment(align);
            }
        }
    }
    // Only when the whole header row is named does the header's default alignment change too, so
    // header items made later follow it.
    if (firstRow == 0 && lastRow == 0 && firstColumn == 0 && lastColumn >= columnCount() - 1)
        horizontalHeader()->setDefaultAlignment(align);
}

void Grid::setCursorRow(int row)
{
    // Rows out of range are ignored; the cursor goes to column 0.
    if (row >= 1 && row <= rowCount())
        setCurrentCell(row - 1, 0);
}

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent)
{
    // The full int range keeps typed numbers from being clamped; only the arrows hold to 0 to 100.
    setRange(INT_MIN, INT_MAX);
    setValue(40);
    setAlignment(Qt::AlignCenter);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

QString SpinEdit::text() const
{
    return lineEdit()->text();
}

void SpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps)
{
    // A value typed outside the range steps back into it: 150 stepped up gives 100, and -5 stepped
    // up gives 0.
    int next = value() + steps;
    if (next < 0)
        next = 0;
    if (next > 100)
        next = 100;
    setValue(next);
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    // At 100 or above only the down arrow works, and at 0 or below only the up arrow.
    if (value() < 100)
        enabled |= StepUpEnabled;
    if (value() > 0)
        enabled |= StepDownEnabled;
    return enabled;
}

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // A click or the keyboard gives the list the focus; a wheel does not.
    setFocusPolicy(Qt::StrongFocus);
}

void DropDownList::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent, so a scroll over an unfocused list scrolls the
    // page instead of changing the item.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
