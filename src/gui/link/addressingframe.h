#pragma once

#include <QGroupBox>

class QLineEdit;
class QRadioButton;

namespace cdesk {

class Addressing;
class Operator;

// Frame2: the three addressing options (Option2) and the address box (Text1).
class AddressingFrame : public QGroupBox {
    Q_OBJECT
public:
    AddressingFrame(Addressing& addressing, Operator& op, QWidget* parent = nullptr);

    // Disables the options, puts back the stored mode and enables them again.
    void restoreMode();
    void resetAddressBox();

private:
    void showMode();
    void onAddressEdited(const QString& text);

    Addressing& m_addressing;
    Operator& m_operator;
    QRadioButton* m_options[3] = {};
    QLineEdit* m_addressBox = nullptr;
};

} // namespace cdesk
