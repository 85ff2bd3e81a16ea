// Help and the maintenance menu under the mouse: the viewer showing the help file chosen for a
// panel (and the not-found text), the help entry reaching the viewer, and the red highlight that
// follows the mouse over the menu entries and goes when the mouse is over the panel background.
#include "gui/maintenance/otherpanel.h"
#include "gui/secondary/textviewerpage.h"
#include "gui/secondarywindow.h"
#include "help/helptext.h"
#include "maintenance/displaycontrol.h"
#include "settings/codepage.h"
#include "support/linkfixture.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace cdesk;

namespace {

struct Window : test::LinkFixture {
    QWidget main;
    OtherPanel* panel = new OtherPanel(context, &main);
    SecondaryWindow form{context, &main};
    QTemporaryDir helpFolder;

    Window() {
        auto* layout = new QVBoxLayout(&main);
        layout->addWidget(panel);
        panel->arrange();
        panel->setPanelShown(true);
        main.show();
    }
    void writeHelp(const QString& file, const QString& text) {
        QFile out(QDir(helpFolder.path()).filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(toCodePage936(text));
    }
    // The mouse enters, leaves or moves over a widget.
    static void enter(QWidget* widget) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }
    static void moveOver(QWidget* widget) {
        QMouseEvent event(QEvent::MouseMove, QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    QColor colour(int index) const { return panel->entry(index)->palette().color(QPalette::WindowText); }
    QColor buttonText() const { return panel->palette().color(QPalette::ButtonText); }
    // The entries shown red, by index.
    QList<int> red() const {
        QList<int> indexes;
        for (int i = 0; i <= 20; ++i)
            if (colour(i) == QColor(Qt::red))
                indexes.append(i);
        return indexes;
    }
};

} // namespace

class HelpNavigationTest : public QObject {
    Q_OBJECT
private slots:
    void helpForPanelShowsItsFileUnderItsTitle_data();
    void helpForPanelShowsItsFileUnderItsTitle();
    void aMissingHelpFileShowsNotFound();
    void theHelpEntryReachesTheViewer();
    void highlightFollowsTheMouseFromEntryToEntry();
    void thePanelBackgroundClearsTheHighlight();
};

void HelpNavigationTest::helpForPanelShowsItsFileUnderItsTitle_data() {
    QTest::addColumn<int>("panelCode");
    QTest::addColumn<int>("sendMode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("send panel, boot picture") << 0 << 5 << "edit_jztw_readme.txt"
                                              << "使用帮助---静止开机图文";
    QTest::newRow("send panel, small scroll") << 0 << 1 << "gd_nzzk_readme.txt"
                                              << "使用帮助---滚动—小号字";
    QTest::newRow("send panel, large static") << 0 << 2 << "jz_nzzk_readme.txt"
                                              << "使用帮助---静止—大号字";
    QTest::newRow("scroll parameters") << 1 << 3 << "edit_gdcs_readme.txt"
                                       << "使用帮助---设置滚动参数";
    QTest::newRow("graphic messages") << 4 << 0 << "edit_dx_readme.txt"
                                      << "使用帮助---编辑滚动图文短信";
}

void HelpNavigationTest::helpForPanelShowsItsFileUnderItsTitle() {
    QFETCH(int, panelCode);
    QFETCH(int, sendMode);
    QFETCH(QString, file);
    QFETCH(QString, title);
    Window w;
    w.writeHelp(file, QStringLiteral("第一行\r\n第二行 ⒈ 项目\r\n"));
    const HelpEntry help = helpForPanel(panelCode, sendMode);
    w.form.showHelp(help.file, help.topic, w.helpFolder.path());
    QCOMPARE(w.form.windowTitle(), title);
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(), QStringLiteral("第一行\n第二行 ⒈ 项目"));
    QVERIFY(w.form.isVisible());
    QVERIFY(w.form.textViewer()->textArea()->isVisible());
    QVERIFY(!w.form.isModal());
    QVERIFY(w.main.isEnabled());
}

void HelpNavigationTest::aMissingHelpFileShowsNotFound() {
    Window w;
    w.writeHelp(QStringLiteral("other_readme.txt"), QStringLiteral("维护菜单"));
    w.form.showHelp(QStringLiteral("other_readme.txt"), QStringLiteral("其他功能"), w.helpFolder.path());
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(), QStringLiteral("维护菜单"));
    // A later request reuses the window.
    const HelpEntry book = addressBookHelp();
    w.form.showHelp(book.file, book.topic, w.helpFolder.path());
    QCOMPARE(w.form.windowTitle(), QStringLiteral("使用帮助---编辑设备地址"));
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(), QStringLiteral("帮助文件未找到"));
    QVERIFY(w.form.isVisible());
}

