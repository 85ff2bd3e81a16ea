#pragma once

#include "text/statictextparams.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace cdesk {

class Operator;

// Frame7: the layout row of a static text — line spacing, horizontal offset, vertical position,
// brightness and background — with the hidden bold box and dot size that are only stored.
class StaticParamsRow : public QGroupBox {
    Q_OBJECT
public:
    explicit StaticParamsRow(Operator& op, QWidget* parent = nullptr);

    // The row as it stands, with the stored values it does not show.
    StaticTextParams params() const;
    void setParams(const StaticTextParams& params);

    QComboBox* lineSpacingList() const { return m_lineSpacing; }
    QComboBox* horizontalOffsetList() const { return m_horizontalOffset; }
    QLineEdit* verticalPositionBox() const { return m_verticalPosition; }
    QComboBox* brightnessList() const { return m_brightness; }
    QComboBox* backgroundList() const { return m_background; }
    QCheckBox* boldBox() const { return m_bold; }
    QLineEdit* dotSizeBox() const { return m_dotSize; }

private:
    Operator& m_operator;
    QComboBox* m_lineSpacing = nullptr;
    QComboBox* m_horizontalOffset = nullptr;
    QLineEdit* m_verticalPosition = nullptr;
    QComboBox* m_brightness = nullptr;
    QComboBox* m_background = nullptr;
    QCheckBox* m_bold = nullptr;
    QLineEdit* m_dotSize = nullptr;
    // Option1, Combo24, Combo22 and Combo23 belong to the picture editor; the row keeps what a
    // parameter file brought so that it writes them back unchanged.
    StaticTextParams m_stored;
};

} // namespace cdesk
