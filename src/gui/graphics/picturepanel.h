#pragma once

#include "graphics/pictureparams.h"
#include "graphics/picturetextfield.h"
#include "graphics/staticpicture.h"

#include <QGroupBox>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace cdesk {

class AutoCloseCountdown;
class PreviewWindow;
class SettingsStore;
struct DeviceContext;

// Frame12 "编辑静止图文台标": a picture file or text drawn in any installed font sent as the
// temporary picture, the boot picture or the station logo (which one follows the send mode), and
// the display parameters of the stored image.
class PicturePanel : public QGroupBox {
    Q_OBJECT
public:
    PicturePanel(DeviceContext& ctx, AutoCloseCountdown& countdown, PreviewWindow& preview,
                 QWidget* parent = nullptr);

    // The send mode in force (the mode list's index) decides the image: "静止临时图文" the
    // temporary picture, "静止开机图文" the boot picture, any other mode the station logo.
    void setSendMode(int mode);
    graphics::StaticImageKind imageKind() const { return m_imageKind; }
    // Combo16 in three-pass order; filled once at start-up, the first entry selected.
    void setFontList(const QStringList& fonts);

    // The fields as the operations read them (the text is the layout shown).
    graphics::PicturePanelFields fields() const;
    // Sets the fields without counting as use of the panel; the number fields' checks run.
    void setFields(const graphics::PicturePanelFields& fields);

    // Start-up in a picture mode: "jz_pic_cs.txt" and "pic_char.txt" into the fields.
    void loadSaved(const SettingsStore& store);
    // At exit, and only when the fields came from the files in this run or the panel was used:
    // "jz_pic_cs.txt" and the operator's horizontal text in "pic_char.txt".
    void saveAtExit(SettingsStore& store) const;
    const graphics::PicturePanelPersistence& persistence() const { return m_persistence; }

    // The panel comes to the front: the text shown becomes the saved horizontal text (while
    // the field is horizontal).
    void panelOpened() { m_textField.panelOpened(); }
    // "文字纵排" (true) or "文字横排" (false).
    void setVertical(bool vertical);
    const graphics::PictureTextField& textField() const { return m_textField; }

    // "图片下载" (graphics::downloadStaticPicture), "字符下载" (graphics::downloadStaticText),
    // "修改显示参数" (graphics::sendStaticDisplayParams), and the two previews.
    void downloadPicture();
    void downloadText();
    void sendDisplayParams();
    void previewPicture();
    void previewText();

    QPlainTextEdit* textBox() const { return m_textBox; }
    QLineEdit* timeBox() const { return m_time; }

private:
    void buildFields();
    void buildButtons();
    void layOut();
    void connectUse();
    void writeBack(const graphics::PicturePanelFields& fields);
    void setBoxText(const QString& text);
    void onTextEdited();
    void markUsed();
    // After a download: the window back to its normal size, the display time counting down.
    void finishDownload(SendOutcome outcome);
    void endOwnCountdown();
    CountdownStarter countdownStarter();

    DeviceContext& m_ctx;
    AutoCloseCountdown& m_countdown;
    PreviewWindow& m_preview;
    graphics::StaticImageKind m_imageKind = graphics::StaticImageKind::Logo;
    graphics::PictureTextField m_textField;
    graphics::PicturePanelPersistence m_persistence;
    QStringList m_fonts;
    bool m_programmatic = false; // fields set by the program, not by the operator

    QPlainTextEdit* m_textBox = nullptr;
    QRadioButton* m_horizontal = nullptr;
    QRadioButton* m_vertical = nullptr;
    QLineEdit* m_fontSize = nullptr;
    QComboBox* m_spacing = nullptr;
    QComboBox* m_font = nullptr;
    QComboBox* m_shift = nullptr;
    QComboBox* m_extra = nullptr;
    QCheckBox* m_bold = nullptr;
    QLineEdit* m_offset = nullptr;
    QLineEdit* m_position = nullptr;
    QComboBox* m_background = nullptr;
    QLineEdit* m_gray = nullptr;
    QComboBox* m_brightness = nullptr;
    QLineEdit* m_time = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QPushButton* m_textButton = nullptr;
    QPushButton* m_paramsButton = nullptr;
    QPushButton* m_previewButton = nullptr;
};

} // namespace cdesk