void HelpNavigationTest::theHelpEntryReachesTheViewer() {
    Window w;
    w.writeHelp(QStringLiteral("other_readme.txt"), QStringLiteral("其他功能的说明"));
    const QString folder = w.helpFolder.path();
    QObject::connect(
        w.panel, &OtherPanel::helpRequested, &w.form,
        [&](const QString& file, const QString& topic) { w.form.showHelp(file, topic, folder); });
    QTest::mouseClick(w.panel->entry(kHelpEntryIndex), Qt::LeftButton);
    QCOMPARE(w.form.windowTitle(), QStringLiteral("使用帮助---其他功能"));
    QCOMPARE(w.form.textViewer()->textArea()->toPlainText(), QStringLiteral("其他功能的说明"));
    QVERIFY(w.port.writes().isEmpty());
}

void HelpNavigationTest::highlightFollowsTheMouseFromEntryToEntry() {
    Window w;
    QCOMPARE(w.panel->menuHover(), 0);
    QVERIFY(w.red().isEmpty());

    w.enter(w.panel->entry(5));
    QCOMPARE(w.red(), QList<int>{5});
    QCOMPARE(w.panel->menuHover(), 128 + 5);

    // Straight on to the next entry (no leave in between): the first goes back.
    w.enter(w.panel->entry(6));
    QCOMPARE(w.red(), QList<int>{6});
    QCOMPARE(w.colour(5), w.buttonText());
    QCOMPARE(w.panel->menuHover(), 128 + 6);

    // The same entry again changes nothing.
    w.panel->highlightMenuEntry(6);
    QCOMPARE(w.red(), QList<int>{6});
    QCOMPARE(w.panel->menuHover(), 128 + 6);

    // Leaving the entry clears it; the help entry highlights like the others.
    w.leave(w.panel->entry(6));
    QVERIFY(w.red().isEmpty());
    QCOMPARE(w.colour(6), w.buttonText());
    QCOMPARE(w.panel->menuHover(), 6);
    w.enter(w.panel->entry(kHelpEntryIndex));
    QCOMPARE(w.red(), QList<int>{kHelpEntryIndex});
}

void HelpNavigationTest::thePanelBackgroundClearsTheHighlight() {
    Window w;
    QSignalSpy background(w.panel, &OtherPanel::backgroundHovered);
    w.panel->highlightMenuEntry(12);
    QCOMPARE(w.red(), QList<int>{12});

    // Over a group's rounded frame: the highlight goes, the window's lists stay.
    w.moveOver(w.panel->group(2));
    QVERIFY(w.red().isEmpty());
    QCOMPARE(w.panel->menuHover(), 12);
    QCOMPARE(background.count(), 0);

    // Over the panel's own background: the window is told to hide its lists too.
    w.panel->highlightMenuEntry(3);
    w.moveOver(w.panel->menuFrame());
    QVERIFY(w.red().isEmpty());
    QCOMPARE(w.panel->menuHover(), 3);
    QVERIFY(background.count() >= 1);

    // Clearing with nothing highlighted keeps the value below 128.
    w.panel->clearMenuHighlight();
    QCOMPARE(w.panel->menuHover(), 3);
    QVERIFY(w.red().isEmpty());
}

QTEST_MAIN(HelpNavigationTest)
#include "tst_helpnavigation.moc"
