// The operator at the window: the status box and Qt's own texts in Chinese.
#include "gui/qtoperator.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using namespace cdesk;

class QtOperatorTest : public QObject {
    Q_OBJECT

private slots:
    // The leading newline makes an empty first block, so the three blocks are the empty line, the
    // sending line and the wait line, and each must be centred.
    void statusBoxCentresEveryLine() {
        QTextEdit box;
        QtOperator op;
        op.setStatusBox(&box);
        op.showStatus(QStringLiteral("\n正在发送 …\n请稍候"));
        QCOMPARE(box.document()->blockCount(), 3);
        for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        // A shorter text after a longer one is centred too.
        op.showStatus(QStringLiteral("操作完成\n"));
        // Every block is checked again after the text is replaced, because the new text makes new
        // blocks and each of them must be centred too.
        for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    void progressStandsInForTheStatusUntilItEnds() {
        QWidget window;
        auto* box = new QTextEdit(&window);
        window.show();
        QtOperator op;
        op.setStatusBox(box);
        op.showStatus(QStringLiteral("\n正在发送 …"));
        op.showProgress(QStringLiteral("\n正在发送 … 10%"));
        op.showProgress(QStringLiteral("\n正在发送 … 55%"));
        QCOMPARE(box->toPlainText(), QStringLiteral("\n正在发送 … 55%"));
        // Ending progress puts back the last text given to showStatus, not the last progress text.
        op.endProgress();
        QCOMPARE(box->toPlainText(), QStringLiteral("\n正在发送 …"));
        QVERIFY(box->isVisible());

        // Progress over a hidden box leaves it hidden again.
        op.hideStatus();
        // Progress makes the hidden box visible while it lasts, and endProgress hides it again.
        op.showProgress(QStringLiteral("\n正在发送 … 1%"));
        QVERIFY(box->isVisible());
        op.endProgress();
        QVERIFY(!box->isVisible());
    }

    void standardDialogsSpeakChinese() {
        // The translation is installed into the running application, and both the translate call
        // and the dialog's button texts depend on that install succeeding.
        QVERIFY(installQtChineseTranslation());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("文字"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

QTEST_MAIN(QtOperatorTest)
#include "tst_qtoperator.moc"
