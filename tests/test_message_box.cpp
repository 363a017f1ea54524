// The real message boxes: the icon and buttons each kind of box shows, the button Enter presses,
// and the answer the handler gets back.
#include "platform/Presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Seen {
    bool shown = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

} // namespace

TEST(MessageBox, EachKindShowsItsIconAndButtonsAndEnterConfirms)
{
    const struct {
        int flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;  // NoButton: none is set, the only one serves
        Qt::Key key;                                 // the operator's answer
        int result;
    } cases[] = {
        {MessageError, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::Key_Return, MessageOk},
        // A confirmation: Enter confirms, Escape cancels (a delete or a clear is kept from
        // happening by Escape, never by Enter).
        {MessageQuestion, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         Qt::Key_Return, MessageOk},
        {MessageQuestion, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         Qt::Key_Escape, MessageCancel},
        {MessageInfo, QMessageBox::Information, QMessageBox::Ok, QMessageBox::NoButton, Qt::Key_Return, MessageOk},
    };
    const QString text = QStringLiteral("请确认是否继续删除,删除后将不能被恢复!");
    QtPresenter presenter;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", key " << QTest::toString(c.key));
        Seen seen;
        // While the box is open: what it shows, then the key, pressed where the keyboard is.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            watch.stop();
            seen.shown = true;
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                       : QMessageBox::NoButton;
            QWidget* keyboard = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(keyboard, c.key);
            // A key that answers nothing leaves the box open: closed here, as no answer the case
            // expects.
            QTimer::singleShot(500, box, [box] {
                if (box->isVisible())
                    box->done(-1);
            });
        });
        watch.start();
        const int result = presenter.messageBox(nullptr, text, c.flags);

        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        if (c.defaultButton != QMessageBox::NoButton) {
            EXPECT_EQ(seen.defaultButton, c.defaultButton);
        }
        EXPECT_EQ(result, c.result);
    }
}
