#pragma once

#include <QSortFilterProxyModel>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace cdesk {

class LineMonitorModel;
class LineTap;

// The rows that concern one address: those meant for it, by address, by queue or by broadcast
// (255), and those nothing could place (port failures, frames no one could read), which may be
// what went wrong for it. No address: every row.
class LineMonitorFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit LineMonitorFilter(LineMonitorModel& model, QObject* parent = nullptr);

    void setAddress(std::optional<int> address);
    std::optional<int> address() const { return m_address; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    LineMonitorModel& m_model;
    std::optional<int> m_address;
};

// "线路监视": every send, answer, time-out and port failure of the line, one row each, since the
// window was made. It listens from its construction to its destruction, shown or not, so rows
// from before the operator opened it are there. Closing only hides it.
class LineMonitorWindow : public QWidget {
    Q_OBJECT
public:
    // The tap must outlive the window.
    explicit LineMonitorWindow(LineTap& tap, QWidget* parent = nullptr);
    ~LineMonitorWindow() override;

    LineMonitorModel* model() const { return m_model; }
    LineMonitorFilter* filter() const { return m_filter; }
    QTableView* table() const { return m_table; }
    QLineEdit* addressBox() const { return m_addressBox; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QCheckBox* hexCheck() const { return m_hexCheck; }
    QCheckBox* logCheck() const { return m_logCheck; }
    QPlainTextEdit* detailBox() const { return m_detailBox; }
    QLabel* stateLabel() const { return m_stateLabel; }
    QLabel* noticeLabel() const { return m_noticeLabel; }

    bool isPaused() const;
    // The selected rows, oldest first, as the copy puts them on the clipboard.
    QString selectedRowsText() const;

public slots:
    // "暂停" / "继续".
    void setPaused(bool paused);
    // "复制" and Ctrl+C: the selected rows to the clipboard.
    void copySelectedRows();
    // The "写入线路日志" box as the setting says; emits nothing.
    void setLogChecked(bool checked);
    // One line under the table (e.g. a log that can't be written); an empty text removes it.
    void showNotice(const QString& text);

signals:
    // The operator ticked or cleared "写入线路日志".
    void logToggled(bool checked);

private:
    void applyAddressFilter();
    void showHex(bool shown);
    void updateDetail();
    void updatePauseState();

    LineTap& m_tap;
    LineMonitorModel* m_model;
    LineMonitorFilter* m_filter;
    QTableView* m_table;
    QLineEdit* m_addressBox;
    QPushButton* m_pauseButton;
    QPushButton* m_clearButton;
    QPushButton* m_copyButton;
    QCheckBox* m_hexCheck;
    QCheckBox* m_logCheck;
    QPlainTextEdit* m_detailBox;
    QLabel* m_stateLabel;
    QLabel* m_noticeLabel;
    bool m_followEnd = true; // the view stays at the newest row while it is there
};

} // namespace cdesk
