// The machine's serial ports, from a fixture of the system's tables: terminal class folders, a
// by-id folder and device files that are links to pseudo-terminals.
#include "link/portinventory.h"

#include "support/qtprinters.h"
#include "support/testpty.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk {
namespace {

// Creates any missing parent folders, then writes the value followed by a newline.
void writeValue(const QString& path, const QByteArray& value) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(value + '\n');
}

// Creates the parent folders, then makes a symbolic link at the given place pointing to the
// target.
void link(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).path());
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// A system with a USB adapter (ttyUSB0, with a by-id link), a serial chip (ttyS0), an empty chip
// slot (ttyS1), a virtual console (tty1) and a pseudo-terminal that only a by-id link knows.
struct PortInventoryTest : ::testing::Test {
    // The USB attributes sit two levels above the ttyUSB0 folder that class/tty/ttyUSB0/device
    // points to. The expected rows show they are still found from that link.
    void SetUp() override {
        ASSERT_TRUE(usb.valid() && chip.valid() && other.valid() && chosen.valid());
        const QString sys = root.filePath(QStringLiteral("sys"));
        const QString adapter = sys + QStringLiteral("/devices/usb1/1-2");
        writeValue(adapter + QStringLiteral("/idVendor"), "0403");
        writeValue(adapter + QStringLiteral("/idProduct"), "6001");
        writeValue(adapter + QStringLiteral("/serial"), "A50285BI");
        writeValue(adapter + QStringLiteral("/manufacturer"), "FTDI");
        writeValue(adapter + QStringLiteral("/product"), "FT232R USB UART");
        QDir().mkpath(adapter + QStringLiteral("/1-2:1.0/ttyUSB0"));
        QDir().mkpath(sys + QStringLiteral("/devices/pnp0/00:01"));
        QDir().mkpath(sys + QStringLiteral("/bus/pnp/drivers/serial"));
        // The driver link's folder name, serial, becomes ttyS0's description in the expected row.
        link(sys + QStringLiteral("/bus/pnp/drivers/serial"),
             sys + QStringLiteral("/devices/pnp0/00:01/driver"));

        const QString tty = sys + QStringLiteral("/class/tty");
        link(adapter + QStringLiteral("/1-2:1.0/ttyUSB0"), tty + QStringLiteral("/ttyUSB0/device"));
        link(sys + QStringLiteral("/devices/pnp0/00:01"), tty + QStringLiteral("/ttyS0/device"));
        // ttyS0 and ttyS1 share one device. Only the type value separates the listed ttyS0 (4)
        // from the unlisted ttyS1 (0).
        writeValue(tty + QStringLiteral("/ttyS0/type"), "4");
        link(sys + QStringLiteral("/devices/pnp0/00:01"), tty + QStringLiteral("/ttyS1/device"));
        writeValue(tty + QStringLiteral("/ttyS1/type"), "0");
        // tty1 has a class folder but no device link, and it is not listed.
        QDir().mkpath(tty + QStringLiteral("/tty1"));

        const QString dev = root.filePath(QStringLiteral("dev"));
        // The device files are links to real pseudo-terminals, so the rw column reflects a device
        // this user can actually open.
        link(usb.slave(), dev + QStringLiteral("/ttyUSB0"));
        link(chip.slave(), dev + QStringLiteral("/ttyS0"));
        link(other.slave(), dev + QStringLiteral("/ttyS1"));
        // This by-id link leads to dev/ttyUSB0, another link, so reaching the pty takes two
        // resolutions.
        link(dev + QStringLiteral("/ttyUSB0"),
             byId(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")));
        // This link goes straight to ttyS1's pty. That pty is then listed under its own path with
        // this by-id, while ttyS1 is not listed.
        link(other.slave(), byId(QStringLiteral("usb-Other_Adapter-if00")));
        // The sources are given in this order: terminal classes, by-id folder, device folder.
        sources = {tty, root.filePath(QStringLiteral("by-id")), dev};
    }
    QString byId(const QString& name) const { return root.filePath(QStringLiteral("by-id/") + name); }
    QString dev(const QString& name) const { return root.filePath(QStringLiteral("dev/") + name); }

    QTemporaryDir root;
    test::TestPty usb, chip, other, chosen;
    PortSources sources;
};

TEST_F(PortInventoryTest, ListsThePortsWithTheirStablePathsAndTheChoicesThatLeadThere) {
    // COM1 through by-id and COM10 through the dev path both lead to ttyUSB0 and appear as
    // COM1,COM10 in QMap key order. The sim: and tcp: choices are not device paths and appear in
    // no row.
    const QMap<QString, QString> choices{
        {QStringLiteral("COM1"), byId(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"))},
        {QStringLiteral("COM2"), QStringLiteral("sim:")},
        {QStringLiteral("COM3"), chosen.slave()},
        {QStringLiteral("COM10"), dev(QStringLiteral("ttyUSB0"))},
        {QStringLiteral("COM4"), QStringLiteral("tcp://127.0.0.1:4001")},
    };
    const QList<PortDetails> ports = PortInventory(sources).ports(choices);

    // In natural order of path: the pseudo-terminals below /dev/pts by number, then the fixture's
    // device folder. The empty slot ttyS1 and the console tty1 are no ports.
    QStringList terminals{other.slave() + "\t" + byId("usb-Other_Adapter-if00") + "\t-\t-\trw\t-\t伪终端",
                          chosen.slave() + "\t-\t-\t-\trw\tCOM3\t伪终端"};
    // The system assigns pts numbers at run time, so the two pty rows are put in numeric order
    // here rather than fixed in the test.
    const auto number = [](const QString& row) { return row.section(u'\t', 0, 0).section(u'/', -1).toInt(); };
    if (number(terminals[0]) > number(terminals[1]))
        terminals.swapItemsAt(0, 1);
    // The columns are path, by-id, vendor:product, serial, rw flag, choices and description, with
    // - for what is absent. The USB description is its product string.
    const QStringList expected =
        terminals + QStringList{
                        dev("ttyS0") + "\t-\t-\t-\trw\t-\tserial",
                        dev("ttyUSB0") + "\t" + byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0") +
                            "\t0403:6001\tA50285BI\trw\tCOM1,COM10\tFT232R USB UART",
                    };
    QStringList rows;
    for (const PortDetails& port : ports)
        rows.append(portRow(port));
    EXPECT_EQ(rows, expected);
}

TEST_F(PortInventoryTest, JsonHasFixedKeysAndNullForWhatAPortLacks) {
    const QList<PortDetails> ports = PortInventory(sources).ports({{QStringLiteral("COM1"), dev("ttyUSB0")}});
    const auto usbPort = std::find_if(ports.begin(), ports.end(),
                                      [&](const PortDetails& p) { return p.path == dev("ttyUSB0"); });
    const auto chipPort = std::find_if(ports.begin(), ports.end(),
                                       [&](const PortDetails& p) { return p.path == dev("ttyS0"); });
    ASSERT_NE(usbPort, ports.end());
    ASSERT_NE(chipPort, ports.end());
    const QStringList keys{"byId", "choices",   "description",  "manufacturer", "mayOpen",
                           "path", "productId", "serialNumber", "vendorId"};
    // QJsonObject::keys returns keys in sorted order. Every port, complete or not, must carry all
    // nine keys.
    for (const PortDetails& port : ports)
        EXPECT_EQ(portJson(port).keys(), keys) << port.path.toStdString();

    const QJsonObject usbJson = portJson(*usbPort);
    EXPECT_EQ(usbJson.value("byId").toString(), byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    EXPECT_EQ(usbJson.value("vendorId").toString(), "0403");
    EXPECT_EQ(usbJson.value("productId").toString(), "6001");
    EXPECT_EQ(usbJson.value("serialNumber").toString(), "A50285BI");
    EXPECT_EQ(usbJson.value("manufacturer").toString(), "FTDI");
    EXPECT_EQ(usbJson.value("choices").toArray(), QJsonArray{"COM1"});
    EXPECT_TRUE(usbJson.value("mayOpen").toBool());

    const QJsonObject chipJson = portJson(*chipPort);
    // What the chip lacks is present as null, not left out. Its choices are an empty array.
    for (const char* key : {"byId", "vendorId", "productId", "serialNumber", "manufacturer"})
        EXPECT_TRUE(chipJson.value(key).isNull()) << key;
    EXPECT_EQ(chipJson.value("description").toString(), "serial");
    EXPECT_EQ(chipJson.value("choices").toArray(), QJsonArray{});
}

TEST_F(PortInventoryTest, ToolTipLinesSayWhatTheSystemTells) {
    const PortInventory inventory(sources);
    struct Case {
        QString path;
        QString text;
    };
    // Only known lines appear. The USB line joins ids and serial, the description line adds the
    // manufacturer in parentheses, and a path that does not exist gives a single line.
    const QList<Case> cases{
        {dev("ttyUSB0"),
         "稳定路径：" + byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0") +
             "\nUSB：0403:6001，序列号 A50285BI\n说明：FT232R USB UART（FTDI）\n本用户可以读写这个串口"},
        {chosen.slave(), "说明：伪终端\n本用户可以读写这个串口"},
        {dev("ttyUSB9"), "这个串口不存在"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portDetailsText(inventory.details(c.path)), c.text) << c.path.toStdString();

    // A user who may not read and write the device is told so (root may always: a fixture only).
    PortDetails denied = inventory.details(chosen.slave());
    // Only the last line changes, to the refusal with its hint.
    denied.mayOpen = false;
    EXPECT_EQ(portDetailsText(denied), "说明：伪终端\n本用户没有读写这个串口的权限（通常要加入 dialout 组）");
    // Column 4 is the rw flag, which shows - when the port may not be opened.
    EXPECT_EQ(portRow(denied).section(u'\t', 4, 4), "-");
}

} // namespace
} // namespace cdesk
