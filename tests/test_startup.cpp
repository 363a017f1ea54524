// What the console readies before its window opens: its fonts, and Qt's own dialogs and buttons
// read in Chinese, whatever the machine's locale, while the program's own texts stay as they are.
#include "app/Program.h"
#include "platform/Presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs step on whatever modal window is open, every few milliseconds, until step gives true.
class ModalWatch {
public:
    explicit ModalWatch(std::function<bool(QWidget*)> step) : step_(std::move(step))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && step_(modal))
                timer_.stop();
        });
        timer_.start();
    }

private:
    std::function<bool(QWidget*)> step_;
    QTimer timer_;
};

QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

QString labelText(const QWidget* dialog, const char* name)
{
    const QLabel* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no label %1)").arg(QLatin1String(name));
}

} // namespace

TEST(QtInChinese, MessageBoxesAndFileDialogsOfTheRunningConsoleReadChinese)
{
    prepareApplication(*qApp);
    QtPresenter presenter;

    // A question box: Qt's buttons in Chinese, the program's own text as given.
    const QString question = QStringLiteral("请确认是否继续删除,删除后将不能被恢复!");
    QString shownText;
    QStringList shownButtons;
    {
        ModalWatch watch([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            shownText = box->text();
            shownButtons = buttonTexts(box);
            box->button(QMessageBox::Cancel)->click();
            return true;
        });
        EXPECT_EQ(presenter.messageBox(nullptr, question, MessageQuestion), MessageCancel);
    }
    EXPECT_EQ(shownText, question);
    EXPECT_EQ(shownButtons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

    // A save dialog offered a name that exists: its labels, and the prompt before replacing.
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("录音.wav"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Seen {
        QString title, lookIn, fileName, fileType, accept;
        QString prompt;
        QStringList promptButtons;
        bool stillOpenAfterNo = false;
    } seen;
    int stage = 0;
    QString chosen = QStringLiteral("(not answered)");
    {
        ModalWatch watch([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (stage == 0 && dialog) {
                seen.title = dialog->windowTitle();
                seen.lookIn = labelText(dialog, "lookInLabel");
                seen.fileName = labelText(dialog, "fileNameLabel");
                seen.fileType = labelText(dialog, "fileTypeLabel");
                if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
                    for (QAbstractButton* button : buttons->buttons()) {
                        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                            seen.accept = button->text();
                    }
                }
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(QStringLiteral("录音.wav"));
                stage = 1;
                // Accepted after this step returns: the replace prompt runs its own loop.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return false;
            }
            if (stage == 1 && box) {
                seen.prompt = box->text();
                seen.promptButtons = buttonTexts(box);
                box->button(QMessageBox::No)->click();
                stage = 2;
                return false;
            }
            if (stage == 2 && dialog) {
                seen.stillOpenAfterNo = true;
                dialog->reject();
                return true;
            }
            return false;
        });
        chosen = presenter.askFileName(nullptr, 1, QStringLiteral("*.wav|*.wav"), QStringLiteral(".wav"),
                                       existing, folder.path());
    }
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(seen.title, QStringLiteral("另存为"));
    EXPECT_EQ(seen.lookIn, QStringLiteral("查找范围："));
    EXPECT_EQ(seen.fileName, QStringLiteral("文件名称(&N)："));
    EXPECT_EQ(seen.fileType, QStringLiteral("文件类型："));
    EXPECT_EQ(seen.accept, QStringLiteral("保存(&S)"));
    EXPECT_TRUE(seen.prompt.contains(QStringLiteral("已存在"))) << seen.prompt.toStdString();
    EXPECT_TRUE(seen.prompt.contains(QStringLiteral("替换"))) << seen.prompt.toStdString();
    EXPECT_EQ(seen.promptButtons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
    EXPECT_TRUE(seen.stillOpenAfterNo);
}

// The controls the forms leave in the default font are drawn in the forms' default, SimSun 9 pt,
// from a face that holds Chinese: the system's own default face (DejaVu Sans here) holds none.
TEST(ConsoleFonts, TheApplicationFontIsTheFormsDefaultInAFaceThatHoldsChinese)
{
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    prepareApplication(*qApp);
    const QFont font = QApplication::font();
    const QFontInfo drawn(font);
    const bool holdsChinese = QFontMetrics(font).inFontUcs4(U'播') && QFontMetrics(font).inFontUcs4(U'音');
    QApplication::setFont(before);

    EXPECT_EQ(font.family(), QStringLiteral("SimSun"));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.0);
    EXPECT_TRUE(holdsChinese) << drawn.family().toStdString();
    EXPECT_TRUE(QFontDatabase::writingSystems(drawn.family()).contains(QFontDatabase::SimplifiedChinese))
        << drawn.family().toStdString();
}
